/*
 * Keeps every observer entry in one list and delivers posts synchronously. Each entry holds
 * guarded pointers to its observer and poster, plus raw addresses that removal and matching
 * compare against. Post first drops entries whose observer, or chosen poster, is gone, then
 * matches by name and poster.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, QObject *object,
                                     Handler handler) {
    if (!observer || !handler) return;
    // An entry with a null object hears any poster; ids only grow, so none is reused.
    entries_.push_back(
        Entry{observer, observer, name, object, object, object == nullptr, std::move(handler), nextId_++});
}

void NotificationCenter::removeObserver(QObject *observer) {
    std::erase_if(entries_, [observer](const Entry &e) { return e.rawObserver == observer; });
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name) {
    std::erase_if(entries_,
                  [observer, &name](const Entry &e) { return e.rawObserver == observer && e.name == name; });
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo) {
    std::erase_if(entries_,
                  [](const Entry &e) { return e.observer.isNull() || (!e.anyObject && e.object.isNull()); });
    // Handlers may add or remove observers; deliver to a snapshot of ids and re-check each one.
    std::vector<quint64> ids;
    for (const Entry &e : entries_) {
        // An empty name matches every name posted.
        if ((e.name.isEmpty() || e.name == name) && (e.anyObject || (e.rawObject == object && e.object)))
            ids.push_back(e.id);
    }
    const Notification note{name, object, userInfo};
    for (quint64 id : ids) {
        // Found again by id, since an earlier handler may have added or erased entries and moved
        // them.
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry &e) { return e.id == id; });
        if (it == entries_.end() || it->observer.isNull()) continue;
        Handler handler = it->handler; // the entry may go away while the handler runs
        handler(note);
    }
}
