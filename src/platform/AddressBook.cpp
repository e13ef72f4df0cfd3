// The address-book headers first: GLib's use names that Qt's keywords would rewrite.
#include <libebook/libebook.h>

#include "platform/AddressBook.h"

#include "foundation/OrvoUtils.h"
#include "platform/DynamicLibrary.h"
#include "platform/Log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>

namespace {
// Prefix of every line this file writes to the log.
const QString kLog = QStringLiteral("[AddressBook]");
// How often the pump turns GLib's context while any read is out.
constexpr std::chrono::milliseconds kPumpInterval{10};
// Contacts fetched per step of the cursor: what one step holds in memory.
constexpr int kStepSize = 50;
// Contacts looked at in all, people or not: a book of lists or of people without addresses ends too.
constexpr int kMaxExamined = 4 * AddressBook::kMaxPeople;
// Only people with an address are worth listing.
constexpr char kQuery[] = "(exists \"email\")";

// The client libraries (with the security, database and web libraries they bring) open with the first
// read: only the video-mail composer needs them. GObject type checks are made by hand, so no E_ macro
// calls into them.
struct BookLibraries {
    // All three libraries are opened when the single static instance is built, on the first
    // load().
    DynamicLibrary server{"libedataserver-1.2.so.27"};
    DynamicLibrary book{"libebook-1.2.so.21"};
    DynamicLibrary contacts{"libebook-contacts-1.2.so.4"};
    // The error text of the last library that reported one.
    QString error;
    // True only when all three libraries opened and every function below resolved.
    bool complete = false;

    // Each pointer has the exact type of the header's function, so calls through it are
    // type-checked although bound at run time.
    decltype(&::e_source_registry_new) source_registry_new = nullptr;
    decltype(&::e_source_registry_new_finish) source_registry_new_finish = nullptr;
    decltype(&::e_source_registry_ref_builtin_address_book) source_registry_ref_builtin_address_book =
        nullptr;
    decltype(&::e_source_registry_ref_source) source_registry_ref_source = nullptr;
    decltype(&::e_book_client_connect) book_client_connect = nullptr;
    decltype(&::e_book_client_connect_finish) book_client_connect_finish = nullptr;
    decltype(&::e_book_client_get_cursor) book_client_get_cursor = nullptr;
    decltype(&::e_book_client_get_cursor_finish) book_client_get_cursor_finish = nullptr;
    decltype(&::e_book_client_cursor_step) book_client_cursor_step = nullptr;
    decltype(&::e_book_client_cursor_step_finish) book_client_cursor_step_finish = nullptr;
    decltype(&::e_contact_get) contact_get = nullptr;
    decltype(&::e_contact_get_const) contact_get_const = nullptr;

    BookLibraries() {
        bool ok = server.isOpen() && book.isOpen() && contacts.isOpen();
// The && stops resolving at the first failure; "e_" #name gives the exported name, e.g.
// "e_contact_get" for contact_get.
#define ORVO_BIND(from, name) ok = ok && from.resolve("e_" #name, name)
        ORVO_BIND(server, source_registry_new);
        ORVO_BIND(server, source_registry_new_finish);
        ORVO_BIND(server, source_registry_ref_builtin_address_book);
        ORVO_BIND(server, source_registry_ref_source);
        ORVO_BIND(book, book_client_connect);
        ORVO_BIND(book, book_client_connect_finish);
        ORVO_BIND(book, book_client_get_cursor);
        ORVO_BIND(book, book_client_get_cursor_finish);
        ORVO_BIND(book, book_client_cursor_step);
        ORVO_BIND(book, book_client_cursor_step_finish);
        ORVO_BIND(contacts, contact_get);
        ORVO_BIND(contacts, contact_get_const);
#undef ORVO_BIND
        complete = ok;
        if (!complete) {
            // Of the libraries that failed, the last one's text is kept and logged.
            for (const DynamicLibrary *each : {&server, &book, &contacts})
                if (!each->errorText().isEmpty()) error = each->errorText();
            Log::line(kLog, QStringLiteral("the address-book library is missing: %1").arg(error));
        }
    }

