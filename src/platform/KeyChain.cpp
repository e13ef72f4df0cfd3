// libsecret first: GLib's headers use names that Qt's keywords would rewrite.
#include <libsecret/secret.h>

#include "platform/KeyChain.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QFileInfo>
#include <memory>

namespace {
const QString kLog = QStringLiteral("[KeyChain]");

// Items written by other programs (secret-tool) carry no schema name; they are found all the same.
const SecretSchema *passwordSchema() {
    static const SecretSchema schema = {
        "org.orvo.VideoChat.Password",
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

struct PasswordDeleter {
    void operator()(gchar *password) const { secret_password_free(password); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordDeleter>;

struct ObjectDeleter {
    void operator()(void *object) const { g_object_unref(object); }
};

struct VariantDeleter {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

void logFailure(const char *what, const QString &service, const QString &account, const GError *error) {
    Log::line(kLog, QStringLiteral("%1 %2/%3 failed: %4")
                        .arg(QLatin1String(what), service, account,
                             error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error")));
}

// Only when a bus address is known: GLib would otherwise try to launch a bus of its own.
bool sessionBusKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool busAnswersYes(GDBusConnection *bus, const char *method, const char *name) {
    GError *raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        name ? g_variant_new("(s)", name) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &raw));
    ErrorPtr error(raw);
    if (!reply) return false;
    if (name) {
        gboolean owned = FALSE;
        g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }
    // ListActivatableNames: is the Secret Service among them?
    GVariantIter *iter = nullptr;
    const gchar *each = nullptr;
    bool found = false;
    g_variant_get(reply.get(), "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &each))
        if (g_strcmp0(each, "org.freedesktop.secrets") == 0) found = true;
    g_variant_iter_free(iter);
    return found;
}

bool secretServiceReachable() {
    if (!sessionBusKnown()) return false;
    GError *raw = nullptr;
    std::unique_ptr<GDBusConnection, ObjectDeleter> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (!bus) return false;
    return busAnswersYes(bus.get(), "NameHasOwner", "org.freedesktop.secrets") ||
           busAnswersYes(bus.get(), "ListActivatableNames", nullptr);
}
} // namespace

std::optional<KeyChain> KeyChain::defaultKeyChain() {
    if (!secretServiceReachable()) {
        Log::line(kLog, QStringLiteral("no Secret Service on the session bus; passwords are not kept"));
        return std::nullopt;
    }
    return KeyChain();
}

bool KeyChain::setGenericPassword(const QString &password, const QString &forService,
                                  const QString &account) {
    if (forService.isEmpty() || account.isEmpty()) return false;
    if (password.isEmpty()) return removeGenericPasswordForService(forService, account);
    const QByteArray service = forService.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray label = (forService + QStringLiteral(" (") + account + QStringLiteral(")")).toUtf8();
    GError *raw = nullptr;
    // One store replaces the item with the same attributes, so a failure leaves the old one intact.
    const gboolean stored = secret_password_store_sync(
        passwordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr, &raw,
        "service", service.constData(), "account", accountBytes.constData(), nullptr);
    ErrorPtr error(raw);
    if (!stored) logFailure("storing the password of", forService, account, error.get());
    return stored;
}

QString KeyChain::genericPasswordForService(const QString &service, const QString &account) const {
    if (service.isEmpty() || account.isEmpty()) return {};
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError *raw = nullptr;
    PasswordPtr found(secret_password_lookup_sync(passwordSchema(), nullptr, &raw, "service",
                                                  serviceBytes.constData(), "account",
                                                  accountBytes.constData(), nullptr));
    ErrorPtr error(raw);
    if (error) logFailure("reading the password of", service, account, error.get());
    if (!found) return {};
    const QByteArray bytes(found.get());
    if (static_cast<quint64>(bytes.size()) > maxPasswordLength_) return {};
    return QString::fromUtf8(bytes);
}

bool KeyChain::removeGenericPasswordForService(const QString &service, const QString &account) {
    if (service.isEmpty() || account.isEmpty()) return false;
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray accountBytes = account.toUtf8();
    GError *raw = nullptr;
    secret_password_clear_sync(passwordSchema(), nullptr, &raw, "service", serviceBytes.constData(),
                               "account", accountBytes.constData(), nullptr);
    ErrorPtr error(raw);
    if (error) logFailure("removing the password of", service, account, error.get());
    return !error;
}
