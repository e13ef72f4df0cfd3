/*
 * Runs HTTP requests through libcurl's multi interface on the main event loop. HTTPClient owns one
 * transfer set, made on the first request; connectionHandle() makes an HTTPHandle per request,
 * whose options and body are set before loadInBackground() adds it to the set. libcurl names the
 * sockets to watch and the next wake-up through two callbacks, which become QSocketNotifiers and
 * one single-shot QTimer; their signals drive multi_socket_action, then finished transfers are
 * collected and handed back. A handle reports its outcome once, through a queued signal, and then
 * deletes itself.
 */
#include "platform/HTTPClient.h"

#include "platform/CurlLibrary.h"
#include "platform/Log.h"
#include "platform/TCPSocket.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <utility>

// Set by sharedInstance() and cleared by dispose() or by the instance's destructor, so a client
// deleted another way leaves no stale pointer here.
HTTPClient *HTTPClient::s_instance = nullptr;

namespace {
constexpr int kDefaultConnectSeconds = 30;
// Used as the low-speed time with a limit of one byte a second: a transfer moving less than that
// for this long is aborted.
constexpr int kDefaultStallSeconds = 60;

// Text of a record value as it goes on the wire.
QByteArray wireText(const QVariant &value) {
    // Example: true goes as 1, the int 42 as 42, a QString as its UTF-8; byte arrays pass
    // unchanged; other types use QVariant's string conversion, which is empty for types it cannot
    // convert.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QByteArray::number(value.toLongLong());
    default:
        return value.toString().toUtf8();
    }
}

// Keys come in QVariantMap's sorted order, each key and value percent-encoded from UTF-8, so {"b":
// "x y", "a": true} gives a=1&b=x%20y.
QByteArray formEncoded(const QVariantMap &fields) {
    QByteArray body;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!body.isEmpty()) body += '&';
        body += it.key().toUtf8().toPercentEncoding() + '=' + wireText(it.value()).toPercentEncoding();
    }
    return body;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// HTTPHandle

void HTTPHandle::EasyDeleter::operator()(CURL *easy) const {
    curl().easy_cleanup(easy);
}

void HTTPHandle::MimeDeleter::operator()(curl_mime *mime) const {
    curl().mime_free(mime);
}

void HTTPHandle::SlistDeleter::operator()(curl_slist *list) const {
    curl().slist_free_all(list);
}

// Made only once the client's transfer set is there, so the library is open.
HTTPHandle::HTTPHandle(HTTPClient *client, const QUrl &url)
    : QObject(client)
    , client_(client)
    , url_(url)
    , easy_(curl().easy_init()) {
    // Without an easy handle the setters and loadInBackground do nothing; connectionHandle deletes
    // such a handle at once.
    if (!easy_) return;
    CURL *e = easy_.get();
    curl().easy_setopt(e, CURLOPT_URL, url_.toEncoded().constData());
    // Lets collectFinished find this handle again from the finished easy handle.
    curl().easy_setopt(e, CURLOPT_PRIVATE, this);
    // Stops libcurl from using signals, which would reach whichever thread of the program is
    // running.
    curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Only http and https, both for the first request and for any redirect.
    curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // libcurl writes its detailed message into errorBuffer_, which transferDone prefers over the
    // generic text of the code.
    curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &HTTPHandle::writeData);
    curl().easy_setopt(e, CURLOPT_WRITEDATA, this);
    // Bodies go at once: waiting for "100 Continue" only adds a second's delay on servers that
    // never send it.
    headers_.reset(curl().slist_append(nullptr, "Expect:"));
    // headers_ lives as long as the handle because libcurl uses the list without copying it.
    curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers_.get());
    bindToLocalAddress();
    // Example: 30 s to connect, then an abort once under one byte a second has flowed for 60 s.
    setTimeouts(kDefaultConnectSeconds, kDefaultStallSeconds);
}

void HTTPHandle::bindToLocalAddress() {
    // Requests leave from the program's own address like its other connections, so the service sees the
    // address the rest of the program speaks from (the network diagnostic compares them).
    const QString address = TCPSocket::localBindAddress();
    // With no address chosen, libcurl picks the source address and resolves either family.
    if (address.isEmpty()) return;
    const QByteArray local = QByteArrayLiteral("host!") + address.toLatin1(); // libcurl keeps a copy
    curl().easy_setopt(easy_.get(), CURLOPT_INTERFACE, local.constData());
    // A name that resolves to the other family could not be reached from this address.
    const bool v4 = QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol;
    curl().easy_setopt(easy_.get(), CURLOPT_IPRESOLVE,
                       v4 ? long(CURL_IPRESOLVE_V4) : long(CURL_IPRESOLVE_V6));
}