    // The libraries, opened the first time; null when one of them or a function is missing.
    static const BookLibraries *load() {
        // Built once per process, so a failed load is not tried again and every later read fails
        // the same way.
        static const BookLibraries libraries;
        return libraries.complete ? &libraries : nullptr;
    }
};

// These deleters let unique_ptr release GLib errors, objects and lists on every return path of the
// callbacks.
struct ErrorDeleter {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference to a GObject and drops it on reset or destruction.
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

struct ContactListDeleter {
    // Drops each contact's reference, then frees the list itself.
    void operator()(GSList *contacts) const { g_slist_free_full(contacts, g_object_unref); }
};
using ContactListPtr = std::unique_ptr<GSList, ContactListDeleter>;

struct StringListDeleter {
    void operator()(GList *strings) const { g_list_free_full(strings, g_free); }
};
using StringListPtr = std::unique_ptr<GList, StringListDeleter>;

// Only when a bus address is known: GLib would otherwise try to launch a bus of its own.
bool sessionBusKnown() {
    // A set, non-empty address is enough.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Otherwise the per-user runtime directory must hold a bus socket.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QString messageOf(const GError *error) {
    // A failure without a GError still gets a readable reason.
    return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
}

QString text(const BookLibraries &e, EContact *contact, EContactField field) {
    // The string stays owned by the contact; QString copies it.
    return QString::fromUtf8(static_cast<const char *>(e.contact_get_const(contact, field)));
}

std::optional<AddressBook::Person> personOf(const BookLibraries &e, EContact *contact) {
    // Contact lists (groups) yield no person.
    if (GPOINTER_TO_INT(e.contact_get(contact, E_CONTACT_IS_LIST))) return std::nullopt;
    AddressBook::Person person;
    QSet<QString> seen;
    // The list and each string in it are freed when addresses goes out of scope.
    const StringListPtr addresses(static_cast<GList *>(e.contact_get(contact, E_CONTACT_EMAIL)));
    for (GList *each = addresses.get(); each; each = each->next) {
        const QString address =
            AddressBook::cleanAddress(QString::fromUtf8(static_cast<const char *>(each->data)));
        // Duplicates are found case-insensitively but the first spelling is kept: "A@x" then "a@x"
        // keeps only "A@x".
        if (address.isEmpty() || seen.contains(address.toLower())) continue;
        seen.insert(address.toLower());
        person.emailAddresses << address;
        // Stops at kMaxAddressesPerPerson; later addresses are dropped.
        if (person.emailAddresses.size() == AddressBook::kMaxAddressesPerPerson) break;
    }
    if (person.emailAddresses.isEmpty()) return std::nullopt;
    // Full name first, then the file-as name; the first that cleans to non-empty wins.
    for (const EContactField field : {E_CONTACT_FULL_NAME, E_CONTACT_FILE_AS}) {
        person.name = AddressBook::cleanName(text(e, contact, field));
        if (!person.name.isEmpty()) break;
    }
    // cleanName collapses the joining space, so a lone given or family name has no stray blank and
    // two empty parts give empty text.
    if (person.name.isEmpty())
        person.name = AddressBook::cleanName(text(e, contact, E_CONTACT_GIVEN_NAME) + QLatin1Char(' ') +
                                             text(e, contact, E_CONTACT_FAMILY_NAME));
    // The first address stands in, so a returned person never has an empty name.
    if (person.name.isEmpty()) person.name = person.emailAddresses.first();
    return person;
}

// Turns GLib's default main context, where the answers arrive, while reads are out and the event loop
// does not turn it itself.
class ContextPump {
public:
    void readStarted() {
        ++running_;
        const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        // A GLib-based Qt dispatcher already turns the default context, and without a dispatcher
        // there is no loop to add a timer to.
        if (!dispatcher || dispatcher->inherits("QEventDispatcherGlib")) return;
        if (!timer_) {
            timer_ = new QTimer(QCoreApplication::instance());
            QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
                // Dispatches everything ready without blocking, then waits for the next tick.
                while (g_main_context_iteration(nullptr, FALSE)) {
                }
                // The timer stops itself only once no read is running; readEnded leaves it to this
                // check.
                if (running_ == 0 && timer_) timer_->stop();
            });
        }
        if (!timer_->isActive()) timer_->start(kPumpInterval);
    }
    void readEnded() { --running_; }

private:
    // Reads started minus reads ended; each Read adds one in its constructor and removes one in
    // its destructor.
    int running_ = 0;
    // Parented to the application, so it becomes null if the application object deletes it.
    QPointer<QTimer> timer_;
};

