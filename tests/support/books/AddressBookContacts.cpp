// The address-book headers first: GLib's use names that Qt's keywords would rewrite.
#include <libebook/libebook.h>

#include "support/books/AddressBookContacts.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace addressbookcontacts {
namespace {
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Ptr = std::unique_ptr<T, Unref>;

bool failed(GError *raw, QString *error) {
    if (error) *error = raw ? QString::fromUtf8(raw->message) : QStringLiteral("unknown error");
    if (raw) g_error_free(raw);
    return false;
}

QString escaped(QString value) {
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char(','), QStringLiteral("\\,"))
        .replace(QLatin1Char(';'), QStringLiteral("\\;"));
}

void keepResult(GObject *, GAsyncResult *result, gpointer data) {
    *static_cast<GAsyncResult **>(data) = G_ASYNC_RESULT(g_object_ref(result));
}

// Starts a call with keepResult as its callback and turns the event loop until it answers. A call that
// does not answer within a minute ends the test program: its callback would write to a gone frame.
template <typename Start> Ptr<GAsyncResult> waitFor(Start start) {
    GAsyncResult *result = nullptr;
    start(keepResult, &result);
    if (!QTest::qWaitFor([&] { return result != nullptr; }, 60000)) qFatal("the address book did not answer");
    return Ptr<GAsyncResult>(result);
}
} // namespace

// The calls that wait would block the main context the address-book library answers on; these wait
// for each answer on the event loop instead.
bool add(const QStringList &vcards, QString *error) {
    GError *raw = nullptr;
    const Ptr<ESourceRegistry> registry(e_source_registry_new_finish(
        waitFor([](auto ready, gpointer data) { e_source_registry_new(nullptr, ready, data); }).get(), &raw));
    if (!registry) return failed(raw, error);
    const Ptr<ESource> source(e_source_registry_ref_builtin_address_book(registry.get()));
    if (!source) return failed(nullptr, error);
    const Ptr<EClient> client(e_book_client_connect_finish(waitFor([&](auto ready, gpointer data) {
                                                               e_book_client_connect(source.get(), 0, nullptr,
                                                                                     ready, data);
                                                           }).get(),
                                                           &raw));
    if (!client) return failed(raw, error);
    GSList *contacts = nullptr;
    for (const QString &card : vcards)
        contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(card.toUtf8().constData()));
    contacts = g_slist_reverse(contacts);
    auto *book = E_BOOK_CLIENT(client.get());
    const gboolean added = e_book_client_add_contacts_finish(
        book,
        waitFor([&](auto ready, gpointer data) {
            e_book_client_add_contacts(book, contacts, E_BOOK_OPERATION_FLAG_NONE, nullptr, ready, data);
        }).get(),
        nullptr, &raw);
    g_slist_free_full(contacts, g_object_unref);
    return added || failed(raw, error);
}

QString vcard(const QString &fullName, const QStringList &addresses, bool isList) {
    QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%1\r\n").arg(escaped(fullName));
    const QStringList parts = fullName.split(QRegularExpression(QStringLiteral("\\s+")));
    card += QStringLiteral("N:%1;%2;;;\r\n")
                .arg(escaped(parts.last()), parts.size() > 1 ? escaped(parts.first()) : QString());
    if (isList) card += QStringLiteral("X-EVOLUTION-LIST:TRUE\r\n");
    for (const QString &address : addresses)
        card += QStringLiteral("EMAIL;TYPE=INTERNET:%1\r\n").arg(address);
    return card + QStringLiteral("END:VCARD");
}
} // namespace addressbookcontacts
