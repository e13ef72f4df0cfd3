#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A web-service script call as its handler sees it: the script name, the decoded text fields in order, the
// file parts of a multipart body and the caller's address.
struct ScriptRequest {
    QString script;
    QList<QPair<QString, QString>> fields;
    QList<QPair<QString, QByteArray>> files;
    QString peerAddress;

    // The last value of the field, or an empty text.
    QString value(const QString &name) const {
        for (auto it = fields.crbegin(); it != fields.crend(); ++it)
            if (it->first == name) return it->second;
        return {};
    }
    qint32 number(const QString &name) const { return value(name).toInt(); }
};