ContextPump &pump() {
    static ContextPump instance;
    return instance;
}

// One read of the book, from its start to its last callback. It owns itself: the callback of the step
// that is out when the read ends (its answer given, or given up on at the time-out) deletes it.
class Read {
public:
    Read(const BookLibraries &e, QString sourceUid, AddressBook::Handler done,
         std::chrono::milliseconds timeout)
        : e_(e)
        , sourceUid_(std::move(sourceUid))
        , done_(std::move(done))
        , cancellable_(g_cancellable_new()) {
        // Counted before the first request so the context is turning when the first answer
        // arrives.
        pump().readStarted();
        timer_.setSingleShot(true);
        // The timer is a member, so this connection dies with the Read.
        QObject::connect(&timer_, &QTimer::timeout, [this] { giveUp(); });
        timer_.start(timeout);
        // Starts the chain registry, onRegistry, connect, onConnected, cursor, onCursor, then step
        // and onStep until the end; each callback gets this Read as its data.
        e_.source_registry_new(cancellable_.get(), onRegistry, this);
    }
    ~Read() { pump().readEnded(); }

private:
    static void onRegistry(GObject *, GAsyncResult *result, gpointer data) {
        auto *read = static_cast<Read *>(data);
        GError *raw = nullptr;
        // The registry is owned whether or not the call failed; ErrorPtr frees the error on every
        // path below.
        read->registry_.reset(read->e_.source_registry_new_finish(result, &raw));
        ErrorPtr error(raw);
        if (!read->registry_)
            return read->fail(QStringLiteral("no address-book service: %1").arg(messageOf(raw)));
        // Set only when the time-out already answered: no further request is made.
        if (read->answered_) return read->end();
        // An empty uid picks the built-in book, otherwise the named source; either reference is
        // owned by source_.
        ESource *source = read->sourceUid_.isEmpty()
                              ? read->e_.source_registry_ref_builtin_address_book(read->registry_.get())
                              : read->e_.source_registry_ref_source(read->registry_.get(),
                                                                    read->sourceUid_.toUtf8().constData());
        read->source_.reset(source);
        if (!source) return read->fail(QStringLiteral("the address book is not there"));
        read->e_.book_client_connect(source, 5, read->cancellable_.get(), onConnected, read);
    }

    static void onConnected(GObject *, GAsyncResult *result, gpointer data) {
        auto *read = static_cast<Read *>(data);
        GError *raw = nullptr;
        // An address-book client is what connecting makes.
        read->client_.reset(
            reinterpret_cast<EBookClient *>(read->e_.book_client_connect_finish(result, &raw)));
        ErrorPtr error(raw);
        if (!read->client_)
            return read->fail(QStringLiteral("the address book did not open: %1").arg(messageOf(raw)));
        if (read->answered_) return read->end();
        // Static so the arrays outlive the asynchronous call; the order gives people sorted by
        // family, then given name.
        static const EContactField sortFields[] = {E_CONTACT_FAMILY_NAME, E_CONTACT_GIVEN_NAME};
        static const EBookCursorSortType sortTypes[] = {E_BOOK_CURSOR_SORT_ASCENDING,
                                                        E_BOOK_CURSOR_SORT_ASCENDING};
        // 2 is the entry count of each array; kQuery keeps only contacts with an address.
        read->e_.book_client_get_cursor(read->client_.get(), kQuery, sortFields, sortTypes, 2,
                                        read->cancellable_.get(), onCursor, read);
    }

