/*
 * Announces the logged-in member on the local network through DNS service discovery, browses for
 * the same service type, and turns each resolved service into a network pal of the session. A
 * found service is resolved with a time-out and kept in resolving_ until it resolves, fails, goes
 * away or browsing stops. A resolved service becomes a pal only when it carries an IPv4 address, a
 * uid and a display name. Each change to the network pals is framed by the will-change and
 * did-change notifications. While publishing, a service bearing the announced name is skipped as
 * the member's own.
 */
#include "protocols/NetServiceController.h"

#include "foundation/StringUtils.h"
#include "platform/DisplayNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ServiceAddresses.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/PalGroup.h"
#include "session/PalUser.h"
#include "session/SessionNotifications.h"

#include <QHostAddress>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The TXT keys of the announcement.
namespace txtkeys {
inline const QByteArray txtvers = QByteArrayLiteral("txtvers");
inline const QByteArray uid = QByteArrayLiteral("uid");
inline const QByteArray displayname = QByteArrayLiteral("displayname");
} // namespace txtkeys

// DNS service discovery compares TXT keys without regard to case.
std::optional<QByteArray> txtValue(const ServiceAnnouncement::TXTRecord &txt, const QByteArray &key) {
    // Returns the value of the first key, in the record's iteration order, that matches; two keys
    // differing only in case are not merged.
    for (auto it = txt.constBegin(); it != txt.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.value();
    return std::nullopt;
}

// Keeps the resolver's order; an IPv6-only result gives nullopt, so serviceDidResolve adds no pal
// for it.
std::optional<ResolvedService::Address> firstIPv4(const QList<ResolvedService::Address> &addresses) {
    for (const ResolvedService::Address &address : addresses)
        if (address.host.protocol() == QAbstractSocket::IPv4Protocol) return address;
    return std::nullopt;
}

} // namespace

// An empty serviceType falls back to the LAN type, so announcing and browsing always use one
// shared type.
NetServiceController::NetServiceController(const Collaborators &collaborators, const QString &serviceType,
                                           QObject *parent)
    : QObject(parent)
    , with_(collaborators)
    , serviceType_(serviceType.isEmpty() ? ServiceAddresses::lanServiceType() : serviceType)
    , discovery_(this) {}

NetServiceController::~NetServiceController() = default;

// ---- the announcement

void NetServiceController::startOrStopBroadcasting() {
    const LoginSession &session = with_.session;
    // Both the per-user show-on-rendezvous setting and a non-invisible online state are needed;
    // losing either stops an announcement that is already running.
    const bool allowed = UserDefaults::standardUserDefaults().boolForKey(
                             session.userDefaultsKey(userkeys::showOnRendezvous)) &&
                         session.onlineState() != onlinestate::Invisible;
    if (allowed)
        startBroadcasting();
    else
        stopBroadcasting();
}

void NetServiceController::startBroadcasting() {
    const LoginSession &session = with_.session;
    // A running announcement is left as it is, even if the name or port has changed since;
    // stopBroadcasting must come first to republish.
    if (discovery_.isPublishing()) return;
    ServiceAnnouncement announcement;
    announcement.name = session.userName();
    announcement.type = serviceType_;
    announcement.port = session.basePort();
    announcement.txt.insert(txtkeys::txtvers, QByteArrayLiteral("1"));
    announcement.txt.insert(txtkeys::uid, QByteArray::number(session.userID()));
    // displayName is a copy, so the replace below leaves the session's own name untouched.
    QString displayName = session.displayName();
    announcement.txt.insert(txtkeys::displayname,
                            displayName.replace(QLatin1Char('='), QLatin1Char(' ')).toUtf8());
    // A failure is dropped; a later startOrStopBroadcasting tries again.
    discovery_.publish(announcement);
    // Set without waiting for publishing to be confirmed; serviceDidNotPublish clears it on
    // failure, and isOwnAnnouncement also requires isPublishing.
    announcedName_ = announcement.name;
}

void NetServiceController::stopBroadcasting() {
    discovery_.stopPublishing();
    // With the name cleared, a service of the same name found later is treated as another member.
    announcedName_.clear();
}

void NetServiceController::serviceDidNotPublish(const QString &reason) {
    Log::line(QStringLiteral("[LAN]"), QStringLiteral("not announced on the local network: %1").arg(reason));
    announcedName_.clear();
}

