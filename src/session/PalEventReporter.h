#pragma once

#include <QString>

// Where the session reports pal events for the desktop notifier. The notifier registers itself
// with LoginSession::setPalEventReporter; without one, events go nowhere.
class PalEventReporter {
public:
    virtual ~PalEventReporter() = default;
    virtual void palCameOnline(const QString &name) { (void)name; }
    virtual void palWentOffline(const QString &name) { (void)name; }
    virtual void palBecameAvailable(const QString &name) { (void)name; }
    virtual void palWentAway(const QString &name) { (void)name; }
    virtual void palIsDND(const QString &name) { (void)name; }
};
