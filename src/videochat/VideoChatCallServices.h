#pragma once

#include "protocols/CallServices.h"
#include "videochat/VideoChatParticipant.h"

class VideoChatController;

// The call session as the presence client sees it. Made, registered and unregistered by its
// VideoChatController. Participants it did not make itself (plain CallParticipants) are refused:
// the call needs their link, voice channel and decoder.
class VideoChatCallServices final : public CallServices {
public:
    explicit VideoChatCallServices(VideoChatController &call);

    CallParticipantPtr makeParticipant(qint32 userID, const QString &name, const QString &ipAddress,
                                       quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                       bool isHosting, bool usingConfNode) override;
    QList<CallParticipantPtr> participants() const override;
    bool canAddParticipant(const CallParticipantPtr &participant) const override;
    bool addParticipant(const CallParticipantPtr &participant) override;
    void setupHostVoicePort(quint16 voicePort, const CallParticipantPtr &participant) override;
    void removeParticipantByUserID(qint64 userID) override;
    void processAdminMessage(const QString &text, int type) override;
    void openDataLink(const QString &host, quint16 basePort) override;
    void openConferenceNodeLink(const QString &host, quint16 port) override;

private:
    static VideoChatParticipantPtr callParticipant(const CallParticipantPtr &participant);

    VideoChatController &call_;
};
