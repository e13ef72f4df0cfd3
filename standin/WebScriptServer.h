#pragma once

#include "standin/HttpRequest.h"
#include "standin/HttpServer.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class RequestLog;
class ScriptTable;

// The service's web host: answers POSTs to "/videochat9/<script>.asp" from the script table, on
// 127.0.0.1 only. Every request is logged; a script the table lacks, another path or a malformed request
// gets an HTTP error. Each reply closes its connection.
class WebScriptServer : public QObject {
    Q_OBJECT
public:
    static constexpr char kScriptFolder[] = "/videochat9/";

    WebScriptServer(const ScriptTable &scripts, RequestLog &log, QObject *parent = nullptr);

    bool listen(quint16 port) { return http_.listen(port); } // 0: a free port
    quint16 port() const { return http_.port(); }
    QString errorString() const { return http_.errorString(); }

private:
    void answer(QTcpSocket *socket, const HttpRequest &request);
    void refuse(QTcpSocket *socket, const QString &error);

    const ScriptTable &scripts_;
    RequestLog &log_;
    HttpServer http_;
};
