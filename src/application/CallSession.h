#pragma once

#include "foundation/ServiceSlot.h"
#include "videochat/VideoChatParticipant.h"

#include <QList>

class QWidget;

// The call session and its links as the application delegate and the session facade need them.
// Filled by the video-chat subsystem; main thread only.
class CallSession : public ServiceSlot<CallSession> {
public:
    virtual ~CallSession() = default;

    // The call session itself: made once at launch, before the peer data server that hands it its
    // links, and released at shutdown after the call has ended and the windows have gone.
    virtual void createCallSession() = 0;
    virtual void disposeCallSession() = 0;

    // The remote participants of the current call, in slot order.
    virtual QList<VideoChatParticipantPtr> participants() const = 0;
    // The call has participants and this member hosts it.
    virtual bool isHosting() const = 0;
    virtual bool isUserAlreadyInVideoChat(qint64 userID) const = 0;
    // A participant has this address (any letter case) together with this base port.
    virtual bool isIPAddressAlreadyInUse(const QString &ipAddress, quint16 basePort) const = 0;
    // Whether addParticipant would admit it; changes nothing.
    virtual bool canAddParticipant(const VideoChatParticipantPtr &participant) const = 0;
    virtual bool addParticipant(const VideoChatParticipantPtr &participant) = 0;
    // Opens the participant's voice channel; answers its voice port.
    virtual quint16 setupNonHostVoiceForParticipant(const VideoChatParticipantPtr &participant) = 0;
    // Obtains a relay node for the participant from the conference manager and invites from there.
    virtual void startConferenceManager(const VideoChatParticipantPtr &participant) = 0;
    virtual void endCall() = 0;
    // The window that shows the call pane (parent of the refuse-list warning); may be null.
    virtual QWidget *window() const = 0;

    // The peer data server on the base port plus one: a new one replaces any earlier one.
    virtual void startPeerDataServer() = 0;
    // Moves the peer data server to this base port plus one; false, and the server left where it was,
    // when that port cannot be listened on.
    virtual bool movePeerDataServer(quint16 basePort) = 0;
    virtual void disposePeerDataServer() = 0;
    // The incoming-call prompt.
    virtual void disposeCallPrompt() = 0;
};