    static void onCursor(GObject *, GAsyncResult *result, gpointer data) {
        auto *read = static_cast<Read *>(data);
        GError *raw = nullptr;
        EBookClientCursor *cursor = nullptr;
        const gboolean made =
            read->e_.book_client_get_cursor_finish(read->client_.get(), result, &cursor, &raw);
        ErrorPtr error(raw);
        // Owned even when made is false, so a cursor returned along with a failure is still
        // released.
        read->cursor_.reset(cursor);
        if (!made || !cursor)
            return read->fail(QStringLiteral("the address book could not be read: %1").arg(messageOf(raw)));
        read->step(E_BOOK_CURSOR_ORIGIN_BEGIN);
    }

    void step(EBookCursorOrigin origin) {
        // Each step first checks for a time-out answer and ends instead of asking again.
        if (answered_) return end();
        // Moves the cursor and fetches the contacts passed, kStepSize at a time.
        e_.book_client_cursor_step(cursor_.get(),
                                   EBookCursorStepFlags(E_BOOK_CURSOR_STEP_MOVE | E_BOOK_CURSOR_STEP_FETCH),
                                   origin, kStepSize, cancellable_.get(), onStep, this);
    }

    static void onStep(GObject *, GAsyncResult *result, gpointer data) {
        auto *read = static_cast<Read *>(data);
        GError *raw = nullptr;
        GSList *fetched = nullptr;
        const int count =
            read->e_.book_client_cursor_step_finish(read->cursor_.get(), result, &fetched, &raw);
        // Each fetched contact is released when this callback returns, whatever path it takes.
        const ContactListPtr contacts(fetched);
        ErrorPtr error(raw);
        if (count < 0)
            return read->fail(QStringLiteral("the address book could not be read: %1").arg(messageOf(raw)));
        // A step that finishes after the time-out answered is discarded.
        if (read->answered_) return read->end();
        AddressBook::Contents &contents = read->contents_;
        for (GSList *each = contacts.get(); each; each = each->next) {
            // Checked before counting, so truncated is set only when a further contact exists:
            // with exactly kMaxPeople people in the book the last step comes back short and
            // nothing is marked truncated.
            if (contents.people.size() == AddressBook::kMaxPeople || read->examined_ == kMaxExamined) {
                contents.truncated = true;
                break;
            }
            ++read->examined_;
            // The cursor hands out contacts.
            if (auto person = personOf(read->e_, static_cast<EContact *>(each->data)))
                contents.people << *person;
        }
        // A short step means the book is exhausted: 120 contacts come in steps of 50, 50 and 20;
        // exactly 100 end on a third step of 0.
        const bool atEnd = count < kStepSize;
        if (!atEnd && !contents.truncated) return read->step(E_BOOK_CURSOR_ORIGIN_CURRENT);
        // Only a read that reached the end or a limit is available; error answers keep it false.
        contents.available = true;
        read->answer();
        read->end();
    }

    void answer() {
        // The time-out and the last step can both arrive here; the handler runs once.
        if (answered_) return;
        answered_ = true;
        // Stopped so giveUp cannot run after a real answer.
        timer_.stop();
        if (done_) done_(contents_);
    }

    void fail(const QString &why) {
        if (!answered_) {
            Log::line(kLog, why);
            // Any people already gathered are discarded; an error answer carries none.
            contents_ = AddressBook::Contents();
            contents_.error = why;
            answer();
        }
        // Runs even when the time-out already answered, since the callback that failed is the last
        // one of the read.
        end();
    }

    // Nothing of the read is out any more. It goes once the caller is done: cancelling at the time-out
    // can finish the step that is out at once, from inside the timer's own signal.
    void end() {
        // Queued on the application object, so it runs even after the caller's context has gone.
        if (auto *app = QCoreApplication::instance()) QTimer::singleShot(0, app, [this] { delete this; });
    }

