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

} // namespace palsort
