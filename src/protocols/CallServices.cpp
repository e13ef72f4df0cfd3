#include "protocols/CallServices.h"

CallServices *CallServices::s_instance = nullptr;

CallServices *CallServices::sharedInstance() {
    return s_instance;
}

void CallServices::setSharedInstance(CallServices *services) {
    s_instance = services;
}

CallServices::~CallServices() {
    if (s_instance == this) s_instance = nullptr;
}

CallParticipantPtr CallServices::makeParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                                 quint16 basePort, const QString &localIPAddress,
                                                 bool isBehindFirewall, bool isHosting, bool usingConfNode) {
    return std::make_shared<CallParticipant>(userID, name, ipAddress, basePort, localIPAddress,
                                             isBehindFirewall, isHosting, usingConfNode);
}
