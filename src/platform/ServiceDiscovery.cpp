/*
 * Implements the service discovery declared in the header on top of the Avahi client library,
 * split across two threads. The caller's side (State) stamps each request with a serial number
 * from one counter and queues it to an AvahiWorker on a thread of its own, created by the first
 * request. The worker makes the Avahi client, entry group, browser and resolvers, and sends every
 * outcome back through a shared ReportLink as queued calls on State's receiver. State then passes
 * a report to the delegate only if its serial is still the current one for that request. Avahi
 * objects the worker gives up go on dead lists and are freed later by cleanUp, so none is freed
 * inside its own callback.
 */
#include "platform/ServiceDiscovery.h"

#include "platform/AvahiQtPoll.h"
#include "platform/Log.h"
#include "platform/ServiceDiscoveryDelegate.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kLog = QStringLiteral("[DNS-SD]");
// How long going waits for the daemon to take the announcement and the search back.
constexpr int kShutdownWaitMs = 2000;

// Avahi takes service types and domains without the final dot.
QByteArray withoutFinalDot(const QString &name) {
    QByteArray bytes = name.toUtf8();
    // Only one final dot is chopped: "_orvo-vc._tcp." becomes "_orvo-vc._tcp", "local.." keeps one
    // dot, and an empty name stays empty.
    if (bytes.endsWith('.')) bytes.chop(1);
    return bytes;
}

// An empty domain reaches Avahi as null, which is how ServiceAnnouncement's empty domain comes to
// mean the default domains.
const char *orNull(const QByteArray &bytes) {
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

// Splits each list item into key and value. Items that cannot be split, or that have an empty key,
// are left out. A key with no value gives a null QByteArray, while "key=" gives an empty one.
ServiceAnnouncement::TXTRecord txtRecordFrom(AvahiStringList *list) {
    ServiceAnnouncement::TXTRecord record;
    for (AvahiStringList *item = list; item; item = avahi_string_list_get_next(item)) {
        char *key = nullptr;
        char *value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
        const QByteArray name(key);
        // Only the first of repeated keys counts.
        if (!name.isEmpty() && !record.contains(name))
            record.insert(name, value ? QByteArray(value, static_cast<qsizetype>(size)) : QByteArray());
        // Both strings are freed on every pass that split, including a repeated key that was not
        // kept.
        avahi_free(key);
        avahi_free(value);
    }
    return record;
}

// Values go in as arbitrary bytes with explicit lengths, so embedded zero bytes survive, while
// keys go in as C strings. An empty record gives a null list. The caller owns the list and must
// free it, as makeGroup does.
AvahiStringList *stringListFrom(const ServiceAnnouncement::TXTRecord &record) {
    AvahiStringList *list = nullptr;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        list = avahi_string_list_add_pair_arbitrary(list, it.key().constData(),
                                                    reinterpret_cast<const uint8_t *>(it.value().constData()),
                                                    static_cast<size_t>(it.value().size()));
    return list;
}

QHostAddress hostAddressFrom(const AvahiAddress *address) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    // A null address, or one that cannot be formatted, gives a null QHostAddress, which
    // resolverEvent then leaves out of the result.
    if (!address || !avahi_address_snprint(text, sizeof text, address)) return {};
    return QHostAddress(QString::fromLatin1(text));
}

QString errorText(int error) {
    return QString::fromUtf8(avahi_strerror(error));
}

// One interface and protocol pair on which the browser reported a name; equality compares both
// fields.
struct Instance {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    friend bool operator==(const Instance &, const Instance &) = default;
};

// A name with every instance currently seen; it stays in found_ while at least one instance
// remains.
struct Found {
    DiscoveredService service;
    std::vector<Instance> instances;
};

// One resolve running on the worker: the serial it answers, the result filled in as lookups
// answer, the lookups not yet answered, and its time-out timer.
struct PendingResolve {
    quint64 serial = 0;
    ResolvedService result;
    std::vector<AvahiServiceResolver *> lookups;
    // A QPointer reads null once the timer is deleted, so takeResolve never touches a timer that
    // is already gone.
    QPointer<QTimer> timer;
};

// What the caller's side learns, by serial number of the request it answers: an answer to a request
// since replaced or stopped is dropped there.
class Reports {
public:
    virtual ~Reports() = default;
    virtual void didPublish(quint64 serial, const QString &name) = 0;
    virtual void didNotPublish(quint64 serial, const QString &reason) = 0;
    // newInstance is false when a name is first found. It is true when a known name appears on
    // another interface or protocol while no resolve of it runs.
    virtual void didFind(quint64 serial, const DiscoveredService &service, bool newInstance) = 0;
    virtual void didRemove(quint64 serial, const DiscoveredService &service) = 0;
    virtual void didNotSearch(quint64 serial, const QString &reason) = 0;
    virtual void didResolve(quint64 serial, const ResolvedService &resolved) = 0;
    virtual void didNotResolve(quint64 serial, const DiscoveredService &service) = 0;
};

