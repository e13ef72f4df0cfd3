#pragma once

#include "platform/DiscoveredService.h"
#include "platform/ServiceAnnouncement.h"

#include <chrono>
#include <memory>

class ServiceDiscoveryDelegate;

// DNS service discovery through the system's mDNS daemon (Avahi): publishes one announcement, browses
// one service type and resolves found services with a time-out. A name seen on several interfaces or
// protocols is one service: found when the first of them appears, removed when the last goes, and
// resolved over every one of them, also those that appear while the resolve runs.
//
// Every call to the daemon is a method call over the system bus that waits for its answer, up to the
// bus's reply time-out (25 s) when the daemon hangs; they all run on a thread of their own, started by
// the first request. Requests return at once and what comes of them arrives at the delegate on the
// calling thread. While a search or an announcement is asked for, a daemon that goes away takes its
// services with it (each is reported removed) and a daemon that comes back has them made again.
class ServiceDiscovery {
public:
    explicit ServiceDiscovery(ServiceDiscoveryDelegate *delegate);
    // Stops everything, reporting nothing. Waits a moment at most for the daemon to take the
    // announcement and the search back; a daemon that does not answer is left to its time-out.
    ~ServiceDiscovery();
    ServiceDiscovery(const ServiceDiscovery &) = delete;
    ServiceDiscovery &operator=(const ServiceDiscovery &) = delete;

    // Replaces an earlier announcement. Published while the delegate has not heard otherwise.
    void publish(const ServiceAnnouncement &announcement);
    void stopPublishing();
    bool isPublishing() const;

    // Replaces an earlier search. An empty domain means the default domains.
    void browse(const QString &type, const QString &domain = QString());
    void stopBrowsing();
    bool isBrowsing() const;

    // Replaces a pending resolve of the same service. The delegate hears of it once: resolved with
    // the addresses that came within the time-out, or not resolved.
    void resolve(const DiscoveredService &service, std::chrono::milliseconds timeout);
    void stopResolving(const DiscoveredService &service);
    bool isResolving(const DiscoveredService &service) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
