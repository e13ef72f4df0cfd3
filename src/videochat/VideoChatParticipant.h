#pragma once

#include "protocols/CallParticipant.h"

#include <QString>
#include <memory>

extern "C" {
struct AVCodecContext;
struct AVFrame;
}

class VCDataClientController;

// One remote member of the current call as this side sees it: the identity and address of a
// CallParticipant, plus its peer data link, its voice channel and a private MPEG-4 decoder. Shared:
// the call session holds it, and so does every queued decode item, so the decoder outlives a removal
// until its frames are decoded. Everything but the decoder belongs to the main thread.
class VideoChatParticipant : public CallParticipant {
public:
    VideoChatParticipant(qint32 userID, const QString &name, const QString &ipAddress, quint16 basePort,
                         const QString &localIPAddress, bool isBehindFirewall, bool isHosting,
                         bool usingConfNode);
    ~VideoChatParticipant() override;
    VideoChatParticipant(const VideoChatParticipant &) = delete;
    VideoChatParticipant &operator=(const VideoChatParticipant &) = delete;

    bool hasBeenRated() const { return hasBeenRated_; }
    void setHasBeenRated(bool v) { hasBeenRated_ = v; }
    int voiceChannel() const { return voiceChannel_; }
    void setVoiceChannel(int v) { voiceChannel_ = v; }

    // The peer data link; setting none (or another) releases the old link, which closes its socket.
    VCDataClientController *dataController() const { return dataController_.get(); }
    const std::shared_ptr<VCDataClientController> &sharedDataController() const { return dataController_; }
    void setDataController(std::shared_ptr<VCDataClientController> link);

    // The relay node link that announced this member (ADD), which it reaches through without holding
    // that link itself; none for members this side invited or was invited by.
    std::shared_ptr<QObject> announcingNode() const { return announcingNode_.lock(); }
    void setAnnouncingNode(const std::shared_ptr<QObject> &node) { announcingNode_ = node; }

    // Decoder state, used only by the MPEG-4 decode thread; null when it could not be made.
    AVCodecContext *mpContext() const { return mpContext_.get(); }
    AVFrame *mpFrame() const { return mpFrame_.get(); }

private:
    struct ContextDeleter {
        void operator()(AVCodecContext *c) const;
    };
    struct FrameDeleter {
        void operator()(AVFrame *f) const;
    };
    void openDecoder();

    std::shared_ptr<VCDataClientController> dataController_;
    std::weak_ptr<QObject> announcingNode_;
    bool hasBeenRated_ = false;
    int voiceChannel_ = -1;
    std::unique_ptr<AVCodecContext, ContextDeleter> mpContext_;
    std::unique_ptr<AVFrame, FrameDeleter> mpFrame_;
};

using VideoChatParticipantPtr = std::shared_ptr<VideoChatParticipant>;