// Carries reports from the daemon's thread to the caller's as queued calls on a receiver there. The
// caller's side closes it before it goes, under the same lock, so nothing is queued on a receiver being
// destroyed; what was queued goes with the receiver.
class ReportLink {
public:
    ReportLink(QObject *receiver, Reports *reports)
        : receiver_(receiver)
        , reports_(reports) {}

    // The lock is held across the check and the queuing, so close() cannot slip in between them.
    // Once close() returns, nothing more is queued.
    template <class Call> void post(Call call) {
        const std::lock_guard lock(mutex_);
        if (!receiver_) return;
        // Copied out, so the queued call uses only the Reports pointer and never the link itself.
        Reports *reports = reports_;
        QMetaObject::invokeMethod(
            receiver_, [reports, call = std::move(call)] { call(*reports); }, Qt::QueuedConnection);
    }
    void close() {
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject *receiver_;
    Reports *reports_;
};

// The connection to the daemon and everything made on it; lives on the daemon's thread, where every
// Avahi call is made. It keeps what was asked for (the announcement, the search), so that a daemon that
// comes back gets them again.
class AvahiWorker : public QObject {
public:
    // The link is shared with State, so it outlives whichever of the two goes first.
    explicit AvahiWorker(std::shared_ptr<ReportLink> link)
        : link_(std::move(link)) {}
    // When State deletes the worker after its thread has ended, shutDown has already run there;
    // this second call finds nothing left to free.
    ~AvahiWorker() override { shutDown(); }

    // ---- requests

    void publish(quint64 serial, const ServiceAnnouncement &announcement) {
        // The old group is withdrawn before the new announcement is stored, so the earlier name
        // does not linger.
        dropGroup();
        wantedAnnouncement_ = {serial, announcement};
        // A new connection makes what is wanted itself, as soon as the daemon is there.
        if (!reachDaemon()) return failWanted(lastFailure_);
        // establish may already have made the group from clientChanged while reachDaemon made the
        // client; the group_ test keeps a second group from being made.
        if (running() && !group_) makeGroup();
    }

    void stopPublishing() {
        wantedAnnouncement_.reset();
        dropGroup();
    }

    void browse(quint64 serial, const QByteArray &type, const QByteArray &domain) {
        dropBrowser();
        wantedSearch_ = {serial, type, domain};
        if (!reachDaemon()) return failWanted(lastFailure_);
        // Same order as publish: the old browser is dropped, then a browser is made only if the
        // daemon is running and establish did not already make one.
        if (running() && !browser_) makeBrowser();
    }

    void stopBrowsing() {
        wantedSearch_.reset();
        dropBrowser();
    }

    void resolve(quint64 serial, const DiscoveredService &service, std::chrono::milliseconds timeout) {
        // The earlier resolve of the same service is dropped without a report; State has already
        // moved that service to the new serial.
        if (PendingResolve *earlier = pendingFor(service)) takeResolve(earlier);
        // Resolvers need a running daemon. Without one, the answer is given at once and nothing
        // waits for the time-out.
        if (!reachDaemon() || !running()) {
            link_->post([serial, service](Reports &r) { r.didNotResolve(serial, service); });
            return;
        }
        auto pending = std::make_unique<PendingResolve>();
        pending->serial = serial;
        pending->result.service = service;
        std::vector<Instance> instances;
        if (const auto it = findService(service); it != found_.end()) instances = it->instances;
        // A service the browser never reported gets a single lookup on any interface and protocol.
        // A service seen on eth0 over IPv4 and IPv6 gets two lookups instead.
        if (instances.empty()) instances.push_back({AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC});
        for (const Instance &instance : instances)
            addLookup(*pending, instance);
        // Every resolver failed to be made, so no answer could ever come.
        if (pending->lookups.empty()) {
            Log::line(kLog, QStringLiteral("cannot resolve \"%1\": %2").arg(service.name, clientError()));
            link_->post([serial, service](Reports &r) { r.didNotResolve(serial, service); });
            return;
        }
        // The timer's parent is the worker, so it lives on the worker's thread and goes with the
        // worker.
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        PendingResolve *raw = pending.get();
        // raw is only compared by takeResolve, never read. A resolve that has already finished
        // makes a late time-out do nothing.
        QObject::connect(timer, &QTimer::timeout, this, [this, raw] { finish(raw); });
        timer->start(timeout);
        pending->timer = timer;
        resolves_.push_back(std::move(pending));
    }

