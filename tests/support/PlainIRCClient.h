#pragma once

#include "support/EventWait.h"
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpSocket>
#include <functional>

// A chat member on a plain socket: logs in to an IRC server on 127.0.0.1, answers PING, records every
// line it receives.
class PlainIRCClient : public QObject {
public:
    bool logIn(quint16 port, const QByteArray &password, const QByteArray &nick);
    // Logs in as the member with the server token of a chat access reply (the web host's fields), publishes
    // the member's display name and joins the room with the reply's room token.
    bool enter(quint16 port, const QMap<QString, QString> &access, qint32 userID, const QString &displayName,
               const QString &room);
    void send(const QByteArray &line);
    bool waitFor(const std::function<bool(const QByteArray &)> &match, int timeoutMs = kEventWaitMs);
    bool waitForSuffix(const QByteArray &suffix);

    QList<QByteArray> lines;

private:
    void read();

    QTcpSocket socket_;
    QByteArray input_;
};
