/*
 * Turns ConnectionServer into an HTTP server that takes one request per connection. readFrom
 * gathers bytes in the buffer the connection server keeps for each socket and answers a
 * 100-continue expectation once. After stopping reads on that socket, it hands the parsed request
 * or the parse error to the handlers given at construction. The static helpers build and send
 * replies that close the connection.
 */
#include "standin/HttpServer.h"

#include "standin/ConnectionServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {
QByteArray statusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Codes not listed here still get a reason phrase, the generic "Status".
        return "Status";
    }
}
} // namespace

HttpServer::HttpServer(RequestHandler onRequest, ErrorHandler onMalformed, QObject *parent)
    : QObject(parent)
    , onRequest_(std::move(onRequest))
    , onMalformed_(std::move(onMalformed))
    , connections_(new ConnectionServer(
          [this](QTcpSocket *socket, QByteArray &buffer) { readFrom(socket, buffer); }, this)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port) {
    return connections_->listen(port);
}

void HttpServer::close() {
    connections_->close();
}

quint16 HttpServer::port() const {
    return connections_->port();
}

QString HttpServer::errorString() const {
    return connections_->errorString();
}

QByteArray HttpServer::responseHead(int status, const QByteArray &contentType, qsizetype contentLength) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

void HttpServer::respond(QTcpSocket *socket, int status, const QByteArray &contentType,
                         const QByteArray &body) {
    socket->write(responseHead(status, contentType, body.size()) + body);
    socket->disconnectFromHost(); // after the bytes are written
}

QString HttpServer::peerAddress(const QTcpSocket *socket) {
    bool isV4 = false;
    const quint32 v4 = socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : socket->peerAddress().toString();
}

void HttpServer::readFrom(QTcpSocket *socket, QByteArray &buffer) {
    // This records whether the head had arrived before this read, so "100 Continue" goes out only
    // on the read that completes the head and not again for each piece of the body.
    const bool hadHead = buffer.contains("\r\n\r\n");
    buffer += socket->readAll();
    if (!hadHead && HttpRequest::expectsContinue(buffer)) socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    HttpRequest request;
    QString error;
    switch (HttpRequest::read(buffer, request, error)) {
    case HttpRequest::ReadStatus::Incomplete:
        return;
    case HttpRequest::ReadStatus::Malformed:
        // Reading stops on both outcomes before the handler is called, and the handler then
        // answers on the socket.
        connections_->stopReading(socket);
        onMalformed_(socket, error);
        return;
    case HttpRequest::ReadStatus::Complete:
        connections_->stopReading(socket); // one request a connection
        onRequest_(socket, request);
        return;
    }
}
