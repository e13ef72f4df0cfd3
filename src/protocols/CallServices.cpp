/*
 * Default participant factory: builds a plain CallParticipant from the invitation's fields, passed
 * on in the same order, for a call session that keeps no richer record of its own.
 */
#include "protocols/CallServices.h"

CallParticipantPtr CallServices::makeParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                                 quint16 basePort, const QString &localIPAddress,
                                                 bool isBehindFirewall, bool isHosting, bool usingConfNode) {
    return std::make_shared<CallParticipant>(userID, name, ipAddress, basePort, localIPAddress,
                                             isBehindFirewall, isHosting, usingConfNode);
}