HTTPHandle::~HTTPHandle() {
    // A handle deleted mid-transfer must leave the transfer set first, or libcurl would keep
    // writing into this freed object.
    if (loading_) client_->detach(this);
    releaseData();
}

// A reply grown a piece at a time leaves the heap holding tens of MiB after it is freed: the allocator keeps
// the space its copies went through rather than return it. Giving it back costs a few milliseconds, once
// per large reply.
void HTTPHandle::releaseData() {
    // The largest size since the last trim is kept, so a trim happens once a reply has reached
    // kTrimAfterBytes, and the count then starts again from zero.
    mostDataBytes_ = std::max(mostDataBytes_, data_.size());
    data_ = QByteArray();
    if (std::exchange(mostDataBytes_, 0) >= kTrimAfterBytes) malloc_trim(0);
}

void HTTPHandle::setPostDictionary(const QVariantMap &fields, bool multipart) {
    // Ignored while loading, because libcurl reads the body from formBody_ or mime_ during the
    // transfer.
    if (!easy_ || loading_) return;
    // Clearing the old body and error lets a second call replace the first; a multipart build that
    // fails leaves bodyError_ set, which loadInBackground reports instead of starting.
    mime_.reset();
    formBody_.clear();
    bodyError_.clear();
    if (multipart) {
        if (buildMultipart(fields)) curl().easy_setopt(easy_.get(), CURLOPT_MIMEPOST, mime_.get());
        return;
    }
    formBody_ = formEncoded(fields);
    // The size goes in so libcurl does not measure the body with strlen, which would stop at a
    // zero byte.
    curl().easy_setopt(easy_.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody_.size()));
    curl().easy_setopt(easy_.get(), CURLOPT_POSTFIELDS, formBody_.constData());
}

bool HTTPHandle::buildMultipart(const QVariantMap &fields) {
    mime_.reset(curl().mime_init(easy_.get()));
    if (!mime_) {
        bodyError_ = QStringLiteral("could not make the request body");
        return false;
    }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QVariant &value = it.value();
        curl_mimepart *part = curl().mime_addpart(mime_.get());
        curl().mime_name(part, it.key().toUtf8().constData());
        QByteArray content;
        // A local file URL is read whole and sent under its last path component; a byte array is
        // sent as a file named after its field; anything else goes as plain text.
        if (value.typeId() == QMetaType::QUrl && value.toUrl().isLocalFile()) {
            QFile file(value.toUrl().toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) {
                bodyError_ = QStringLiteral("could not read an upload file");
                return false;
            }
            content = file.readAll();
            curl().mime_filename(part, file.fileName().section(QLatin1Char('/'), -1).toUtf8().constData());
            curl().mime_type(part, "application/octet-stream");
        } else if (value.typeId() == QMetaType::QByteArray) {
            content = value.toByteArray();
            curl().mime_filename(part, it.key().toUtf8().constData());
            curl().mime_type(part, "application/octet-stream");
        } else {
            content = wireText(value);
        }
        curl().mime_data(part, content.constData(), size_t(content.size())); // copies
    }
    return true;
}

void HTTPHandle::setUserAgent(const QString &userAgent) {
    userAgent_ = userAgent.toUtf8();
    if (easy_) curl().easy_setopt(easy_.get(), CURLOPT_USERAGENT, userAgent_.constData());
}

