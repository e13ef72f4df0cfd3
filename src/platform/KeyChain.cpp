// libsecret first: GLib's headers use names that Qt's keywords would rewrite.
#include <libsecret/secret.h>

#include "platform/KeyChain.h"

#include "platform/Log.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>

namespace {
const QString kLog = QStringLiteral("[KeyChain]");
constexpr char kSchemaName[] = "org.orvo.VideoChat.Password";
constexpr std::chrono::milliseconds kPumpInterval{10};

// Items written by other programs (secret-tool) carry another schema name or none; searches find
// them all the same. Stores always write this name, so an item of ours is told from theirs by it.
const SecretSchema *passwordSchema() {
    static const SecretSchema schema = {
        kSchemaName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct ErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ItemListDeleter {
    void operator()(GList *items) const { g_list_free_full(items, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListDeleter>;

struct ValueDeleter {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectDeleter>;

struct StringDeleter {
    void operator()(gchar *text) const { g_free(text); }
};
using StringPtr = std::unique_ptr<gchar, StringDeleter>;

// Only when a bus address is known: GLib would otherwise try to launch a bus of its own.
bool sessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

void logFailure(const char *what, const QString &service, const QString &account, const GError *error) {
    Log::line(kLog, QStringLiteral("%1 %2/%3 failed: %4")
                        .arg(QLatin1String(what), service, account,
                             error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error")));
}

// One request to the keyring, from its start to its answer.
struct Call {
    enum class Kind { Store, Lookup, Remove };
    Kind kind = Kind::Lookup;
    QString service;
    QString account;
    QByteArray serviceBytes;
    QByteArray accountBytes;
    QByteArray secret;
    quint32 maxPasswordLength = KeyChain::kDefaultMaxPasswordLength;
    std::function<void(bool succeeded, const QString &password)> answer;
    int pendingDeletes = 0;
    bool deleteFailed = false;
    CollectionPtr collection; // held while a store's item is made in it
    QByteArray storedPath;    // the item a store wrote, which its clean-up keeps

    ~Call() { secret.fill('\0'); }
    HashTablePtr attributes() const {
        GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char *>("service"),
                            const_cast<char *>(serviceBytes.constData()));
        g_hash_table_insert(table, const_cast<char *>("account"),
                            const_cast<char *>(accountBytes.constData()));
        return HashTablePtr(table);
    }
};

// Keyring requests run one at a time, in the order made, so a lookup sees what an earlier store
// left. The answers arrive through GLib's default main context, which Qt's event loop runs; with
// an event loop that does not, the queue turns that context itself while a request is out.
class CallQueue {
public:
    void add(std::unique_ptr<Call> call) {
        waiting_.push_back(std::move(call));
        startNext();
    }
    // Ends the running call: its answer goes out, then the next call starts.
    void finish(Call *call, bool succeeded, const QString &password = QString()) {
        std::unique_ptr<Call> done = std::move(running_);
        Q_ASSERT(done.get() == call);
        Q_UNUSED(call);
        if (done && done->answer) done->answer(succeeded, password);
        done.reset();
        startNext();
    }

private:
    void startNext();
    void pumpWhileRunning();

    std::deque<std::unique_ptr<Call>> waiting_;
    std::unique_ptr<Call> running_;
    QPointer<QTimer> pump_;
};

CallQueue &queue() {
    static CallQueue instance;
    return instance;
}

void finish(Call *call, bool succeeded, const QString &password = QString()) {
    queue().finish(call, succeeded, password);
}

// Removing: every item of service and account, or, after a store, every one but ours.
void onDeleted(GObject *source, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    GError *raw = nullptr;
    secret_item_delete_finish(SECRET_ITEM(source), result, &raw);
    ErrorPtr error(raw);
    if (error) {
        call->deleteFailed = true;
        logFailure("removing an item of", call->service, call->account, error.get());
    }
    if (--call->pendingDeletes > 0) return;
    // A store that could not clear another program's item still stored ours, the newest one.
    finish(call, call->kind == Call::Kind::Store || !call->deleteFailed);
}

bool isOwnItem(SecretItem *item) {
    const StringPtr schema(secret_item_get_schema_name(item));
    return schema && qstrcmp(schema.get(), kSchemaName) == 0;
}

// The keyring may rewrite one item in place for whichever program stores under the same attributes,
// and an item's attributes as this process last heard them can be a store behind. The item a store
// wrote is known by its path; without one (a store into a new default collection) by its schema.
bool keptByStore(const Call &call, SecretItem *item) {
    if (call.storedPath.isEmpty()) return isOwnItem(item);
    return call.storedPath == g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
}

void onFoundForRemoval(GObject *, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    GError *raw = nullptr;
    const ItemListPtr items(secret_service_search_finish(nullptr, result, &raw));
    ErrorPtr error(raw);
    if (error) {
        logFailure("removing the password of", call->service, call->account, error.get());
        finish(call, call->kind == Call::Kind::Store);
        return;
    }
    for (GList *each = items.get(); each; each = each->next) {
        SecretItem *item = SECRET_ITEM(each->data);
        if (call->kind == Call::Kind::Store && keptByStore(*call, item)) continue;
        ++call->pendingDeletes;
        secret_item_delete(item, nullptr, onDeleted, call); // holds the item until it answers
    }
    if (call->pendingDeletes == 0) finish(call, true);
}

void startRemoval(Call *call) {
    const HashTablePtr attributes = call->attributes();
    secret_service_search(nullptr, passwordSchema(), attributes.get(),
                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
                          onFoundForRemoval, call);
}

// Storing: ours replaces the item under the same attributes in one step; another program's items
// under the same service and account would outlive it and answer lookups, so they go once ours is
// safely stored.
void onStored(GObject *, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    GError *raw = nullptr;
    const gboolean stored = secret_password_store_finish(result, &raw);
    ErrorPtr error(raw);
    if (!stored) {
        logFailure("storing the password of", call->service, call->account, error.get());
        finish(call, false);
        return;
    }
    startRemoval(call);
}

void onCreated(GObject *, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    call->collection.reset();
    GError *raw = nullptr;
    SecretItem *item = secret_item_create_finish(result, &raw);
    ErrorPtr error(raw);
    if (!item) {
        logFailure("storing the password of", call->service, call->account, error.get());
        finish(call, false);
        return;
    }
    call->storedPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    g_object_unref(item);
    startRemoval(call);
}

QByteArray labelOf(const Call &call) {
    return (call.service + QStringLiteral(" (") + call.account + QStringLiteral(")")).toUtf8();
}

// Without a default collection the keyring is asked to make one, as a plain store does.
void storeIntoNewDefaultCollection(Call *call) {
    secret_password_store(passwordSchema(), SECRET_COLLECTION_DEFAULT, labelOf(*call).constData(),
                          call->secret.constData(), nullptr, onStored, call, "service",
                          call->serviceBytes.constData(), "account", call->accountBytes.constData(), nullptr);
}

void onDefaultCollection(GObject *, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    GError *raw = nullptr;
    call->collection.reset(secret_collection_for_alias_finish(result, &raw));
    ErrorPtr error(raw);
    if (error) {
        logFailure("storing the password of", call->service, call->account, error.get());
        finish(call, false);
        return;
    }
    if (!call->collection) {
        storeIntoNewDefaultCollection(call);
        return;
    }
    const HashTablePtr attributes = call->attributes();
    const ValuePtr value(secret_value_new(call->secret.constData(), call->secret.size(), "text/plain"));
    secret_item_create(call->collection.get(), passwordSchema(), attributes.get(), labelOf(*call).constData(),
                       value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, onCreated, call);
}

void startStore(Call *call) {
    secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                onDefaultCollection, call);
}

// Looking up: the newest item wins when another program left more than one.
void onFoundForLookup(GObject *, GAsyncResult *result, gpointer data) {
    auto *call = static_cast<Call *>(data);
    GError *raw = nullptr;
    const ItemListPtr items(secret_service_search_finish(nullptr, result, &raw));
    ErrorPtr error(raw);
    if (error) {
        logFailure("reading the password of", call->service, call->account, error.get());
        finish(call, false);
        return;
    }
    SecretItem *newest = nullptr;
    for (GList *each = items.get(); each; each = each->next) {
        SecretItem *item = SECRET_ITEM(each->data);
        if (!newest || secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
    }
    QString password;
    if (const ValuePtr value(newest ? secret_item_get_secret(newest) : nullptr); value) {
        gsize length = 0;
        const gchar *bytes = secret_value_get(value.get(), &length);
        if (length <= call->maxPasswordLength) password = QString::fromUtf8(bytes, qsizetype(length));
    }
    finish(call, true, password);
}

void startLookup(Call *call) {
    const HashTablePtr attributes = call->attributes();
    secret_service_search(
        nullptr, passwordSchema(), attributes.get(),
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        onFoundForLookup, call);
}

void CallQueue::startNext() {
    if (running_ || waiting_.empty()) return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    Call *call = running_.get();
    if (call->serviceBytes.isEmpty() || call->accountBytes.isEmpty()) {
        // Nothing to ask the keyring; the answer still comes later, as every answer does.
        QTimer::singleShot(0, QCoreApplication::instance(), [call] { queue().finish(call, false); });
        return;
    }
    pumpWhileRunning();
    switch (call->kind) {
    case Call::Kind::Store:
        startStore(call);
        break;
    case Call::Kind::Lookup:
        startLookup(call);
        break;
    case Call::Kind::Remove:
        startRemoval(call);
        break;
    }
}

void CallQueue::pumpWhileRunning() {
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher->inherits("QEventDispatcherGlib")) return;
    if (!pump_) {
        pump_ = new QTimer(QCoreApplication::instance());
        QObject::connect(pump_, &QTimer::timeout, pump_, [this] {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (!running_ && pump_) pump_->stop();
        });
    }
    if (!pump_->isActive()) pump_->start(kPumpInterval);
}

std::unique_ptr<Call> makeCall(Call::Kind kind, const QString &service, const QString &account) {
    auto call = std::make_unique<Call>();
    call->kind = kind;
    call->service = service;
    call->account = account;
    call->serviceBytes = service.toUtf8();
    call->accountBytes = account.toUtf8();
    return call;
}

// The handler runs only while its context lives; without a context it always runs.
std::function<void(bool, const QString &)> deliverTo(QObject *context,
                                                     std::function<void(bool, const QString &)> handler) {
    if (!handler) return {};
    const bool bound = context != nullptr;
    return [bound, guard = QPointer<QObject>(context),
            handler = std::move(handler)](bool succeeded, const QString &password) {
        if (!bound || guard) handler(succeeded, password);
    };
}

std::function<void(bool, const QString &)> deliverDone(QObject *context, KeyChain::DoneHandler done) {
    if (!done) return {};
    return deliverTo(context, [done = std::move(done)](bool succeeded, const QString &) { done(succeeded); });
}
} // namespace

std::optional<KeyChain> KeyChain::defaultKeyChain() {
    if (!sessionBusKnown()) {
        Log::line(kLog, QStringLiteral("no session bus; passwords are not kept"));
        return std::nullopt;
    }
    return KeyChain();
}

void KeyChain::setGenericPassword(const QString &password, const QString &forService, const QString &account,
                                  QObject *context, DoneHandler done) {
    if (password.isEmpty() && !forService.isEmpty() && !account.isEmpty()) {
        removeGenericPasswordForService(forService, account, context, std::move(done));
        return;
    }
    auto call = makeCall(Call::Kind::Store, forService, account);
    call->secret = password.toUtf8();
    call->answer = deliverDone(context, std::move(done));
    queue().add(std::move(call));
}

void KeyChain::genericPasswordForService(const QString &service, const QString &account, QObject *context,
                                         PasswordHandler done) const {
    auto call = makeCall(Call::Kind::Lookup, service, account);
    call->maxPasswordLength = maxPasswordLength_;
    if (done)
        call->answer =
            deliverTo(context, [done = std::move(done)](bool, const QString &password) { done(password); });
    queue().add(std::move(call));
}

void KeyChain::removeGenericPasswordForService(const QString &service, const QString &account,
                                               QObject *context, DoneHandler done) {
    auto call = makeCall(Call::Kind::Remove, service, account);
    call->answer = deliverDone(context, std::move(done));
    queue().add(std::move(call));
}
