#pragma once

#include <QList>
#include <QVariantMap>
#include <optional>

// The servers the member left, newest last, for the community pane's back button: at most ten, the
// oldest dropped first.
class ServerBackList {
public:
    static constexpr qsizetype kMaxEntries = 10;

    void add(const QVariantMap &server);
    // The newest entry, taken off the list; none when the list is empty.
    std::optional<QVariantMap> takeLast();
    bool isEmpty() const { return servers_.isEmpty(); }
    qsizetype size() const { return servers_.size(); }
    void clear() { servers_.clear(); }

private:
    QList<QVariantMap> servers_;
};