void HTTPHandle::setTimeouts(int connectSeconds, int stallSeconds) {
    if (!easy_) return;
    curl().easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT, long(connectSeconds));
    curl().easy_setopt(easy_.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl().easy_setopt(easy_.get(), CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
}

void HTTPHandle::loadInBackground() {
    // A handle runs once: while it loads, or once it has reported (done_), further calls do
    // nothing.
    if (loading_ || done_) return;
    if (!easy_) {
        // Even failures at the start arrive through the queued signal, so the caller's code after
        // this call runs before any slot.
        deliverFailure(QStringLiteral("could not start the request"));
        return;
    }
    if (!bodyError_.isEmpty()) {
        deliverFailure(bodyError_);
        return;
    }
    // Reset on each start so the status and error text belong to this transfer alone.
    data_.clear();
    status_ = 0;
    errorBuffer_[0] = '\0';
    if (!client_->attach(this)) {
        deliverFailure(QStringLiteral("could not start the request"));
        return;
    }
    // Set only after attach succeeded, so the destructor and cancel remove from the set only a
    // handle that is in it.
    loading_ = true;
}

void HTTPHandle::cancelLoadInBackground() {
    if (done_) return;
    if (loading_) {
        client_->detach(this);
        loading_ = false;
    }
    // A handle never started also reports didCancelLoading, and then deletes itself like any
    // finished one.
    deliver(&HTTPHandle::didCancelLoading);
}

size_t HTTPHandle::writeData(char *bytes, size_t size, size_t count, void *handle) {
    auto *self = static_cast<HTTPHandle *>(handle);
    // Example: a piece that would take data_ past kMaxReplyBytes sets tooLarge_ and returns 0;
    // libcurl ends the transfer with a write error, which transferDone reports as the reply being
    // too large.
    const size_t n = size * count;
    if (self->data_.size() + qsizetype(n) > kMaxReplyBytes) {
        self->tooLarge_ = true;
        // What came is no reply to read, and is let go at once.
        self->releaseData();
        return 0; // aborts the transfer
    }
    self->data_.append(bytes, qsizetype(n));
    return n;
}

void HTTPHandle::transferDone(CURLcode result) {
    loading_ = false;
    long status = 0;
    // Read on failure too, so a failed handle still carries whatever status arrived (0 when none).
    curl().easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    status_ = int(status);
    // Reasons in order: the size limit, then libcurl's detailed buffer, then the generic text of
    // the code.
    if (result != CURLE_OK) {
        QString reason;
        if (tooLarge_)
            reason = QStringLiteral("the reply is too large");
        else if (errorBuffer_[0])
            reason = QString::fromUtf8(errorBuffer_);
        else
            reason = QString::fromUtf8(curl().easy_strerror(result));
        deliverFailure(reason);
    } else if (status_ >= 400) {
        deliverFailure(QStringLiteral("HTTP status %1").arg(status_));
    } else {
        deliver(&HTTPHandle::didFinishLoading);
    }
}

void HTTPHandle::deliver(void (HTTPHandle::*signal)(HTTPHandle *)) {
    // Set at once, so load and cancel calls do nothing even before the queued signal runs.
    done_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, signal] {
            const QPointer<HTTPHandle> self(this); // a slot may dispose of the whole client
            emit(this->*signal)(this);
            // deleteLater rather than delete keeps this object alive until the lambda has
            // returned.
            if (self) deleteLater();
        },
        Qt::QueuedConnection);
}

void HTTPHandle::deliverFailure(const QString &reason) {
    done_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            const QPointer<HTTPHandle> self(this);
            emit didFailLoading(this, reason);
            if (self) deleteLater();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// HTTPClient

QString HTTPClient::libraryVersion() {
    const CurlLibrary *library = CurlLibrary::load();
    // load() answers null when libcurl could not be opened; the text then carries the loader's
    // reason.
    return library ? QString::fromLatin1(library->version())
                   : QStringLiteral("libcurl is missing: %1").arg(CurlLibrary::loadError());
}

HTTPClient *HTTPClient::sharedInstance() {
    // Made on first use with no parent, so it lives until dispose().
    if (!s_instance) s_instance = new HTTPClient;
    return s_instance;
}

void HTTPClient::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

HTTPClient::HTTPClient(QObject *parent)
    : QObject(parent)
    , timer_(new QTimer(this)) {
    // One timer serves every transfer, since libcurl asks for one next wake-up for the whole set.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &HTTPClient::timeout);
}

bool HTTPClient::ensureTransferSet() {
    // libcurl is loaded on the first request, not at start-up; after a failure the next request
    // tries again, as multi_ stays null.
    if (multi_) return true;
    const CurlLibrary *library = CurlLibrary::load();
    if (!library) return false;
    multi_ = library->multi_init();
    if (!multi_) {
        Log::line(QStringLiteral("[HTTP]"), QStringLiteral("libcurl could not make a transfer set"));
        return false;
    }
    library->multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HTTPClient::socketFunction);
    library->multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    library->multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HTTPClient::timerFunction);
    library->multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    // Caps parallel connections to one host; further transfers wait in libcurl's queue.
    library->multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
    return true;
}

