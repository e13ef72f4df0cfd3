#include "platform/ServiceDiscovery.h"

#include "platform/AvahiQtPoll.h"
#include "platform/Log.h"
#include "platform/ServiceDiscoveryDelegate.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Avahi takes service types and domains without the final dot.
QByteArray withoutFinalDot(const QString &name) {
    QByteArray bytes = name.toUtf8();
    if (bytes.endsWith('.')) bytes.chop(1);
    return bytes;
}

const char *orNull(const QByteArray &bytes) {
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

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
        avahi_free(key);
        avahi_free(value);
    }
    return record;
}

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
    if (!address || !avahi_address_snprint(text, sizeof text, address)) return {};
    return QHostAddress(QString::fromLatin1(text));
}

struct Instance {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    friend bool operator==(const Instance &, const Instance &) = default;
};

struct Found {
    DiscoveredService service;
    std::vector<Instance> instances;
};

struct PendingResolve {
    ResolvedService result;
    std::vector<AvahiServiceResolver *> lookups;
    QPointer<QTimer> timer;
};

} // namespace

struct ServiceDiscovery::State {
    explicit State(ServiceDiscoveryDelegate *d)
        : delegate(d) {}

    ServiceDiscoveryDelegate *delegate;
    AvahiQtPoll poll;
    AvahiClient *client = nullptr;
    AvahiEntryGroup *group = nullptr;
    QString publishedName;
    AvahiServiceBrowser *browser = nullptr;
    std::vector<Found> found;
    std::vector<std::unique_ptr<PendingResolve>> resolves;
    // Avahi objects are freed outside their own callbacks, children before the client.
    std::vector<AvahiEntryGroup *> deadGroups;
    std::vector<AvahiServiceBrowser *> deadBrowsers;
    std::vector<AvahiServiceResolver *> deadLookups;
    std::vector<AvahiClient *> deadClients;
    QObject lifetime; // guards the deferred work

    // ---- the connection

    bool connect() {
        if (client) return true;
        int error = 0;
        client = avahi_client_new(poll.poll(), static_cast<AvahiClientFlags>(0), &State::clientChanged, this,
                                  &error);
        if (!client) {
            Log::line(QStringLiteral("[DNS-SD]"), QStringLiteral("no connection to the mDNS daemon: %1")
                                                      .arg(QString::fromUtf8(avahi_strerror(error))));
            return false;
        }
        return true;
    }

    QString lastError() const {
        return client ? QString::fromUtf8(avahi_strerror(avahi_client_errno(client))) : QString();
    }

    static void clientChanged(AvahiClient *c, AvahiClientState clientState, void *userdata) {
        auto *self = static_cast<State *>(userdata);
        if (clientState == AVAHI_CLIENT_FAILURE && c == self->client) self->connectionLost();
    }

    // The daemon or the bus went away: everything made on the connection is gone with it.
    void connectionLost() {
        const QString reason = lastError();
        Log::line(QStringLiteral("[DNS-SD]"), QStringLiteral("lost the mDNS daemon: %1").arg(reason));
        const bool wasPublishing = group != nullptr;
        const bool wasBrowsing = browser != nullptr;
        dropGroup();
        dropBrowser();
        std::vector<DiscoveredService> unresolved;
        for (const auto &pending : resolves)
            unresolved.push_back(pending->result.service);
        while (!resolves.empty())
            dropResolve(resolves.front().get());
        deadClients.push_back(client);
        client = nullptr;
        scheduleCleanup();
        if (wasPublishing) delegate->serviceDidNotPublish(reason);
        if (wasBrowsing) delegate->browserDidNotSearch(reason);
        for (const auto &service : unresolved)
            delegate->serviceDidNotResolve(service);
    }

    void scheduleCleanup() {
        QTimer::singleShot(0, &lifetime, [this] { cleanUp(); });
    }

    void cleanUp() {
        for (AvahiServiceResolver *lookup : std::exchange(deadLookups, {}))
            avahi_service_resolver_free(lookup);
        for (AvahiServiceBrowser *b : std::exchange(deadBrowsers, {}))
            avahi_service_browser_free(b);
        for (AvahiEntryGroup *g : std::exchange(deadGroups, {}))
            avahi_entry_group_free(g);
        for (AvahiClient *c : std::exchange(deadClients, {}))
            avahi_client_free(c);
    }

    // ---- publishing

