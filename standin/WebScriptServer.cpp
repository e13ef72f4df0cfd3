/*
 * Serves script calls over HTTP. answer() checks the path and method, decodes the form or
 * multipart body into a ScriptRequest, and then either runs the handler through run() or parks the
 * call. holdReply() arms a one-time hold on a script's next request, which then waits until
 * releaseReply() runs every waiting call to that script. floodReply() arms a one-time replacement
 * of a script's next reply body with a generated body of a given size. Names in held_ and floods_
 * are stored canonical, so a path or command in any letter case matches them.
 */
#include "standin/WebScriptServer.h"

#include "standin/RequestLog.h"
#include "standin/ScriptTable.h"

#include <QJsonObject>
#include <QTcpSocket>

// Parsed requests go to answer() and malformed ones to refuse().
WebScriptServer::WebScriptServer(const ScriptTable &scripts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , scripts_(scripts)
    , log_(log)
    , http_([this](QTcpSocket *socket, const HttpRequest &request) { answer(socket, request); },
            [this](QTcpSocket *socket, const QString &error) { refuse(socket, error); }) {}

std::optional<QString> WebScriptServer::holdReply(const QJsonObject &command) {
    const QString script = command.value(QLatin1String("script")).toString();
    if (!scripts_.find(script)) return QStringLiteral("holdReply needs a script of the web host");
    // Only the next request to the script is held, because answer() removes the name when it parks
    // that call.
    held_.insert(scripts_.canonicalName(script));
    return std::nullopt;
}

std::optional<QString> WebScriptServer::releaseReply(const QJsonObject &command) {
    // A name the table lacks is used as given, so it matches no waiting call and gets the refusal
    // below.
    const QString script = scripts_.canonicalName(command.value(QLatin1String("script")).toString());
    QList<HeldRequest> released;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->call.script == script) {
            released.append(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    if (released.isEmpty()) return QStringLiteral("no request to %1 is held").arg(script);
    for (HeldRequest &request : released)
        if (request.socket) run(request.socket, request.call, std::move(request.entry));
    return std::nullopt;
}

std::optional<QString> WebScriptServer::floodReply(const QJsonObject &command) {
    const QString script = command.value(QLatin1String("script")).toString();
    if (!scripts_.find(script)) return QStringLiteral("floodReply needs a script of the web host");
    const QString form = command.value(QLatin1String("form")).toString();
    if (form != QLatin1String("keyValue") && form != QLatin1String("multipart"))
        return QStringLiteral("floodReply needs the form keyValue or multipart");
    // A missing or non-numeric value becomes -1, which the range check refuses like any size below
    // 1024.
    const qint64 bytes = command.value(QLatin1String("bytes")).toInteger(-1);
    if (bytes < 1024 || bytes > floodedreply::kMostBytes)
        return QStringLiteral("floodReply needs from 1 KiB to %1 bytes").arg(floodedreply::kMostBytes);
    floods_.insert(
        scripts_.canonicalName(script),
        {form == QLatin1String("multipart") ? floodedreply::Form::Multipart : floodedreply::Form::KeyValue,
         qsizetype(bytes)});
    return std::nullopt;
}

void WebScriptServer::refuse(QTcpSocket *socket, const QString &error) {
    log_.write(QStringLiteral("web"), QStringLiteral("malformed"),
               {{QStringLiteral("from"), HttpServer::peerAddress(socket)}, {QStringLiteral("error"), error}});
    HttpServer::respond(socket, 400, "text/plain", error.toUtf8());
}

void WebScriptServer::answer(QTcpSocket *socket, const HttpRequest &request) {
    QJsonObject entry{{QStringLiteral("from"), HttpServer::peerAddress(socket)},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), QString::fromUtf8(request.path)}};
    const QByteArray folder(kScriptFolder);
    // The name is the path between the folder and ".asp"; the 4 subtracted is the length of that
    // suffix.
    const bool isScript = request.path.startsWith(folder) && request.path.endsWith(".asp");
    const QString name =
        isScript ? QString::fromUtf8(request.path.mid(folder.size(), request.path.size() - folder.size() - 4))
                 : QString();
    const ScriptTable::Handler *handler = isScript ? scripts_.find(name) : nullptr;
    // An unknown path gets 404 before the method is checked, so only known scripts can answer 405.
    if (!handler) {
        entry.insert(QStringLiteral("status"), 404);
        log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
        HttpServer::respond(socket, 404, "text/plain", "no such script on the stand-in service\n");
        return;
    }
    if (request.method != "POST") {
        entry.insert(QStringLiteral("status"), 405);
        log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
        HttpServer::respond(socket, 405, "text/plain", "scripts take POST\n");
        return;
    }
    ScriptRequest call;
    call.script = scripts_.canonicalName(name);
    call.peerAddress = HttpServer::peerAddress(socket);
    // A multipart body is read as its parts only: read as a form, its raw text (passwords and all) would
    // become field names in the log.
    const auto parts = request.multipartParts();
    if (!parts)
        for (const auto &[key, value] : request.formFields())
            call.fields.append({QString::fromUtf8(key), QString::fromUtf8(value)});
    if (parts) {
        for (const HttpRequest::FormPart &part : *parts) {
            if (part.fileName)
                call.files.append({QString::fromUtf8(part.name), part.data});
            else
                call.fields.append({QString::fromUtf8(part.name), QString::fromUtf8(part.data)});
        }
    }
    // The entry logged now carries the fields. The copy kept in waiting_ has none yet, because
    // run() adds them when the call finally runs.
    if (held_.remove(call.script)) {
        QJsonObject held = entry;
        held.insert(QStringLiteral("script"), call.script);
        held.insert(QStringLiteral("fields"), RequestLog::fields(call.fields));
        held.insert(QStringLiteral("held"), true);
        log_.write(QStringLiteral("web"), QStringLiteral("request"), held);
        // Requests whose client went while held are never answered: only the live ones wait.
        waiting_.removeIf([](const HeldRequest &waiting) { return !waiting.socket; });
        waiting_.append({socket, call, entry});
        return;
    }
    run(socket, call, std::move(entry));
}

// The handler runs even when the reply is flooded, so its side effects still happen and its real
// return code is logged.
void WebScriptServer::run(QTcpSocket *socket, const ScriptRequest &call, QJsonObject entry) {
    const ScriptTable::Handler *handler = scripts_.find(call.script);
    if (!handler) return;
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
    const auto flood = floods_.constFind(call.script);
    if (flood == floods_.constEnd()) {
        log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
        HttpServer::respond(socket, 200, "text/plain", reply.body(call.script));
        return;
    }
    // The flood is used once and then erased, so the next call to the script is answered normally.
    const QByteArray body = floodedreply::body(call.script, flood->form, flood->bytes);
    floods_.erase(flood);
    entry.insert(QStringLiteral("flooded"), body.size());
    log_.write(QStringLiteral("web"), QStringLiteral("request"), entry);
    HttpServer::respond(socket, 200, "text/plain", body);
}
