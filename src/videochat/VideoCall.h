#pragma once

#include "videochat/VideoChatParticipant.h"

#include <QList>
#include <QString>

class NodeVideoLink;
class VideoLink;

// What the frame pipeline asks of the call session. Main thread only.
class VideoCall {
public:
    virtual ~VideoCall() = default;
    // The remote participants in slot order.
    virtual QList<VideoChatParticipantPtr> participants() const = 0;
    virtual bool isHosting() const = 0;
    virtual bool isHighQuality() const = 0;
    virtual void setIsHighQuality(bool highQuality) = 0;
    // The participant's links; none when it has none (or its link carries no video).
    virtual VideoLink *peerLink(const VideoChatParticipant &participant) const = 0;
    virtual NodeVideoLink *nodeLink(const VideoChatParticipant &participant) const = 0;
    // This member, as own frames name it.
    virtual qint32 ownUserID() const = 0;
    virtual QString ownName() const = 0;
};
