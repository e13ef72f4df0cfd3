#include "standin/HttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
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
        return "Status";
    }
}
} // namespace

HttpServer::HttpServer(RequestHandler onRequest, ErrorHandler onMalformed, QObject *parent)
    : QObject(parent)
    , onRequest_(std::move(onRequest))
    , onMalformed_(std::move(onMalformed))
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

void HttpServer::close() {
    server_->close();
}

quint16 HttpServer::port() const {
    return server_->serverPort();
}

QString HttpServer::errorString() const {
    return server_->errorString();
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

void HttpServer::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        input_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            input_.erase(socket);
            socket->deleteLater();
        });
    }
}

void HttpServer::readFrom(QTcpSocket *socket) {
    const auto it = input_.find(socket);
    if (it == input_.end()) return;
    QByteArray &buffer = it->second;
    const bool hadHead = buffer.contains("\r\n\r\n");
    buffer += socket->readAll();
    if (!hadHead && HttpRequest::expectsContinue(buffer)) socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    HttpRequest request;
    QString error;
    switch (HttpRequest::read(buffer, request, error)) {
    case HttpRequest::ReadStatus::Incomplete:
        return;
    case HttpRequest::ReadStatus::Malformed:
        input_.erase(it);
        onMalformed_(socket, error);
        return;
    case HttpRequest::ReadStatus::Complete:
        input_.erase(it); // one request a connection
        onRequest_(socket, request);
        return;
    }
}
