/*
 * Builds the call payloads relayed through the presence server as ';'-joined fields, the kind's
 * three letters first; field() turns each ';' of a name or address into ':' so a value cannot add
 * a field.
 */
#include "protocols/RelayPayloads.h"

#include <QStringList>

namespace relaypayloads {
namespace {
QString field(QString text) {
    return text.replace(QLatin1Char(';'), QLatin1Char(':'));
}
QString join(const QStringList &fields) {
    return fields.join(QLatin1Char(';'));
}
} // namespace

QString invitation(qint32 ownUserID, const QString &ownDisplayName, const QString &ownAddress,
                   quint16 basePort, quint16 voicePort) {
    return join({QStringLiteral("VCI"), QString::number(ownUserID), field(ownDisplayName), field(ownAddress),
                 QString::number(basePort), QString::number(voicePort)});
}

QString hostedInvitation(qint32 ownUserID, const QString &ownDisplayName, const QString &nodeAddress,
                         qint64 nodePort) {
    return join({QStringLiteral("VCS"), QString::number(ownUserID), field(ownDisplayName), field(nodeAddress),
                 QString::number(nodePort)});
}

// The third field is always empty: user 42 accepting gives "RIN;YES;;42".
QString answer(bool accepted, qint32 ownUserID) {
    return join({QStringLiteral("RIN"), accepted ? QStringLiteral("YES") : QStringLiteral("NO"), QString(),
                 QString::number(ownUserID)});
}

QString protocolAnswer(qint32 ownUserID, const QString &ownAddress) {
    // The third field is the constant "1".
    return join({QStringLiteral("VCP"), QString::number(ownUserID), QStringLiteral("1"), field(ownAddress)});
}

} // namespace relaypayloads
