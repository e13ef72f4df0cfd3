#pragma once

#include "platform/DiscoveredService.h"
#include "platform/ServiceAnnouncement.h"

#include <chrono>
#include <memory>

class ServiceDiscoveryDelegate;

// DNS service discovery through the system's mDNS daemon (Avahi), on the main event loop: publishes
// one announcement, browses one service type and resolves found services with a time-out. A name
// seen on several interfaces or protocols is one service: found when the first of them appears,
// removed when the last goes, and resolved over all of them. The connection to the daemon opens
// with the first request and is opened again by a later one after the daemon went away.
//
// Requests that cannot start return false and report nothing; what fails later arrives at the
// delegate. Opening the connection and starting a request are short calls to the daemon over the
// system bus, bounded by the bus's reply time-out.
class ServiceDiscovery {
public:
    explicit ServiceDiscovery(ServiceDiscoveryDelegate *delegate);
    ~ServiceDiscovery(); // stops everything, reporting nothing
    ServiceDiscovery(const ServiceDiscovery &) = delete;
    ServiceDiscovery &operator=(const ServiceDiscovery &) = delete;

    // Replaces an earlier announcement.
    bool publish(const ServiceAnnouncement &announcement);
    void stopPublishing();
    bool isPublishing() const;

    // Replaces an earlier search. An empty domain means the default domains.
    bool browse(const QString &type, const QString &domain = QString());
    void stopBrowsing();
    bool isBrowsing() const;

    // Replaces a pending resolve of the same service. The delegate hears of it once: resolved with
    // the addresses that came within the time-out, or not resolved.
    bool resolve(const DiscoveredService &service, std::chrono::milliseconds timeout);
    void stopResolving(const DiscoveredService &service);
    bool isResolving(const DiscoveredService &service) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
