/*
 * Builds each outgoing presence message as bytes: the command word, then "\r\n"-separated
 * "key:value" lines, then "<ET>". Numbers go as decimal text, and free text goes through urlEncode
 * and then UTF-8.
 */
#include "protocols/DTSRequests.h"

#include "foundation/URLEncoding.h"

namespace dtsrequests {
namespace {
QByteArray encoded(const QString &value) {
    return urlencoding::urlEncode(value).toUtf8();
}
QByteArray number(qint64 value) {
    return QByteArray::number(value);
}
} // namespace

// The protocol version field is always sent as 2.
QByteArray login(const LoginFields &f) {
    // The fingerprint goes as is: it is twelve hexadecimal digits of our own making.
    return "LGN\r\nlngAccountID:" + number(f.userID) + "\r\nlngBasePort:" + number(f.basePort) +
           "\r\nintOnlineStatus:" + number(f.onlineStateCode) +
           "\r\nstrFingerprint:" + f.fingerprint.toUtf8() + "\r\nstrSessionID:" + encoded(f.sessionID) +
           "\r\nintProtocolVer:2\r\nstrLocalIP:" + encoded(f.localIPAddress) + "<ET>";
}

// The line break before "<ET>" leaves an empty last line, which DTSMessage::parse skips because it
// holds no colon.
QByteArray checkUser(qint32 userID) {
    return "COS\r\nlngAccountID:" + number(userID) + "\r\n<ET>";
}

// Fields are numbered from 1 after the count: IDs 7 and 9 give
// "CHK\r\nintCount:2\r\nlID1:7\r\nlID2:9<ET>".
QByteArray checkUsers(const QList<qint32> &userIDs) {
    if (userIDs.isEmpty()) return {};
    QByteArray message = "CHK\r\nintCount:" + number(userIDs.size());
    for (qsizetype i = 0; i < userIDs.size(); ++i)
        message += "\r\nlID" + number(i + 1) + ':' + number(userIDs[i]);
    return message + "<ET>";
}

QByteArray gmt() {
    return "GMT<ET>";
}

QByteArray stateChange(int onlineStateCode, const QString &localIPAddress) {
    return "CNG\r\nintOnlineState:" + number(onlineStateCode) + "\r\nstrLocalIP:" + encoded(localIPAddress) +
           "<ET>";
}

QByteArray serverDataRelay(qint32 targetUserID, const QString &payload) {
    return "SRD\r\nlngAccountID:" + number(targetUserID) + "\r\nstrData:" + encoded(payload) + "<ET>";
}

QByteArray heartbeat() {
    return "HBT<ET>";
}

} // namespace dtsrequests
