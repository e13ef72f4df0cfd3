#pragma once

#include "platform/ServiceDiscovery.h"
#include "platform/ServiceDiscoveryDelegate.h"

#include <QList>
#include <QObject>
#include <chrono>

class LoginSession;

// Members on the same local network without the service: publishes the logged-in member as a DNS
// service discovery service, browses for the same type, resolves what it finds and keeps the
// members behind those services as pals in the "Network Pals" group; a service that goes away, or the
// mDNS daemon going away, takes its pal with it.
class NetServiceController : public QObject, private ServiceDiscoveryDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResolveTimeout{5000};

    // What the controller works with, handed over by whoever makes it; it outlives the controller.
    struct Collaborators {
        // The session whose member is announced and whose network pals are kept.
        LoginSession &session;
    };

    // serviceType: the type to announce and browse; empty takes ServiceAddresses::lanServiceType().
    explicit NetServiceController(const Collaborators &collaborators, const QString &serviceType = QString(),
                                  QObject *parent = nullptr);
    ~NetServiceController() override;

    void startOrStopBroadcasting();
    void startBroadcasting();
    void stopBroadcasting();
    void startListening();
    void stopListening();
    // Stops the announcement, the browser and every resolver.
    void dispose();

    const QString &serviceType() const { return serviceType_; }
    bool isBroadcasting() const { return discovery_.isPublishing(); }
    bool isListening() const { return discovery_.isBrowsing(); }

private:
    void serviceDidNotPublish(const QString &reason) override;
    void browserDidFindService(const DiscoveredService &service) override;
    void browserDidFindNewInstance(const DiscoveredService &service) override;
    void browserDidRemoveService(const DiscoveredService &service) override;
    void browserDidNotSearch(const QString &reason) override;
    void serviceDidResolve(const ResolvedService &resolved) override;
    void serviceDidNotResolve(const DiscoveredService &service) override;

    bool isOwnAnnouncement(const DiscoveredService &service) const;
    bool isNetworkPal(const QString &loginName) const;
    void dropResolving(const DiscoveredService &service);

    Collaborators with_;
    QString serviceType_;
    ServiceDiscovery discovery_;
    QString announcedName_;
    QList<DiscoveredService> resolving_;
};
