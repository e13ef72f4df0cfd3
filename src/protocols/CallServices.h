#pragma once

#include "foundation/ServiceSlot.h"
#include "protocols/CallParticipant.h"

#include <QList>
#include <QString>

// What the presence client needs of the call session. The call session registers itself with
// setSharedInstance; without one, sharedInstance() is null and callers skip the call.
class CallServices : public ServiceSlot<CallServices> {
public:
    virtual ~CallServices() = default;

    // The participant for an invitation; the call may answer a richer record of its own.
    virtual CallParticipantPtr makeParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                               quint16 basePort, const QString &localIPAddress,
                                               bool isBehindFirewall, bool isHosting, bool usingConfNode);

    virtual QList<CallParticipantPtr> participants() const = 0;
    virtual bool canAddParticipant(const CallParticipantPtr &participant) const = 0;
    virtual bool addParticipant(const CallParticipantPtr &participant) = 0;
    virtual void setupHostVoicePort(quint16 voicePort, const CallParticipantPtr &participant) = 0;
    virtual void removeParticipantByUserID(qint64 userID) = 0;
    virtual void processAdminMessage(const QString &text, int type) = 0;
    // A peer data link to host:basePort+1 that keeps itself alive until it settles.
    virtual void openDataLink(const QString &host, quint16 basePort) = 0;
    // A relay node link to host:port that keeps itself alive until it has connected or failed.
    virtual void openConferenceNodeLink(const QString &host, quint16 port) = 0;
};
