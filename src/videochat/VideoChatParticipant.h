#pragma once

#include "platform/video/Mpeg4Decoder.h"
#include "protocols/CallParticipant.h"

#include <QString>
#include <memory>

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

    // The member's MPEG-4 decoder, used only by the MPEG-4 decode thread.
    Mpeg4Decoder &decoder() const { return *decoder_; }

private:
    std::shared_ptr<VCDataClientController> dataController_;
    std::weak_ptr<QObject> announcingNode_;
    bool hasBeenRated_ = false;
    int voiceChannel_ = -1;
    std::unique_ptr<Mpeg4Decoder> decoder_;
};

using VideoChatParticipantPtr = std::shared_ptr<VideoChatParticipant>;