HTTPClient::~HTTPClient() {
    // Handles leave the transfer set before it goes; libcurl may still report sockets while
    // it closes its connections, so the watch table lives until then.
    qDeleteAll(findChildren<HTTPHandle *>(Qt::FindDirectChildrenOnly));
    if (multi_) curl().multi_cleanup(multi_);
    multi_ = nullptr;
    if (s_instance == this) s_instance = nullptr;
}

HTTPHandle *HTTPClient::connectionHandle(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !ensureTransferSet())
        return nullptr;
    // With the client as parent, its destructor finds unfinished handles and deletes them before
    // the transfer set goes.
    auto *handle = new HTTPHandle(this, url);
    if (!handle->easy_) {
        delete handle;
        return nullptr;
    }
    return handle;
}

bool HTTPClient::attach(HTTPHandle *handle) {
    // False when the set is missing or libcurl refuses the handle; loadInBackground then reports
    // failure.
    return multi_ && curl().multi_add_handle(multi_, handle->easy_.get()) == CURLM_OK;
}

void HTTPClient::detach(HTTPHandle *handle) {
    if (multi_) curl().multi_remove_handle(multi_, handle->easy_.get());
}

int HTTPClient::socketFunction(CURL *, curl_socket_t socket, int what, void *client, void *) {
    static_cast<HTTPClient *>(client)->watchSocket(socket, what);
    // Returning 0 tells libcurl the callback succeeded.
    return 0;
}

int HTTPClient::timerFunction(CURLM *, long timeoutMs, void *client) {
    // A negative time-out means libcurl wants no wake-up; others are clamped to INT_MAX
    // milliseconds because QTimer takes an int, and 0 fires on the next pass of the loop.
    auto *self = static_cast<HTTPClient *>(client);
    // Never act from inside libcurl: even a zero time-out goes through the event loop.
    if (timeoutMs < 0)
        self->timer_->stop();
    else
        self->timer_->start(int(qMin(timeoutMs, long(INT_MAX))));
    return 0;
}

void HTTPClient::watchSocket(curl_socket_t socket, int what) {
    // operator[] makes an empty entry on a socket's first report; CURL_POLL_REMOVE erases it.
    SocketWatch &watch = sockets_[socket];
    // A notifier may be the one whose signal is running now: retire it, never delete it here.
    auto retire = [](QSocketNotifier *&notifier) {
        if (!notifier) return;
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    };
    // Each notifier carries the event it stands for, so its signal tells libcurl CURL_CSELECT_IN
    // or CURL_CSELECT_OUT for just that socket.
    auto ensure = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, int action) {
        if (notifier) return;
        notifier = new QSocketNotifier(socket, type, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, socket, action] { socketActivated(socket, action); });
    };
    // Example: CURL_POLL_INOUT keeps or makes both notifiers, a later CURL_POLL_IN retires the
    // write one, and CURL_POLL_REMOVE retires both and drops the entry.
    if (what == CURL_POLL_REMOVE) {
        retire(watch.read);
        retire(watch.write);
        sockets_.erase(socket);
        return;
    }
    if (what & CURL_POLL_IN)
        ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    else
        retire(watch.read);
    if (what & CURL_POLL_OUT)
        ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    else
        retire(watch.write);
}

void HTTPClient::socketActivated(curl_socket_t socket, int action) {
    int running = 0;
    // running is unused: finished transfers are found through libcurl's message queue instead.
    curl().multi_socket_action(multi_, socket, action, &running);
    collectFinished();
}

void HTTPClient::timeout() {
    if (!multi_) return;
    int running = 0;
    // CURL_SOCKET_TIMEOUT lets libcurl run its own time-outs, such as the connect and stall
    // limits, for every transfer.
    curl().multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void HTTPClient::collectFinished() {
    int left = 0;
    // Drains every queued message; each finished easy handle leaves the set before transferDone
    // clears loading_, so the handle's destructor never removes it a second time.
    while (CURLMsg *message = curl().multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        HTTPHandle *handle = nullptr;
        curl().easy_getinfo(easy, CURLINFO_PRIVATE, &handle);
        curl().multi_remove_handle(multi_, easy);
        if (handle) handle->transferDone(result);
    }
}