    // Nothing is reported; State has already forgotten the resolve.
    void stopResolving(const DiscoveredService &service) {
        if (PendingResolve *pending = pendingFor(service)) takeResolve(pending);
    }

    // Takes everything back from the daemon and closes the connection, reporting nothing.
    void shutDown() {
        // Clearing what is wanted first keeps anything from being made again and keeps failWanted
        // from reporting.
        wantedAnnouncement_.reset();
        wantedSearch_.reset();
        while (!resolves_.empty())
            takeResolve(resolves_.front().get());
        found_.clear();
        if (browser_) deadBrowsers_.push_back(std::exchange(browser_, nullptr));
        if (group_) deadGroups_.push_back(std::exchange(group_, nullptr));
        if (client_) deadClients_.push_back(std::exchange(client_, nullptr));
        // Freed at once rather than scheduled, because the thread's loop is about to stop.
        // cleanUp's order still frees the children before the client.
        cleanUp();
    }

private:
    struct WantedAnnouncement {
        quint64 serial;
        ServiceAnnouncement announcement;
    };
    struct WantedSearch {
        quint64 serial;
        QByteArray type;
        QByteArray domain;
    };

    // ---- the connection

    // Waits for a daemon that is not there yet; fails only without a system bus.
    bool reachDaemon() {
        // An existing client is reused, whatever state it is in.
        if (client_) return true;
        int error = 0;
        // connecting_ lets clientChanged adopt the client while avahi_client_new is still making
        // it.
        connecting_ = true;
        AvahiClient *made =
            avahi_client_new(poll_.poll(), AVAHI_CLIENT_NO_FAIL, &AvahiWorker::clientChanged, this, &error);
        connecting_ = false;
        // A client can fail during its own making. Anything establish made on it in the meantime
        // is freed along with it, so those pointers are only cleared.
        if (made && avahi_client_get_state(made) == AVAHI_CLIENT_FAILURE) {
            error = avahi_client_errno(made);
            avahi_client_free(made); // and whatever was made on it meanwhile
            made = nullptr;
            group_ = nullptr;
            browser_ = nullptr;
        }
        if (!made) {
            // error holds the code from avahi_client_new, or the failed client's own code.
            lastFailure_ = errorText(error);
            Log::line(kLog, QStringLiteral("no connection to the mDNS daemon: %1").arg(lastFailure_));
            client_ = nullptr;
            return false;
        }
        client_ = made;
        return true;
    }

    bool running() const { return client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING; }

    // With no client, the reason kept from the last lost or failed connection is reported.
    QString clientError() const { return client_ ? errorText(avahi_client_errno(client_)) : lastFailure_; }

    static void clientChanged(AvahiClient *c, AvahiClientState clientState, void *userdata) {
        auto *self = static_cast<AvahiWorker *>(userdata);
        // The first callbacks come while the client is being made, before its maker has it.
        if (self->connecting_ && !self->client_) self->client_ = c;
        // Callbacks from a client already given up, one waiting on deadClients_, are ignored.
        if (c != self->client_) return;
        if (clientState == AVAHI_CLIENT_S_RUNNING) self->establish();
        // A client that fails while being made is its maker's to clear up.
        if (clientState == AVAHI_CLIENT_FAILURE && !self->connecting_)
            self->connectionLost(avahi_client_errno(c));
    }

    // The daemon is there: what was asked for is made on it.
    void establish() {
        // Each is made only if still wanted and not already there, so repeated running states add
        // nothing.
        if (wantedAnnouncement_ && !group_) makeGroup();
        if (wantedSearch_ && !browser_) makeBrowser();
    }

