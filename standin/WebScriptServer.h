#pragma once

#include "standin/FloodedReply.h"
#include "standin/HttpRequest.h"
#include "standin/HttpServer.h"
#include "standin/ScriptRequest.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>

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
    // The next request to the script is logged ("held": true) and neither run nor answered: its
    // connection stays open until the client goes, as when a client ends while waiting for a reply, or
    // until releaseReply. Answers the reason when there is no such script.
    std::optional<QString> holdReply(const QJsonObject &command);
    // Runs and answers the requests to the script held so far, as a slow service answers at last.
    // Answers the reason when none is held.
    std::optional<QString> releaseReply(const QJsonObject &command);
    // The next request to the script is run as usual and answered with a flooded reply:
    // {"cmd": "floodReply", "script": "authenticateUser", "form": "keyValue" or "multipart", "bytes": n}.
    // Answers the reason when there is no such script, form or size.
    std::optional<QString> floodReply(const QJsonObject &command);
    quint16 port() const { return http_.port(); }
    QString errorString() const { return http_.errorString(); }

private:
    struct HeldRequest {
        QPointer<QTcpSocket> socket;
        ScriptRequest call;
        QJsonObject entry;
    };

    void answer(QTcpSocket *socket, const HttpRequest &request);
    // Runs the call's script, logs the request with its return code and answers it.
    void run(QTcpSocket *socket, const ScriptRequest &call, QJsonObject entry);
    void refuse(QTcpSocket *socket, const QString &error);

    const ScriptTable &scripts_;
    RequestLog &log_;
    QSet<QString> held_; // canonical script names
    QList<HeldRequest> waiting_;
    struct Flood {
        floodedreply::Form form;
        qsizetype bytes;
    };
    QHash<QString, Flood> floods_; // by canonical script name
    HttpServer http_;
};
