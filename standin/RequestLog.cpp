/*
 * Writes each event as one compact JSON line to standard output, or to a file chosen with
 * openFile, unbuffered and flushed at once.
 */
#include "standin/RequestLog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <cstdio>

RequestLog::RequestLog() {
    file_.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool RequestLog::openFile(const QString &path) {
    file_.close();
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void RequestLog::write(const QString &server, const QString &event, QJsonObject details) {
    // time, server and event are added last, so a detail with one of these names is replaced.
    details.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    details.insert(QStringLiteral("server"), server);
    details.insert(QStringLiteral("event"), event);
    file_.write(QJsonDocument(details).toJson(QJsonDocument::Compact) + '\n');
    file_.flush();
}

// A case-insensitive substring test: "uidSessionID" and "strPassword" both count as secret.
bool RequestLog::isSecret(const QString &fieldName) {
    static const QStringList secretParts = {QStringLiteral("password"), QStringLiteral("sessionid"),
                                            QStringLiteral("token")};
    const QString name = fieldName.toLower();
    return std::any_of(secretParts.begin(), secretParts.end(),
                       [&name](const QString &part) { return name.contains(part); });
}

QJsonObject RequestLog::fields(const QList<QPair<QString, QString>> &pairs) {
    QJsonObject object;
    for (const auto &[name, value] : pairs)
        object.insert(name, isSecret(name) ? QStringLiteral("***") : value);
    return object;
}