    // The daemon or the bus went away: everything made on the connection is gone with it. A daemon that
    // left is waited for on a new connection; a broken bus fails what was asked for.
    void connectionLost(int error) {
        lastFailure_ = errorText(error);
        Log::line(kLog, QStringLiteral("lost the mDNS daemon: %1").arg(lastFailure_));
        dropGroup();
        // Every service found so far is reported removed under the current search's serial. This
        // has to come before dropBrowser, which clears found_.
        if (wantedSearch_)
            for (const Found &f : found_)
                link_->post([serial = wantedSearch_->serial, service = f.service](Reports &r) {
                    r.didRemove(serial, service);
                });
        dropBrowser();
        // Each running resolve is reported not resolved, then taken back without a second report.
        for (const auto &pending : resolves_)
            link_->post([serial = pending->serial, service = pending->result.service](Reports &r) {
                r.didNotResolve(serial, service);
            });
        while (!resolves_.empty())
            takeResolve(resolves_.front().get());
        // The client cannot be freed inside its own callback, so it waits on the dead list.
        deadClients_.push_back(std::exchange(client_, nullptr));
        scheduleCleanup();
        // Only a disconnected daemon is waited for; any other error fails what was asked for.
        if (error != AVAHI_ERR_DISCONNECTED) return failWanted(lastFailure_);
        // Deferred to the loop, so the new client is not made inside the old one's callback. It is
        // skipped if a request has already reconnected, or if nothing is wanted any more.
        QTimer::singleShot(0, this, [this] {
            if (client_ || (!wantedAnnouncement_ && !wantedSearch_)) return;
            if (!reachDaemon()) failWanted(lastFailure_);
        });
    }

    void failWanted(const QString &reason) {
        // Each wish is cleared as it is taken, so it is reported at most once.
        if (const auto wanted = std::exchange(wantedAnnouncement_, std::nullopt))
            link_->post([serial = wanted->serial, reason](Reports &r) { r.didNotPublish(serial, reason); });
        if (const auto wanted = std::exchange(wantedSearch_, std::nullopt))
            link_->post([serial = wanted->serial, reason](Reports &r) { r.didNotSearch(serial, reason); });
    }

    // Avahi objects are freed outside their own callbacks, children before the client.
    void scheduleCleanup() {
        // Several calls may queue several cleanUps; the later ones find empty lists.
        QTimer::singleShot(0, this, [this] { cleanUp(); });
    }

    // Each list is emptied as it is taken, so no object is freed twice. Resolvers, browsers and
    // groups go before any client.
    void cleanUp() {
        for (AvahiServiceResolver *lookup : std::exchange(deadLookups_, {}))
            avahi_service_resolver_free(lookup);
        for (AvahiServiceBrowser *b : std::exchange(deadBrowsers_, {}))
            avahi_service_browser_free(b);
        for (AvahiEntryGroup *g : std::exchange(deadGroups_, {}))
            avahi_entry_group_free(g);
        for (AvahiClient *c : std::exchange(deadClients_, {}))
            avahi_client_free(c);
    }

    // ---- publishing

    void makeGroup() {
        // Called only while an announcement is wanted and a client exists.
        const quint64 serial = wantedAnnouncement_->serial;
        const ServiceAnnouncement &announcement = wantedAnnouncement_->announcement;
        AvahiEntryGroup *made = avahi_entry_group_new(client_, &AvahiWorker::groupChanged, this);
        if (!made) {
            Log::line(kLog, QStringLiteral("cannot publish: %1").arg(clientError()));
            // failPublishing clears the wish, so establish does not try the same announcement
            // again.
            return failPublishing(serial, clientError());
        }
        AvahiStringList *txt = stringListFrom(announcement.txt);
        const QByteArray type = withoutFinalDot(announcement.type);
        const QByteArray domain = withoutFinalDot(announcement.domain);
        // The service is published on every interface and protocol, with a null host letting the
        // daemon use its own host name.
        int result = avahi_entry_group_add_service_strlst(
            made, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
            announcement.name.toUtf8().constData(), type.constData(), orNull(domain), nullptr,
            announcement.port, txt);
        avahi_string_list_free(txt);
        // The group is committed only if adding the service succeeded. A negative result is an
        // Avahi error code, turned into text by errorText.
        if (result >= 0) result = avahi_entry_group_commit(made);
        if (result < 0) {
            Log::line(kLog,
                      QStringLiteral("cannot publish \"%1\": %2").arg(announcement.name, errorText(result)));
            // A group that failed here was still made on the client, so it is freed later like any
            // other.
            deadGroups_.push_back(made);
            scheduleCleanup();
            return failPublishing(serial, errorText(result));
        }
        group_ = made;
    }

    void failPublishing(quint64 serial, const QString &reason) {
        wantedAnnouncement_.reset();
        link_->post([serial, reason](Reports &r) { r.didNotPublish(serial, reason); });
    }

    void dropGroup() {
        if (!group_) return;
        // Withdrawn now, so the same name can be published again at once; freed later.
        avahi_entry_group_reset(group_);
        deadGroups_.push_back(std::exchange(group_, nullptr));
        scheduleCleanup();
    }

