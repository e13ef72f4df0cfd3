#pragma once

#include <QByteArray>
#include <QString>

// A peer data link as the frame pipeline uses it: asked before every frame whether it may take one (an
// own frame or one relayed for another member), then handed the frame.
class VideoLink {
public:
    virtual ~VideoLink() = default;
    virtual bool readyForVideo(bool isMine) const = 0;
    virtual void sendVID(const QByteArray &jpeg, const QString &name, bool isMine) = 0;
    virtual void sendVM4(const QByteArray &frame, qint32 userID, bool isMine) = 0;
};

// A relay node link as the frame pipeline uses it; the node forwards each frame to everyone in the call.
class NodeVideoLink {
public:
    virtual ~NodeVideoLink() = default;
    virtual bool readyForVideo() const = 0;
    virtual void sendVID(const QByteArray &jpeg, const QString &name) = 0;
    virtual void sendVM4(const QByteArray &frame, qint32 userID) = 0;
};
