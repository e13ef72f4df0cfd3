#pragma once

#include <QByteArray>
#include <QString>

class VCDataClientController;

// Where received video frames go: the frame pipeline registers itself with
// VideoChatController::setFramePipeline; without one frames are dropped.
class VideoFramePipeline {
public:
    virtual ~VideoFramePipeline() = default;
    // A JPEG frame made by the member named fromUser.
    virtual void processVideoFrameJP(const QByteArray & /*jpeg*/, const QString & /*fromUser*/,
                                     VCDataClientController * /*controller*/) {}
    // An MPEG-4 frame made by the member with that user ID.
    virtual void processVideoFrameMP(const QByteArray & /*frame*/, qint32 /*userID*/,
                                     VCDataClientController * /*controller*/) {}
};
