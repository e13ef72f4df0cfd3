#pragma once

#include "support/E2EMember.h"
#include "support/StandInProcess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>

// A pal on the service without a program of its own: logged in to the web host and the presence server,
// where it writes what its program would.
class BarePal {
public:
    bool logIn(const StandInProcess &standIn, const E2EMember &member);
    // A call invitation to the member, naming the caller as given, from a host on 127.0.0.1 at that base
    // port.
    void invite(qint32 userID, const QString &callerName, quint16 basePort = 6000);

private:
    void write(const QString &command, const QList<QPair<QString, QString>> &fields);

    QTcpSocket socket_;
    QByteArray received_;
    qint32 userID_ = 0;
};
