#pragma once

#include "standin/HttpRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class ConnectionServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1: reads one whole request a connection and hands it to its handler,
// which answers on the socket; a request that cannot be read goes to the error handler instead. A
// client that asks for "100 Continue" gets it once the head is in. Shared by the stand-in's web host and
// the scripted fake web server of the tests.
class HttpServer : public QObject {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(QTcpSocket *, const HttpRequest &)>;
    using ErrorHandler = std::function<void(QTcpSocket *, const QString &)>;

    HttpServer(RequestHandler onRequest, ErrorHandler onMalformed, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(quint16 port); // 0: a free port
    // Stops taking connections; the port then refuses them.
    void close();
    quint16 port() const;
    QString errorString() const;

    // The status line and the headers of a reply that closes its connection, blank line included.
    static QByteArray responseHead(int status, const QByteArray &contentType, qsizetype contentLength);
    // A whole reply; the connection closes once it is out.
    static void respond(QTcpSocket *socket, int status, const QByteArray &contentType,
                        const QByteArray &body);
    // The dotted IPv4 form where the address has one.
    static QString peerAddress(const QTcpSocket *socket);

private:
    void readFrom(QTcpSocket *socket, QByteArray &buffer);

    RequestHandler onRequest_;
    ErrorHandler onMalformed_;
    ConnectionServer *connections_;
};
