#pragma once

#include <QString>

// The call-invitation payloads relayed through the presence server: ";"-separated fields, the kind
// first. Display names lose their ";" so the fields stay aligned.
namespace relaypayloads {

QString invitation(qint32 ownUserID, const QString &ownDisplayName, const QString &ownAddress,
                   quint16 basePort, quint16 voicePort);
QString hostedInvitation(qint32 ownUserID, const QString &ownDisplayName, const QString &nodeAddress,
                         qint64 nodePort);
QString answer(bool accepted, qint32 ownUserID);
QString protocolAnswer(qint32 ownUserID, const QString &ownAddress);

} // namespace relaypayloads