    static void groupChanged(AvahiEntryGroup *g, AvahiEntryGroupState groupState, void *userdata) {
        auto *self = static_cast<AvahiWorker *>(userdata);
        // Reports from a dropped group, or after the announcement was withdrawn, are ignored.
        if (g != self->group_ || !self->wantedAnnouncement_) return;
        const quint64 serial = self->wantedAnnouncement_->serial;
        const QString name = self->wantedAnnouncement_->announcement.name;
        switch (groupState) {
        // The name is reported just as it was asked for; a collision is not answered with another
        // name.
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->link_->post([serial, name](Reports &r) { r.didPublish(serial, name); });
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
        case AVAHI_ENTRY_GROUP_FAILURE: {
            const QString reason = groupState == AVAHI_ENTRY_GROUP_COLLISION
                                       ? QStringLiteral("the name is taken on the network")
                                       : self->clientError();
            Log::line(kLog, QStringLiteral("\"%1\" was not published: %2").arg(name, reason));
            // The group is dropped before the wish is cleared, since dropGroup uses group_ while
            // failPublishing clears wantedAnnouncement_.
            self->dropGroup();
            self->failPublishing(serial, reason);
            break;
        }
        default:
            break;
        }
    }

    // ---- browsing

    void makeBrowser() {
        // Called only while a search is wanted and a client exists. The browser covers every
        // interface and protocol.
        browser_ =
            avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                      wantedSearch_->type.constData(), orNull(wantedSearch_->domain),
                                      static_cast<AvahiLookupFlags>(0), &AvahiWorker::browserEvent, this);
        if (browser_) return;
        const QString reason = clientError();
        Log::line(
            kLog,
            QStringLiteral("cannot browse for %1: %2").arg(QString::fromUtf8(wantedSearch_->type), reason));
        // The search is cleared, so establish will not try it again after this failure.
        const quint64 serial = std::exchange(wantedSearch_, std::nullopt)->serial;
        link_->post([serial, reason](Reports &r) { r.didNotSearch(serial, reason); });
    }

    void dropBrowser() {
        // found_ is cleared even when there is no browser, so a later resolve never uses instances
        // from an old search.
        found_.clear();
        if (!browser_) return;
        deadBrowsers_.push_back(std::exchange(browser_, nullptr));
        scheduleCleanup();
    }

