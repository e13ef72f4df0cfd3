#pragma once

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The stand-in's log: one JSON object per line, each with the time, the server and the event, written to
// standard output or to a file. Secrets (passwords and their digests, session IDs, tokens) are written as
// "***".
class RequestLog {
public:
    RequestLog(); // standard output
    // Appends to the file; false when it cannot be opened.
    bool openFile(const QString &path);
    QString errorString() const { return file_.errorString(); }

    void write(const QString &server, const QString &event, QJsonObject details = {});
    // The fields of a request as a JSON object, secrets hidden; a repeated field keeps its last value.
    static QJsonObject fields(const QList<QPair<QString, QString>> &pairs);
    static bool isSecret(const QString &fieldName);

private:
    QFile file_;
};
