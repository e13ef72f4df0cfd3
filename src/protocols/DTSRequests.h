#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The messages the presence client sends, each complete with its "<ET>". Values that can carry
// arbitrary text are form-encoded so that no field can break the framing.
namespace dtsrequests {

struct LoginFields {
    qint32 userID = 0;
    quint16 basePort = 0;
    int onlineStateCode = 0;
    QString fingerprint;
    QString sessionID;
    QString localIPAddress;
};

QByteArray login(const LoginFields &fields);
QByteArray checkUser(qint32 userID);
// Empty when there is nobody to ask about.
QByteArray checkUsers(const QList<qint32> &userIDs);
QByteArray gmt();
QByteArray stateChange(int onlineStateCode, const QString &localIPAddress);
QByteArray serverDataRelay(qint32 targetUserID, const QString &payload);
QByteArray heartbeat();

} // namespace dtsrequests