    static void browserEvent(AvahiServiceBrowser *b, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                             AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<AvahiWorker *>(userdata);
        if (b != self->browser_ || !self->wantedSearch_) return;
        if (event == AVAHI_BROWSER_FAILURE) return self->searchFailed();
        // Any other browser event adds or removes nothing and is ignored.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        const DiscoveredService service{QString::fromUtf8(name), QString::fromUtf8(type),
                                        QString::fromUtf8(domain)};
        const Instance instance{interface, protocol};
        if (event == AVAHI_BROWSER_NEW)
            self->instanceAppeared(service, instance);
        else
            self->instanceWent(service, instance);
    }

    void searchFailed() {
        const QString reason = clientError();
        Log::line(kLog, QStringLiteral("browsing failed: %1").arg(reason));
        // The serial is read as the search is cleared; the removals and the failure are reported
        // under it.
        const quint64 serial = std::exchange(wantedSearch_, std::nullopt)->serial;
        for (const Found &f : found_)
            link_->post([serial, service = f.service](Reports &r) { r.didRemove(serial, service); });
        dropBrowser();
        link_->post([serial, reason](Reports &r) { r.didNotSearch(serial, reason); });
    }

    std::vector<Found>::iterator findService(const DiscoveredService &service) {
        return std::find_if(found_.begin(), found_.end(),
                            [&](const Found &f) { return f.service == service; });
    }

    void instanceAppeared(const DiscoveredService &service, const Instance &instance) {
        const quint64 serial = wantedSearch_->serial;
        const auto it = findService(service);
        if (it == found_.end()) {
            // First instance of a name: it is found. For example, the IPv4 report of a dual-stack
            // host arrives first.
            found_.push_back({service, {instance}});
            link_->post([serial, service](Reports &r) { r.didFind(serial, service, false); });
            return;
        }
        // A repeated report of the same interface and protocol changes nothing.
        if (std::find(it->instances.begin(), it->instances.end(), instance) != it->instances.end()) return;
        it->instances.push_back(instance);
        // A dual-stack host shows up once a protocol, in no set order: each one is resolved.
        if (PendingResolve *pending = pendingFor(service))
            addLookup(*pending, instance);
        else
            link_->post([serial, service](Reports &r) { r.didFind(serial, service, true); });
    }

    // A name reported on two instances and removed on one stays found, with no report.
    void instanceWent(const DiscoveredService &service, const Instance &instance) {
        const auto it = findService(service);
        // A removal for a name not held is ignored.
        if (it == found_.end()) return;
        std::erase(it->instances, instance);
        if (!it->instances.empty()) return;
        found_.erase(it);
        // The last instance is gone, so the service is reported removed under the current search.
        link_->post([serial = wantedSearch_->serial, service](Reports &r) { r.didRemove(serial, service); });
    }

    // ---- resolving

    PendingResolve *pendingFor(const DiscoveredService &service) const {
        // Linear search by service; at most one resolve per service is kept, since resolve drops
        // any earlier one.
        for (const auto &pending : resolves_)
            if (pending->result.service == service) return pending.get();
        return nullptr;
    }

    // Each lookup asks for an address of the protocol the instance was seen on.
    void addLookup(PendingResolve &pending, const Instance &instance) {
        const DiscoveredService &service = pending.result.service;
        const QByteArray name = service.name.toUtf8();
        const QByteArray type = withoutFinalDot(service.type);
        const QByteArray domain = withoutFinalDot(service.domain);
        // The address protocol asked for is the instance's own protocol, so the IPv6 instance
        // gives an IPv6 address. A resolver that cannot be made is skipped; resolve checks for a
        // resolve left with no lookups.
        if (AvahiServiceResolver *lookup = avahi_service_resolver_new(
                client_, instance.interface, instance.protocol, name.constData(), type.constData(),
                orNull(domain), instance.protocol, static_cast<AvahiLookupFlags>(0),
                &AvahiWorker::resolverEvent, this))
            pending.lookups.push_back(lookup);
    }

    // Forgets a resolve without a report.
    std::unique_ptr<PendingResolve> takeResolve(PendingResolve *pending) {
        // Returns null for a resolve already taken, so a second take, such as a late time-out,
        // does nothing.
        const auto it = std::find_if(resolves_.begin(), resolves_.end(),
                                     [pending](const auto &p) { return p.get() == pending; });
        if (it == resolves_.end()) return nullptr;
        std::unique_ptr<PendingResolve> taken = std::move(*it);
        resolves_.erase(it);
        // The lookups may still be inside their own callbacks, so they are freed later.
        for (AvahiServiceResolver *lookup : std::exchange(taken->lookups, {}))
            deadLookups_.push_back(lookup);
        if (taken->timer) {
            // Maybe inside its own signal: gone once control is back in the thread's loop.
            taken->timer->stop();
            taken->timer->deleteLater();
        }
        scheduleCleanup();
        return taken;
    }

    // Every lookup answered, or the time ran out.
    void finish(PendingResolve *pending) {
        // Both the time-out and the last answer lead here; whichever comes second finds nothing.
        const std::unique_ptr<PendingResolve> done = takeResolve(pending);
        if (!done) return;
        const quint64 serial = done->serial;
        // At least one address is needed. If two lookups answered and one timed out, the result
        // carries the one address that came.
        if (done->result.addresses.isEmpty())
            link_->post(
                [serial, service = done->result.service](Reports &r) { r.didNotResolve(serial, service); });
        else
            link_->post([serial, result = done->result](Reports &r) { r.didResolve(serial, result); });
    }

    static void resolverEvent(AvahiServiceResolver *lookup, AvahiIfIndex, AvahiProtocol,
                              AvahiResolverEvent event, const char *, const char *, const char *,
                              const char *hostName, const AvahiAddress *address, uint16_t port,
                              AvahiStringList *txt, AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<AvahiWorker *>(userdata);
        PendingResolve *pending = nullptr;
        // Finds which resolve this lookup belongs to.
        for (const auto &p : self->resolves_)
            if (std::find(p->lookups.begin(), p->lookups.end(), lookup) != p->lookups.end())
                pending = p.get();
        // A resolver's callback can come after its resolve was taken back but before cleanUp freed
        // it.
        if (!pending) return; // a lookup already given up
        // Each lookup counts once, whether it found or failed, and is freed later.
        std::erase(pending->lookups, lookup);
        self->deadLookups_.push_back(lookup);
        self->scheduleCleanup();
        if (event == AVAHI_RESOLVER_FOUND) {
            ResolvedService &result = pending->result;
            // Addresses are appended in the order the lookups answer, one for each FOUND answer
            // that has an address that parses.
            if (const QHostAddress host = hostAddressFrom(address); !host.isNull())
                result.addresses.append({host, port});
            if (result.hostName.isEmpty() && hostName) result.hostName = QString::fromUtf8(hostName);
            // The host name and the TXT record come from the first answer that carries them; later
            // answers add only addresses.
            if (result.txt.isEmpty()) result.txt = txtRecordFrom(txt);
        }
        if (pending->lookups.empty()) self->finish(pending);
    }

    std::shared_ptr<ReportLink> link_;
    // Its poll() is what avahi_client_new is given, so the client's events are handled on this
    // worker's thread.
    AvahiQtPoll poll_;
    AvahiClient *client_ = nullptr;
    // True only while avahi_client_new runs inside reachDaemon.
    bool connecting_ = false;
    // Text of the last connection failure, used as the reason whenever there is no client to ask.
    QString lastFailure_;
    std::optional<WantedAnnouncement> wantedAnnouncement_;
    std::optional<WantedSearch> wantedSearch_;
    AvahiEntryGroup *group_ = nullptr;
    AvahiServiceBrowser *browser_ = nullptr;
    // Names seen by the current browser; empty while no browser runs.
    std::vector<Found> found_;
    std::vector<std::unique_ptr<PendingResolve>> resolves_;
    // Objects given up but not yet freed; cleanUp empties them in order.
    std::vector<AvahiEntryGroup *> deadGroups_;
    std::vector<AvahiServiceBrowser *> deadBrowsers_;
    std::vector<AvahiServiceResolver *> deadLookups_;
    std::vector<AvahiClient *> deadClients_;
};