    bool publish(const ServiceAnnouncement &announcement) {
        dropGroup();
        if (!connect()) return false;
        AvahiEntryGroup *made = avahi_entry_group_new(client, &State::groupChanged, this);
        if (!made) {
            Log::line(QStringLiteral("[DNS-SD]"), QStringLiteral("cannot publish: %1").arg(lastError()));
            return false;
        }
        AvahiStringList *txt = stringListFrom(announcement.txt);
        const QByteArray type = withoutFinalDot(announcement.type);
        const QByteArray domain = withoutFinalDot(announcement.domain);
        int result = avahi_entry_group_add_service_strlst(
            made, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0),
            announcement.name.toUtf8().constData(), type.constData(), orNull(domain), nullptr,
            announcement.port, txt);
        avahi_string_list_free(txt);
        if (result >= 0) result = avahi_entry_group_commit(made);
        if (result < 0) {
            Log::line(QStringLiteral("[DNS-SD]"),
                      QStringLiteral("cannot publish \"%1\": %2")
                          .arg(announcement.name, QString::fromUtf8(avahi_strerror(result))));
            deadGroups.push_back(made);
            scheduleCleanup();
            return false;
        }
        group = made;
        publishedName = announcement.name;
        return true;
    }

    void dropGroup() {
        if (!group) return;
        // Withdrawn now, so the same name can be published again at once; freed later.
        avahi_entry_group_reset(group);
        deadGroups.push_back(std::exchange(group, nullptr));
        publishedName.clear();
        scheduleCleanup();
    }

    static void groupChanged(AvahiEntryGroup *g, AvahiEntryGroupState groupState, void *userdata) {
        auto *self = static_cast<State *>(userdata);
        if (g != self->group) return;
        switch (groupState) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->delegate->serviceDidPublish(self->publishedName);
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
        case AVAHI_ENTRY_GROUP_FAILURE: {
            const QString reason = groupState == AVAHI_ENTRY_GROUP_COLLISION
                                       ? QStringLiteral("the name is taken on the network")
                                       : self->lastError();
            Log::line(QStringLiteral("[DNS-SD]"),
                      QStringLiteral("\"%1\" was not published: %2").arg(self->publishedName, reason));
            self->dropGroup();
            self->delegate->serviceDidNotPublish(reason);
            break;
        }
        default:
            break;
        }
    }

    // ---- browsing

    bool browse(const QString &serviceType, const QString &serviceDomain) {
        dropBrowser();
        if (!connect()) return false;
        const QByteArray type = withoutFinalDot(serviceType);
        const QByteArray domain = withoutFinalDot(serviceDomain);
        browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(),
                                            orNull(domain), static_cast<AvahiLookupFlags>(0),
                                            &State::browserEvent, this);
        if (!browser) {
            Log::line(QStringLiteral("[DNS-SD]"),
                      QStringLiteral("cannot browse for %1: %2").arg(serviceType, lastError()));
            return false;
        }
        return true;
    }

    void dropBrowser() {
        found.clear();
        if (!browser) return;
        deadBrowsers.push_back(std::exchange(browser, nullptr));
        scheduleCleanup();
    }

    static void browserEvent(AvahiServiceBrowser *b, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                             AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<State *>(userdata);
        if (b != self->browser) return;
        if (event == AVAHI_BROWSER_FAILURE) {
            const QString reason = self->lastError();
            Log::line(QStringLiteral("[DNS-SD]"), QStringLiteral("browsing failed: %1").arg(reason));
            self->dropBrowser();
            self->delegate->browserDidNotSearch(reason);
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        const DiscoveredService service{QString::fromUtf8(name), QString::fromUtf8(type),
                                        QString::fromUtf8(domain)};
        const Instance instance{interface, protocol};
        if (event == AVAHI_BROWSER_NEW)
            self->instanceAppeared(service, instance);
        else
            self->instanceWent(service, instance);
    }

    std::vector<Found>::iterator findService(const DiscoveredService &service) {
        return std::find_if(found.begin(), found.end(), [&](const Found &f) { return f.service == service; });
    }

    void instanceAppeared(const DiscoveredService &service, const Instance &instance) {
        const auto it = findService(service);
        if (it != found.end()) {
            if (std::find(it->instances.begin(), it->instances.end(), instance) == it->instances.end())
                it->instances.push_back(instance);
            return;
        }
        found.push_back({service, {instance}});
        delegate->browserDidFindService(service);
    }

    void instanceWent(const DiscoveredService &service, const Instance &instance) {
        const auto it = findService(service);
        if (it == found.end()) return;
        std::erase(it->instances, instance);
        if (!it->instances.empty()) return;
        found.erase(it);
        delegate->browserDidRemoveService(service);
    }

    // ---- resolving

    PendingResolve *pendingFor(const DiscoveredService &service) const {
        for (const auto &pending : resolves)
            if (pending->result.service == service) return pending.get();
        return nullptr;
    }

    bool resolve(const DiscoveredService &service, std::chrono::milliseconds timeout) {
        if (PendingResolve *earlier = pendingFor(service)) dropResolve(earlier);
        if (!connect()) return false;
        std::vector<Instance> instances;
        if (const auto it = findService(service); it != found.end()) instances = it->instances;
        if (instances.empty()) instances.push_back({AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC});

        auto pending = std::make_unique<PendingResolve>();
        pending->result.service = service;
        const QByteArray name = service.name.toUtf8();
        const QByteArray type = withoutFinalDot(service.type);
        const QByteArray domain = withoutFinalDot(service.domain);
        for (const Instance &instance : instances) {
            // Each lookup asks for an address of the protocol it was seen on.
            if (AvahiServiceResolver *lookup = avahi_service_resolver_new(
                    client, instance.interface, instance.protocol, name.constData(), type.constData(),
                    orNull(domain), instance.protocol, static_cast<AvahiLookupFlags>(0),
                    &State::resolverEvent, this))
                pending->lookups.push_back(lookup);
        }
        if (pending->lookups.empty()) {
            Log::line(QStringLiteral("[DNS-SD]"),
                      QStringLiteral("cannot resolve \"%1\": %2").arg(service.name, lastError()));
            return false;
        }
        auto *timer = new QTimer(&lifetime);
        timer->setSingleShot(true);
        PendingResolve *raw = pending.get();
        QObject::connect(timer, &QTimer::timeout, &lifetime, [this, raw] { finish(raw); });
        timer->start(timeout);
        pending->timer = timer;
        resolves.push_back(std::move(pending));
        return true;
    }

    // Forgets a resolve without a word to the delegate.
    std::unique_ptr<PendingResolve> takeResolve(PendingResolve *pending) {
        const auto it = std::find_if(resolves.begin(), resolves.end(),
                                     [pending](const auto &p) { return p.get() == pending; });
        if (it == resolves.end()) return nullptr;
        std::unique_ptr<PendingResolve> taken = std::move(*it);
        resolves.erase(it);
        for (AvahiServiceResolver *lookup : std::exchange(taken->lookups, {}))
            deadLookups.push_back(lookup);
        if (taken->timer) {
            taken->timer->stop();
            taken->timer->deleteLater();
        }
        scheduleCleanup();
        return taken;
    }

    void dropResolve(PendingResolve *pending) { takeResolve(pending); }

    // Every lookup answered, or the time ran out.
    void finish(PendingResolve *pending) {
        const std::unique_ptr<PendingResolve> done = takeResolve(pending);
        if (!done) return;
        if (done->result.addresses.isEmpty())
            delegate->serviceDidNotResolve(done->result.service);
        else
            delegate->serviceDidResolve(done->result);
    }

    static void resolverEvent(AvahiServiceResolver *r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char *, const char *, const char *, const char *hostName,
                              const AvahiAddress *address, uint16_t port, AvahiStringList *txt,
                              AvahiLookupResultFlags, void *userdata) {
        auto *self = static_cast<State *>(userdata);
        PendingResolve *pending = nullptr;
        for (const auto &p : self->resolves)
            if (std::find(p->lookups.begin(), p->lookups.end(), r) != p->lookups.end()) pending = p.get();
        if (!pending) return; // a lookup already given up
        std::erase(pending->lookups, r);
        self->deadLookups.push_back(r);
        self->scheduleCleanup();
        if (event == AVAHI_RESOLVER_FOUND) {
            ResolvedService &result = pending->result;
            if (const QHostAddress host = hostAddressFrom(address); !host.isNull())
                result.addresses.append({host, port});
            if (result.hostName.isEmpty() && hostName) result.hostName = QString::fromUtf8(hostName);
            if (result.txt.isEmpty()) result.txt = txtRecordFrom(txt);
        }
        if (pending->lookups.empty()) self->finish(pending);
    }

    ~State() {
        for (const auto &pending : resolves)
            for (AvahiServiceResolver *lookup : pending->lookups)
                deadLookups.push_back(lookup);
        resolves.clear();
        if (browser) deadBrowsers.push_back(browser);
        if (group) deadGroups.push_back(group);
        if (client) deadClients.push_back(client);
        cleanUp();
    }
};

ServiceDiscovery::ServiceDiscovery(ServiceDiscoveryDelegate *delegate)
    : state_(std::make_unique<State>(delegate)) {}

ServiceDiscovery::~ServiceDiscovery() = default;

bool ServiceDiscovery::publish(const ServiceAnnouncement &announcement) {
    return state_->publish(announcement);
}

void ServiceDiscovery::stopPublishing() {
    state_->dropGroup();
}

bool ServiceDiscovery::isPublishing() const {
    return state_->group != nullptr;
}

bool ServiceDiscovery::browse(const QString &type, const QString &domain) {
    return state_->browse(type, domain);
}

void ServiceDiscovery::stopBrowsing() {
    state_->dropBrowser();
}

bool ServiceDiscovery::isBrowsing() const {
    return state_->browser != nullptr;
}

bool ServiceDiscovery::resolve(const DiscoveredService &service, std::chrono::milliseconds timeout) {
    return state_->resolve(service, timeout);
}

void ServiceDiscovery::stopResolving(const DiscoveredService &service) {
    if (PendingResolve *pending = state_->pendingFor(service)) state_->dropResolve(pending);
}

bool ServiceDiscovery::isResolving(const DiscoveredService &service) const {
    return state_->pendingFor(service) != nullptr;
}
