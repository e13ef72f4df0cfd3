#include "standin/WebScriptServer.h"

#include "standin/RequestLog.h"
#include "standin/ScriptTable.h"

#include <QHostAddress>
#include <QJsonObject>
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
    default:
        return "Status";
    }
}

QString peerOf(const QTcpSocket *socket) {
    bool isV4 = false;
    const quint32 v4 = socket->peerAddress().toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : socket->peerAddress().toString();
}
} // namespace

WebScriptServer::WebScriptServer(const ScriptTable &scripts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , scripts_(scripts)
    , log_(log)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &WebScriptServer::accept);
}

WebScriptServer::~WebScriptServer() = default;

bool WebScriptServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 WebScriptServer::port() const {
    return server_->serverPort();
}

QString WebScriptServer::errorString() const {
    return server_->errorString();
}

void WebScriptServer::accept() {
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

void WebScriptServer::readFrom(QTcpSocket *socket) {
    const auto it = input_.find(socket);
    if (it == input_.end()) return;
    QByteArray &buffer = it->second;
    const bool hadHead = buffer.contains("\r\n\r\n");
    buffer += socket->readAll();
    // A client that waits for leave to send its body gets it once, when the head is complete.
    if (!hadHead && HttpRequest::expectsContinue(buffer)) socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    HttpRequest request;
    QString error;
    switch (HttpRequest::read(buffer, request, error)) {
    case HttpRequest::ReadStatus::Incomplete:
        return;
    case HttpRequest::ReadStatus::Malformed:
        log_.write(QStringLiteral("web"), QStringLiteral("malformed"),
                   {{QStringLiteral("from"), peerOf(socket)}, {QStringLiteral("error"), error}});
        input_.erase(it);
        send(socket, 400, "text/plain", error.toUtf8());
        return;
    case HttpRequest::ReadStatus::Complete:
        input_.erase(it); // one request per connection
        answer(socket, request);
        return;
    }
}

void WebScriptServer::answer(QTcpSocket *socket, const HttpRequest &request) {
    QJsonObject entry{{QStringLiteral("from"), peerOf(socket)},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), QString::fromUtf8(request.path)}};
    const QByteArray folder(kScriptFolder);
    const bool isScript = request.path.startsWith(folder) && request.path.endsWith(".asp");
    const QString name =
        isScript ? QString::fromUtf8(request.path.mid(folder.size(), request.path.size() - folder.size() - 4))
                 : QString();
    const ScriptTable::Handler *handler = isScript ? scripts_.find(name) : nullptr;
    if (!handler) {
        entry.insert(QStringLiteral("status"), 404);
        log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
        send(socket, 404, "text/plain", "no such script on the stand-in service\n");
        return;
    }
    if (request.method != "POST") {
        entry.insert(QStringLiteral("status"), 405);
        log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
        send(socket, 405, "text/plain", "scripts take POST\n");
        return;
    }
    ScriptRequest call;
    call.script = scripts_.canonicalName(name);
    call.peerAddress = peerOf(socket);
    for (const auto &[key, value] : request.formFields())
        call.fields.append({QString::fromUtf8(key), QString::fromUtf8(value)});
    if (const auto parts = request.multipartParts()) {
        for (const HttpRequest::FormPart &part : *parts) {
            if (part.fileName)
                call.files.append({QString::fromUtf8(part.name), part.data});
            else
                call.fields.append({QString::fromUtf8(part.name), QString::fromUtf8(part.data)});
        }
    }
    const ScriptReply reply = (*handler)(call);
    entry.insert(QStringLiteral("script"), call.script);
    entry.insert(QStringLiteral("fields"), RequestLog::fields(call.fields));
    if (!call.files.isEmpty()) {
        QJsonObject files;
        for (const auto &[fileName, bytes] : call.files)
            files.insert(fileName, bytes.size());
        entry.insert(QStringLiteral("fileBytes"), files);
    }
    entry.insert(QStringLiteral("returnCode"), reply.returnCode());
    log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
    send(socket, 200, "text/plain", reply.body(call.script));
}

void WebScriptServer::send(QTcpSocket *socket, int status, const QByteArray &contentType,
                           const QByteArray &body) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost(); // after the bytes are written
}
