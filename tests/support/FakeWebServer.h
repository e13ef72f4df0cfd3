#pragma once

#include "standin/HttpRequest.h"
#include "standin/HttpServer.h"
#include "support/EventWait.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 standing in for the service's web host. It records every
// request and answers each from a script: replies queued for the request's path, in order; then
// the responder, when one is set. A request nothing answers gets a 404 and is noted in failures().
// Every reply closes its connection. Replies can be slow, cut short, dropped, or never come.
class FakeWebServer : public QObject {
    Q_OBJECT
public:
    // Requests as a server reads them, independently of the client's writer.
    using FormPart = HttpRequest::FormPart;
    using Request = HttpRequest;

    // One part of a multipart reply.
    struct MimePart {
        QByteArray fileName;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray content;
        bool base64 = false; // sent with Content-Transfer-Encoding: base64
    };

    struct Reply {
        enum class Ending { Complete, DropBeforeReply, DropAfterBytes, Silence };
        int status = 200;
        QByteArray contentType = "text/plain";
        QByteArray body;
        int delayMs = 0;
        Ending ending = Ending::Complete;
        qsizetype bodyBytesBeforeDrop = 0; // DropAfterBytes: the declared length stays the full body's

        // The body as it stands.
        static Reply text(const QByteArray &body, int status = 200);
        // "<scriptFile>:U", then each line, every line ended by CR LF.
        static Reply keyValue(const QByteArray &scriptFile, const QList<QByteArray> &lines);
        // "<scriptFile>:M" and CR LF, then a MIME entity whose content is multipart/mixed.
        static Reply multipart(const QByteArray &scriptFile, const QList<MimePart> &parts);
        static Reply html(int status, const QByteArray &page);
        // The connection closes without a byte of reply.
        static Reply dropped();
        // Never answers; the connection stays open until the server goes.
        static Reply silence();
        // The same reply, sent after a pause.
        Reply delayed(int ms) const;
        // The same reply with its full length declared, cut after n bytes of body.
        Reply cutAfter(qsizetype n) const;
    };
    using Responder = std::function<Reply(const Request &)>;

    explicit FakeWebServer(QObject *parent = nullptr);
    ~FakeWebServer() override;

    bool listen();
    // Stops accepting connections; the port then refuses them.
    void close();
    quint16 port() const;
    // "127.0.0.1:<port>", the form a web-host setting takes.
    QString hostAndPort() const;

    void enqueue(const QByteArray &path, const Reply &reply);
    void setResponder(Responder responder) { responder_ = std::move(responder); }

    const QList<Request> &requests() const { return requests_; }
    bool waitForRequests(int count, int timeoutMs = kEventWaitMs);
    const QStringList &failures() const { return failures_; }

private:
    void answer(QTcpSocket *socket, const Request &request);
    void send(QTcpSocket *socket, const Reply &reply);
    Reply replyFor(const Request &request);

    HttpServer *server_ = nullptr;
    std::map<QByteArray, std::deque<Reply>> queued_;
    Responder responder_;
    QList<Request> requests_;
    QStringList failures_;
};
