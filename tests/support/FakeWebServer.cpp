/*
 * Builds scripted HTTP replies and serves them from a local HttpServer. Each request the server
 * parses is recorded, then answer() takes a reply from the path's queue or from the responder
 * through replyFor(). If the reply is delayed it waits, and send() then writes the reply or ends
 * the connection as the reply's ending says. Errors the server reports go into failures, and their
 * socket is aborted. The reply builders return modified copies, so
 * text(...).delayed(50).cutAfter(10) leaves the reply it started from as it was.
 */
#include "FakeWebServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// ---------------------------------------------------------------------------------------------
// Replies

FakeWebServer::Reply FakeWebServer::Reply::text(const QByteArray &body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeWebServer::Reply FakeWebServer::Reply::keyValue(const QByteArray &scriptFile,
                                                    const QList<QByteArray> &lines) {
    // The first line names the script file with the :U marker, and every following line ends in CR
    // LF; e.g. keyValue("a.php", {"x=1"}) gives "a.php:U\r\nx=1\r\n".
    QByteArray body = scriptFile + ":U\r\n";
    for (const QByteArray &line : lines)
        body += line + "\r\n";
    return text(body);
}

FakeWebServer::Reply FakeWebServer::Reply::multipart(const QByteArray &scriptFile,
                                                     const QList<MimePart> &parts) {
    // One fixed boundary separates every part, and the same boundary with a trailing "--" closes
    // the entity below.
    const QByteArray boundary = "----=_FakeWebServer_0123456789";
    QByteArray body = scriptFile + ":M\r\n";
    body += "MIME-Version: 1.0\r\n";
    body += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    body += "This is a multi-part message in MIME format.\r\n";
    for (const MimePart &part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Type: " + part.contentType + "\r\n";
        body += "Content-Disposition: attachment; filename=\"" + part.fileName + "\"\r\n";
        if (part.base64) {
            body += "Content-Transfer-Encoding: base64\r\n\r\n";
            const QByteArray encoded = part.content.toBase64();
            // Base64 text goes out in lines of at most 76 characters; e.g. 100 content bytes
            // encode to 136 characters, sent as a line of 76 and a line of 60.
            for (qsizetype i = 0; i < encoded.size(); i += 76)
                body += encoded.mid(i, 76) + "\r\n";
        } else {
            // Unencoded content follows the blank line that ends the part's headers, byte for
            // byte.
            body += "\r\n" + part.content + "\r\n";
        }
    }
    body += "--" + boundary + "--\r\n";
    return text(body);
}

FakeWebServer::Reply FakeWebServer::Reply::html(int status, const QByteArray &page) {
    Reply reply = text(page, status);
    reply.contentType = "text/html";
    return reply;
}

FakeWebServer::Reply FakeWebServer::Reply::dropped() {
    Reply reply;
    reply.ending = Ending::DropBeforeReply;
    return reply;
}

FakeWebServer::Reply FakeWebServer::Reply::silence() {
    Reply reply;
    reply.ending = Ending::Silence;
    return reply;
}

FakeWebServer::Reply FakeWebServer::Reply::delayed(int ms) const {
    Reply reply = *this;
    reply.delayMs = ms;
    return reply;
}

FakeWebServer::Reply FakeWebServer::Reply::cutAfter(qsizetype n) const {
    Reply reply = *this;
    reply.ending = Ending::DropAfterBytes;
    reply.bodyBytesBeforeDrop = n;
    return reply;
}

// ---------------------------------------------------------------------------------------------
// Server

FakeWebServer::FakeWebServer(QObject *parent)
    : QObject(parent)
    , server_(new HttpServer(
          [this](QTcpSocket *socket, const Request &request) {
              // The request is recorded before it is answered, so waitForRequests counts it even
              // when its reply is delayed, silent or dropped.
              requests_.append(request);
              answer(socket, request);
          },
          [this](QTcpSocket *socket, const QString &error) {
              // A request the server could not parse is never recorded; only its error text is
              // kept.
              failures_ << error;
              socket->abort();
          },
          this)) {}

FakeWebServer::~FakeWebServer() = default;

bool FakeWebServer::listen() {
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    return server_->listen(0);
}

void FakeWebServer::close() {
    server_->close();
}

quint16 FakeWebServer::port() const {
    return server_->port();
}

QString FakeWebServer::hostAndPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void FakeWebServer::enqueue(const QByteArray &path, const Reply &reply) {
    // Replies for one path are served first in, first out, and the map creates the path's queue on
    // first use.
    queued_[path].push_back(reply);
}

bool FakeWebServer::waitForRequests(int count, int timeoutMs) {
    // Runs the event loop until at least count requests have been recorded since the server was
    // made, and returns false on timeout.
    return QTest::qWaitFor([this, count] { return requests_.size() >= count; }, timeoutMs);
}

FakeWebServer::Reply FakeWebServer::replyFor(const Request &request) {
    auto queued = queued_.find(request.path);
    // A queue emptied by earlier requests falls through to the responder, just as a path that
    // never had one.
    if (queued != queued_.end() && !queued->second.empty()) {
        Reply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    if (responder_) return responder_(request);
    // An unscripted request is noted and answered with a 404 rather than left hanging.
    failures_ << QStringLiteral("no reply scripted for %1").arg(QString::fromLatin1(request.path));
    return Reply::text("not found", 404);
}

void FakeWebServer::answer(QTcpSocket *socket, const Request &request) {
    const Reply reply = replyFor(request);
    if (reply.delayMs <= 0) {
        send(socket, reply);
        return;
    }
    // The socket can be closed and deleted before the timer fires; the QPointer is then null and
    // nothing is sent.
    QPointer<QTcpSocket> guarded(socket);
    // The reply is captured by value because the local one is gone by the time the timer fires.
    QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
        if (guarded) send(guarded, reply);
    });
}

void FakeWebServer::send(QTcpSocket *socket, const Reply &reply) {
    switch (reply.ending) {
    case Reply::Ending::Silence:
        return;
    case Reply::Ending::DropBeforeReply:
        // Closes without writing a byte, so the client sees the connection end with no reply.
        socket->disconnectFromHost();
        return;
    case Reply::Ending::Complete:
    case Reply::Ending::DropAfterBytes:
        break;
    }
    // The head always declares the full body size, so a cut reply looks truncated; e.g. a 100-byte
    // body cut after 10 declares 100 and sends 10.
    const QByteArray head = HttpServer::responseHead(reply.status, reply.contentType, reply.body.size());
    const QByteArray body = reply.ending == Reply::Ending::DropAfterBytes
                                ? reply.body.left(reply.bodyBytesBeforeDrop)
                                : reply.body;
    socket->write(head + body);
    socket->disconnectFromHost(); // after the bytes are written
}