bool NetServiceController::isOwnAnnouncement(const DiscoveredService &service) const {
    // Matching is by name only, so another member announcing under the same name is ignored while
    // this one is published.
    return discovery_.isPublishing() && service.name == announcedName_;
}

// ---- the search

void NetServiceController::startListening() {
    if (discovery_.isBrowsing()) return;
    discovery_.browse(serviceType_);
}

void NetServiceController::stopListening() {
    discovery_.stopBrowsing();
    // std::exchange empties resolving_ before the loop, which walks the taken list; resolving_ is
    // already empty if stopResolving reports back.
    for (const DiscoveredService &service : std::exchange(resolving_, {}))
        discovery_.stopResolving(service);
}

void NetServiceController::dispose() {
    // Pals already added stay in the session; only discovery stops.
    stopBroadcasting();
    stopListening();
}

void NetServiceController::browserDidNotSearch(const QString &reason) {
    Log::line(QStringLiteral("[LAN]"), QStringLiteral("cannot search the local network: %1").arg(reason));
    // Pending resolves are forgotten without stopResolving being called on them.
    resolving_.clear();
}

void NetServiceController::browserDidFindService(const DiscoveredService &service) {
    if (isOwnAnnouncement(service)) return;
    discovery_.resolve(service, kResolveTimeout);
    // Removing before appending keeps each service in resolving_ at most once when it is found
    // again.
    dropResolving(service);
    resolving_.append(service);
}

// A member seen first on a protocol that gave no pal (IPv6) is resolved again when it shows up on
// another one.
void NetServiceController::browserDidFindNewInstance(const DiscoveredService &service) {
    // Skips a service that is already resolving or whose name is already a pal, so only instances
    // that have not yet produced a pal are resolved again.
    if (resolving_.contains(service) || isNetworkPal(service.name)) return;
    browserDidFindService(service);
}

bool NetServiceController::isNetworkPal(const QString &loginName) const {
    const LoginSession &session = with_.session;
    if (!session.rendezvousPals()) return false;
    const PalList &pals = *session.rendezvousPals();
    // serviceDidResolve sets each pal's login name to the service name, so this compares service
    // names.
    return std::any_of(pals.begin(), pals.end(),
                       [&](const PalUserPtr &pal) { return pal->loginName() == loginName; });
}

void NetServiceController::browserDidRemoveService(const DiscoveredService &service) {
    if (isOwnAnnouncement(service)) return;
    discovery_.stopResolving(service);
    dropResolving(service);
    LoginSession &session = with_.session;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both notifications are posted even when no pal of that name existed.
    center.post(QLatin1String(kWillChangePalsNotification), this);
    session.deleteRendezvousPalByName(service.name);
    center.post(QLatin1String(kDidChangePalsNotification), this);
}

void NetServiceController::dropResolving(const DiscoveredService &service) {
    resolving_.removeAll(service);
}

// ---- the members found

void NetServiceController::serviceDidResolve(const ResolvedService &resolved) {
    // Dropped first, so a service rejected below is no longer counted as pending.
    dropResolving(resolved.service);
    LoginSession &session = with_.session;
    const std::optional<ResolvedService::Address> address = firstIPv4(resolved.addresses);
    const std::optional<QByteArray> uid = txtValue(resolved.txt, txtkeys::uid);
    const std::optional<QByteArray> displayName = txtValue(resolved.txt, txtkeys::displayname);
    // Any missing piece adds no pal; another instance of the same service may later be resolved
    // again through browserDidFindNewInstance.
    if (!session.rendezvousGroup() || !address || !uid || !displayName) return;

    const PalUserPtr pal = PalUser::userWithUserID(
        stringutils::intValue(*uid), session.rendezvousGroup()->groupID(),
        displaynames::fromOutside(QString::fromUtf8(*displayName), QStringLiteral("[LAN]")));
    pal->setLoginName(resolved.service.name);
    // The resolved IPv4 address serves as both the public and the local address, and the resolved
    // port as the base port.
    const QString dotted = address->host.toString();
    pal->setIpAddress(dotted);
    pal->setLocalIPAddress(dotted);
    pal->setBasePort(address->port);
    pal->setOnlineState(onlinestate::kRendezvousCode);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QLatin1String(kWillChangePalsNotification), this);
    session.addRendezvousPal(pal);
    center.post(QLatin1String(kDidChangePalsNotification), this);
}

void NetServiceController::serviceDidNotResolve(const DiscoveredService &service) {
    // A failed resolve only forgets the service; no pal is added or removed.
    dropResolving(service);
}
