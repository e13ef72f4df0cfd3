#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The web host's scripts called as a client does, without the client.
namespace webscripts {
// Posts a script's form to the web host ("host:port"); the reply's fields, decoded, or none when no reply
// came within 10 s.
QMap<QString, QString> call(const QString &webHost, const QString &script,
                            const QList<QPair<QString, QString>> &fields);
// The form of "authenticateUser" for a login name and its password (sent as its SHA-1 digest).
QList<QPair<QString, QString>> loginFields(const QString &login, const QString &password);
// A member logged in on the web host: the fields its program sends with each script (its user ID and the
// session's).
QList<QPair<QString, QString>> sessionOf(const QString &webHost, const QString &login,
                                         const QString &password, qint32 userID);
// Whether the script, called in that session with the fields, answered that it did it.
bool succeeds(const QString &webHost, const QList<QPair<QString, QString>> &session, const QString &script,
              const QList<QPair<QString, QString>> &fields);
} // namespace webscripts