    void giveUp() {
        Log::line(kLog, QStringLiteral("the address book did not answer in time"));
        // Answering before cancelling sets answered_, so the callback that the cancel finishes
        // only ends the read.
        contents_ = AddressBook::Contents();
        contents_.error = QStringLiteral("the address book did not answer");
        answer();
        g_cancellable_cancel(cancellable_.get()); // the step that is out ends the read
    }

    // Refers to the function-local static libraries, which live for the rest of the process.
    const BookLibraries &e_;
    const QString sourceUid_;
    AddressBook::Handler done_;
    // One cancellable shared by every request of the read, so one cancel stops whichever request
    // is out.
    ObjectPtr<GCancellable> cancellable_;
    ObjectPtr<ESourceRegistry> registry_;
    ObjectPtr<ESource> source_;
    ObjectPtr<EBookClient> client_;
    ObjectPtr<EBookClientCursor> cursor_;
    AddressBook::Contents contents_;
    // Counts every contact stepped over, people or not, against kMaxExamined.
    int examined_ = 0;
    bool answered_ = false;
    QTimer timer_;
};

// The error answer is posted, never given from inside readPeople; available stays false.
void answerLater(QObject *context, AddressBook::Handler done, const QString &why) {
    AddressBook::Contents contents;
    contents.error = why;
    // With a context, the posted call is dropped if that object is deleted first.
    QTimer::singleShot(0, context ? context : QCoreApplication::instance(),
                       [done = std::move(done), contents] { done(contents); });
}
} // namespace

AddressBook::AddressBook(QString sourceUid)
    : sourceUid_(std::move(sourceUid)) {}

void AddressBook::readPeople(QObject *context, Handler done, std::chrono::milliseconds timeout) const {
    // An empty handler means nothing is read and nothing answers.
    if (!done) return;
    // The handler runs only while its context lives; without a context it always runs.
    Handler guarded = [bound = context != nullptr, guard = QPointer<QObject>(context),
                       done = std::move(done)](const Contents &contents) {
        // With a context that was deleted, guard is null and bound true, so done is skipped; with
        // no context, bound is false and done always runs.
        if (!bound || guard) done(contents);
    };
    // Checked before the libraries load, so without a bus they are never opened.
    if (!sessionBusKnown()) return answerLater(context, std::move(guarded), QStringLiteral("no session bus"));
    const BookLibraries *libraries = BookLibraries::load();
    if (!libraries)
        return answerLater(context, std::move(guarded),
                           QStringLiteral("the address-book library is not installed"));
    // Not kept: the Read deletes itself when its last callback ends it.
    new Read(*libraries, sourceUid_, std::move(guarded), timeout);
}

QString AddressBook::cleanAddress(const QString &value) {
    QString address = value.trimmed();
    // The last "<" is taken: "Ann <a@b>" has it at 4, and mid(5) gives "a@b>", chopped to "a@b".
    const qsizetype open = address.lastIndexOf(QLatin1Char('<'));
    if (open >= 0 && address.endsWith(QLatin1Char('>'))) address = address.mid(open + 1).chopped(1).trimmed();
    // The length limit applies to the extracted address, not the raw text.
    if (address.isEmpty() || address.size() > kMaxAddressLength) return QString();
    // One bad character rejects the whole address: "a@b, c@d" gives the empty text.
    for (const QChar ch : address)
        if (ch.isSpace() || ch == QLatin1Char(',') || ch == QLatin1Char('<') || ch == QLatin1Char('>') ||
            ch.category() == QChar::Other_Control)
            return QString();
    return address;
}

QString AddressBook::cleanName(const QString &value) {
    // Cut first so a huge value costs bounded work; the fourfold margin leaves room for whitespace
    // that simplified() collapses.
    QString name = value.left(4 * kMaxNameLength);
    for (QChar &ch : name)
        if (ch.category() == QChar::Other_Control || ch.isSpace()) ch = QLatin1Char(' ');
    return orvoutils::truncateToLength(name.simplified(), kMaxNameLength);
}
