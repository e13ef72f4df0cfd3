#pragma once

#include "session/PalGroup.h"
#include "session/PalUser.h"

#include <QList>
#include <algorithm>
#include <memory>

// The one sort order of pal and group lists: by name, case-insensitive, ascending; absent entries
// last. Equal names keep no defined order.
namespace palsort {

template <class T> int compare(const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) {
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    return a->name().compare(b->name(), Qt::CaseInsensitive);
}

template <class T> bool lessThan(const std::shared_ptr<T> &a, const std::shared_ptr<T> &b) {
    return compare(a, b) < 0;
}

template <class T> void sort(QList<std::shared_ptr<T>> &list) {
    std::stable_sort(list.begin(), list.end(), lessThan<T>);
}

// Adds an entry to a list already in this order where sort would put it after appending it: after
// the entries of an equal name. A search and one move instead of a sort per entry.
template <class T> void insert(QList<std::shared_ptr<T>> &list, const std::shared_ptr<T> &item) {
    const auto at = std::upper_bound(list.cbegin(), list.cend(), item, lessThan<T>);
    list.insert(at - list.cbegin(), item);
}

// Puts a list whose first `sorted` entries and the rest are each in this order into this order, the
// first run's entries before the second's of an equal name: as a stable sort would, in one pass.
template <class T> void merge(QList<std::shared_ptr<T>> &list, qsizetype sorted) {
    std::inplace_merge(list.begin(), list.begin() + sorted, list.end(), lessThan<T>);
}

// Where the very entry sits in a list in this order, found by its name: -1 when it is not there.
template <class T> qsizetype indexOf(const QList<std::shared_ptr<T>> &list, const std::shared_ptr<T> &item) {
    const auto [from, to] = std::equal_range(list.cbegin(), list.cend(), item, lessThan<T>);
    const auto found = std::find(from, to, item);
    return found == to ? -1 : found - list.cbegin();
}

// Takes the entry out of a list in this order; false when it was not there.
template <class T> bool remove(QList<std::shared_ptr<T>> &list, const std::shared_ptr<T> &item) {
    const qsizetype at = indexOf(list, item);
    if (at >= 0) list.removeAt(at);
    return at >= 0;
}

} // namespace palsort