// Threads whose daemon did not answer in time when their discovery went: they end when the bus's
// time-out does. Kept where the process can still reach them.
std::vector<std::pair<QThread *, AvahiWorker *>> &leftBehind() {
    // Allocated and never freed, so the list is not destroyed at exit while a thread in it may
    // still run.
    static auto *threads = new std::vector<std::pair<QThread *, AvahiWorker *>>;
    return *threads;
}

} // namespace

// The caller's side: what was asked for, by serial number, and the thread the daemon is reached on.
struct ServiceDiscovery::State final : Reports {
    explicit State(ServiceDiscoveryDelegate *d)
        : delegate(d) {}

    ~State() override {
        // No thread means no request ever went to a worker, so there is nothing to stop.
        if (!thread) return;
        // Closed first, because the receiver is destroyed along with State.
        link->close();
        // The shutdown and quit are queued to the worker's thread, so Avahi is still called only
        // there, and the thread quits after the shutdown.
        QMetaObject::invokeMethod(
            worker,
            [w = worker] {
                w->shutDown();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        // Waits up to 2000 ms. The worker is deleted before its thread, and only once the thread
        // has ended.
        if (thread->wait(QDeadlineTimer(kShutdownWaitMs))) {
            delete worker;
            delete thread;
            return;
        }
        Log::line(kLog, QStringLiteral("the mDNS daemon does not answer; leaving it to its time-out"));
        // The thread still uses the worker, so both are kept alive.
        leftBehind().emplace_back(thread, worker);
    }

    // The link, worker and thread are made on the first request. The worker has no parent, as
    // moveToThread requires.
    template <class Call> void toWorker(Call call) {
        if (!thread) {
            link = std::make_shared<ReportLink>(&receiver, this);
            worker = new AvahiWorker(link);
            thread = new QThread;
            thread->setObjectName(QStringLiteral("mDNS"));
            worker->moveToThread(thread);
            thread->start();
        }
        // Each request is queued, so requests run on the worker's thread in the order they were
        // made.
        QMetaObject::invokeMethod(
            worker, [w = worker, call = std::move(call)] { call(*w); }, Qt::QueuedConnection);
    }

    std::vector<std::pair<DiscoveredService, quint64>>::iterator resolveOf(const DiscoveredService &service) {
        return std::find_if(resolves.begin(), resolves.end(),
                            [&](const auto &r) { return r.first == service; });
    }

    void didPublish(quint64 serial, const QString &name) override {
        // Only the latest publish is reported, and only while publishing has not been stopped.
        if (publishing && serial == publishSerial) delegate->serviceDidPublish(name);
    }
    void didNotPublish(quint64 serial, const QString &reason) override {
        if (!publishing || serial != publishSerial) return;
        // Cleared before the delegate hears, so isPublishing is already false during its call.
        publishing = false;
        delegate->serviceDidNotPublish(reason);
    }
    void didFind(quint64 serial, const DiscoveredService &service, bool newInstance) override {
        if (!browsing || serial != browseSerial) return;
        if (newInstance)
            delegate->browserDidFindNewInstance(service);
        else
            delegate->browserDidFindService(service);
    }
    void didRemove(quint64 serial, const DiscoveredService &service) override {
        if (browsing && serial == browseSerial) delegate->browserDidRemoveService(service);
    }
    void didNotSearch(quint64 serial, const QString &reason) override {
        if (!browsing || serial != browseSerial) return;
        // As with publishing, isBrowsing is false by the time the delegate hears.
        browsing = false;
        delegate->browserDidNotSearch(reason);
    }
    void didResolve(quint64 serial, const ResolvedService &resolved) override {
        // takeResolve admits only the current serial and removes the entry, so the delegate hears
        // of each resolve once.
        if (takeResolve(resolved.service, serial)) delegate->serviceDidResolve(resolved);
    }
    void didNotResolve(quint64 serial, const DiscoveredService &service) override {
        if (takeResolve(service, serial)) delegate->serviceDidNotResolve(service);
    }
    bool takeResolve(const DiscoveredService &service, quint64 serial) {
        const auto it = resolveOf(service);
        if (it == resolves.end() || it->second != serial) return false;
        resolves.erase(it);
        return true;
    }

    ServiceDiscoveryDelegate *delegate;
    QObject receiver; // the reports are queued calls on it
    std::shared_ptr<ReportLink> link;
    QThread *thread = nullptr;
    AvahiWorker *worker = nullptr;
    // One counter for every kind of request, so a serial is never reused. For example, publish
    // gets 4, browse 5, and a stop 6.
    quint64 lastSerial = 0;
    quint64 publishSerial = 0;
    bool publishing = false;
    quint64 browseSerial = 0;
    bool browsing = false;
    // Services with a resolve asked for and not yet answered, each with its current serial.
    std::vector<std::pair<DiscoveredService, quint64>> resolves;
};

ServiceDiscovery::ServiceDiscovery(ServiceDiscoveryDelegate *delegate)
    : state_(std::make_unique<State>(delegate)) {}

ServiceDiscovery::~ServiceDiscovery() = default;

void ServiceDiscovery::publish(const ServiceAnnouncement &announcement) {
    // For example, lastSerial 3 makes this publish serial 4, and only reports carrying 4 reach the
    // delegate.
    const quint64 serial = state_->publishSerial = ++state_->lastSerial;
    state_->publishing = true;
    state_->toWorker([serial, announcement](AvahiWorker &w) { w.publish(serial, announcement); });
}

void ServiceDiscovery::stopPublishing() {
    state_->publishing = false;
    // Moving the serial on drops any report of the earlier publish that is still queued.
    state_->publishSerial = ++state_->lastSerial;
    // Without a thread nothing was ever asked for, so no thread is started just to stop.
    if (state_->thread) state_->toWorker([](AvahiWorker &w) { w.stopPublishing(); });
}

bool ServiceDiscovery::isPublishing() const {
    return state_->publishing;
}

void ServiceDiscovery::browse(const QString &type, const QString &domain) {
    const quint64 serial = state_->browseSerial = ++state_->lastSerial;
    state_->browsing = true;
    // The dots are stripped here, on the caller's thread; the worker receives bytes.
    state_->toWorker([serial, type = withoutFinalDot(type),
                      domain = withoutFinalDot(domain)](AvahiWorker &w) { w.browse(serial, type, domain); });
}

void ServiceDiscovery::stopBrowsing() {
    state_->browsing = false;
    state_->browseSerial = ++state_->lastSerial;
    if (state_->thread) state_->toWorker([](AvahiWorker &w) { w.stopBrowsing(); });
}

bool ServiceDiscovery::isBrowsing() const {
    return state_->browsing;
}

void ServiceDiscovery::resolve(const DiscoveredService &service, std::chrono::milliseconds timeout) {
    const quint64 serial = ++state_->lastSerial;
    // Resolving A with serial 5 and then again with 6 keeps one entry holding 6, so a queued
    // answer for 5 is dropped.
    if (const auto it = state_->resolveOf(service); it != state_->resolves.end())
        it->second = serial;
    else
        state_->resolves.emplace_back(service, serial);
    state_->toWorker([serial, service, timeout](AvahiWorker &w) { w.resolve(serial, service, timeout); });
}

void ServiceDiscovery::stopResolving(const DiscoveredService &service) {
    const auto it = state_->resolveOf(service);
    // Only a resolve still pending here is sent to the worker to stop.
    if (it == state_->resolves.end()) return;
    // Erased at once, so any late report for this service is dropped.
    state_->resolves.erase(it);
    state_->toWorker([service](AvahiWorker &w) { w.stopResolving(service); });
}

bool ServiceDiscovery::isResolving(const DiscoveredService &service) const {
    return state_->resolveOf(service) != state_->resolves.end();
}
