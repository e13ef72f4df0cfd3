#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <curl/curl.h>
#include <map>
#include <memory>

class HTTPClient;
class QSocketNotifier;
class QTimer;

// One request to one URL over its own libcurl easy handle. Made by HTTPClient, which owns it; the
// handle deletes itself after its last signal (finished, failed or cancelled), so holders keep a
// QPointer and read resourceData() inside the slot. Signals always arrive on the main thread,
// queued, never from inside a call on the handle.
class HTTPHandle : public QObject {
    Q_OBJECT
public:
    ~HTTPHandle() override;

    const QUrl &url() const { return url_; }

    // The POST body, serialised now: later changes to the caller's record never reach the wire.
    // Form: application/x-www-form-urlencoded, UTF-8 text. Multipart: multipart/form-data, where a
    // QByteArray value becomes a file part carrying those bytes and a local file URL a file part
    // carrying the file's bytes (read now, into memory); every other value is a plain part.
    // Numbers go as decimal text, flags as 1 and 0.
    void setPostDictionary(const QVariantMap &fields, bool multipart);
    void setUserAgent(const QString &userAgent);
    // Connect time-out, and how long the transfer may stall without a byte before it fails.
    void setTimeouts(int connectSeconds, int stallSeconds);

    // Starts the transfer; the outcome comes as one of the signals.
    void loadInBackground();
    // Stops a transfer; didCancelLoading follows. Nothing happens after the outcome is known.
    void cancelLoadInBackground();

    bool isLoading() const { return loading_; }
    // The bytes received so far, also after a failure; none after a reply too large.
    const QByteArray &resourceData() const { return data_; }
    // The HTTP status of the reply, 0 before one arrived.
    int statusCode() const { return status_; }

    // Replies larger than this fail; a server cannot make the client hold unbounded memory.
    static constexpr qsizetype kMaxReplyBytes = 64 * 1024 * 1024;
    // Once a reply of at least this many bytes is let go, the heap gives back what it kept of it.
    static constexpr qsizetype kTrimAfterBytes = 8 * 1024 * 1024;

signals:
    void didFinishLoading(HTTPHandle *handle);
    // The reason is a short text; an HTTP status of 400 or more ends it with " <status>".
    void didFailLoading(HTTPHandle *handle, const QString &reason);
    void didCancelLoading(HTTPHandle *handle);

private:
    friend class HTTPClient;
    struct EasyDeleter {
        void operator()(CURL *easy) const;
    };
    struct MimeDeleter {
        void operator()(curl_mime *mime) const;
    };
    struct SlistDeleter {
        void operator()(curl_slist *list) const;
    };

    HTTPHandle(HTTPClient *client, const QUrl &url);
    static size_t writeData(char *bytes, size_t size, size_t count, void *handle);
    bool buildMultipart(const QVariantMap &fields);
    void bindToLocalAddress();
    void transferDone(CURLcode result);
    void deliver(void (HTTPHandle::*signal)(HTTPHandle *));
    void deliverFailure(const QString &reason);
    // Lets go of the reply's bytes; after a large reply, the memory the heap kept of them goes back too.
    void releaseData();

    HTTPClient *client_;
    QUrl url_;
    // Declared before the easy handle so they outlive it.
    std::unique_ptr<curl_mime, MimeDeleter> mime_;
    std::unique_ptr<curl_slist, SlistDeleter> headers_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    QByteArray formBody_;
    QByteArray userAgent_;
    QString bodyError_;
    QByteArray data_;
    qsizetype mostDataBytes_ = 0; // the most the reply's bytes grew to
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    int status_ = 0;
    bool loading_ = false;
    bool done_ = false;
    bool tooLarge_ = false;
};

// The process's HTTP client: libcurl's multi interface driven from the Qt event loop by socket
// notifiers and one timer, so every transfer runs in the background without a thread of its own.
// libcurl opens with the first handle asked for (CurlLibrary); without it no handle is made.
class HTTPClient : public QObject {
    Q_OBJECT
public:
    static HTTPClient *sharedInstance(); // made on first use
    static void dispose();               // drops every transfer still loading, without signals
    // The HTTP library and its parts, with their versions, for the debugging log.
    // Opens the library if it is not open yet.
    static QString libraryVersion();

    // Connections open to one host at a time; further transfers to it wait for one of them. A burst
    // (the gallery's profiles of a whole member list) then neither runs out of sockets nor floods the host.
    static constexpr long kMaxHostConnections = 8;

    explicit HTTPClient(QObject *parent = nullptr);
    ~HTTPClient() override;

    // A new handle for an http or https URL, owned by the client; nullptr for any other URL.
    HTTPHandle *connectionHandle(const QUrl &url);

private:
    friend class HTTPHandle;
    static int socketFunction(CURL *easy, curl_socket_t socket, int what, void *client, void *);
    static int timerFunction(CURLM *multi, long timeoutMs, void *client);

    // Opens the library and makes the transfer set, the first time; false when either is missing.
    bool ensureTransferSet();
    bool attach(HTTPHandle *handle);
    void detach(HTTPHandle *handle);
    void watchSocket(curl_socket_t socket, int what);
    void socketActivated(curl_socket_t socket, int action);
    void timeout();
    void collectFinished();

    struct SocketWatch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    CURLM *multi_ = nullptr;
    QTimer *timer_ = nullptr;
    std::map<curl_socket_t, SocketWatch> sockets_;
    static HTTPClient *s_instance;
};
