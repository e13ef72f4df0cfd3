#pragma once

#include "standin/HttpRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>

class QTcpServer;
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
    ~WebScriptServer() override;

    bool listen(quint16 port); // 0: a free port
    quint16 port() const;
    QString errorString() const;

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const HttpRequest &request);
    void send(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body);

    const ScriptTable &scripts_;
    RequestLog &log_;
    QTcpServer *server_ = nullptr;
    std::map<QTcpSocket *, QByteArray> input_;
};
