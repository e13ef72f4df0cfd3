/*
 * Defines the constructor, which stores all eight arguments unchanged; the voice port starts at 0
 * and the relay link empty.
 */
#include "protocols/CallParticipant.h"

CallParticipant::CallParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                 quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                 bool isHosting, bool usingConfNode)
    : userID_(userID)
    , name_(name)
    , ipAddress_(ipAddress)
    , basePort_(basePort)
    , localIPAddress_(localIPAddress)
    , isBehindFirewall_(isBehindFirewall)
    , isHosting_(isHosting)
    , usingConfNode_(usingConfNode) {}
