#pragma once

#include "support/EventWait.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <functional>

// A chat member on a plain socket: logs in to an IRC server on 127.0.0.1, answers PING, records every
// line it receives.
class PlainIRCClient : public QObject {
public:
    bool logIn(quint16 port, const QByteArray &password, const QByteArray &nick);
    void send(const QByteArray &line);
    bool waitFor(const std::function<bool(const QByteArray &)> &match, int timeoutMs = kEventWaitMs);
    bool waitForSuffix(const QByteArray &suffix);

    QList<QByteArray> lines;

private:
    void read();

    QTcpSocket socket_;
    QByteArray input_;
};
