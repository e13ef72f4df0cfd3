#pragma once

#include "platform/DiscoveredService.h"
#include "platform/ResolvedService.h"

#include <QString>

// Callbacks of ServiceDiscovery, all optional, all on the thread that made it. A delegate may call back
// into the ServiceDiscovery inside any of them (stop, publish again, resolve), but not destroy it.
class ServiceDiscoveryDelegate {
public:
    virtual ~ServiceDiscoveryDelegate() = default;
    // The announcement is registered under its name.
    virtual void serviceDidPublish(const QString &) {}
    // Publishing failed (no daemon, a name taken); the announcement is withdrawn.
    virtual void serviceDidNotPublish(const QString & /*reason*/) {}
    // Sent once per name when it first shows up on any interface or protocol.
    virtual void browserDidFindService(const DiscoveredService &) {}
    // Sent when a name already found shows up on one more interface or protocol. A resolve that runs
    // takes the new one in by itself; one that has ended does not.
    virtual void browserDidFindNewInstance(const DiscoveredService &) {}
    // Sent once the name is gone from every interface and protocol, or the daemon is gone.
    virtual void browserDidRemoveService(const DiscoveredService &) {}
    // Browsing failed; the browser is stopped (what it had found is reported removed first).
    virtual void browserDidNotSearch(const QString & /*reason*/) {}
    virtual void serviceDidResolve(const ResolvedService &) {}
    // No address came before the time-out, or every lookup failed.
    virtual void serviceDidNotResolve(const DiscoveredService &) {}
};
