#pragma once

#include <QString>
#include <memory>

extern "C" {
struct AVCodecContext;
struct AVFrame;
}

class VCDataClientController;
class ConferenceNodeController;

// One remote member of the current call as this side sees it: identity, the address that reaches
// it, its transport, its voice channel and a private MPEG-4 decoder. Shared: the call session holds
// it, and so does every queued decode item, so the decoder outlives a removal until its frames are
// decoded. Everything but the decoder belongs to the main thread.
class VideoChatParticipant {
public:
    VideoChatParticipant(qint32 userID, const QString &name, const QString &ipAddress, quint16 basePort,
                         const QString &localIPAddress, bool isBehindFirewall, bool isHosting,
                         bool usingConfNode);
    ~VideoChatParticipant();
    VideoChatParticipant(const VideoChatParticipant &) = delete;
    VideoChatParticipant &operator=(const VideoChatParticipant &) = delete;

    qint32 userID() const { return userID_; }
    void setUserID(qint32 v) { userID_ = v; }
    const QString &name() const { return name_; }
    void setName(const QString &v) { name_ = v; }
    const QString &ipAddress() const { return ipAddress_; }
    void setIPAddress(const QString &v) { ipAddress_ = v; }
    quint16 basePort() const { return basePort_; }
    void setBasePort(quint16 v) { basePort_ = v; }
    const QString &localIPAddress() const { return localIPAddress_; }
    bool isBehindFirewall() const { return isBehindFirewall_; }
    bool isHosting() const { return isHosting_; }
    bool usingConfNode() const { return usingConfNode_; }
    void setUsingConfNode(bool v) { usingConfNode_ = v; }
    bool hasBeenRated() const { return hasBeenRated_; }
    void setHasBeenRated(bool v) { hasBeenRated_ = v; }
    int voiceChannel() const { return voiceChannel_; }
    void setVoiceChannel(int v) { voiceChannel_ = v; }
    quint16 voicePort() const { return voicePort_; }
    void setVoicePort(quint16 v) { voicePort_ = v; }

    // The peer data link; setting none (or another) releases the old link, which closes its socket.
    VCDataClientController *dataController() const { return dataController_.get(); }
    const std::shared_ptr<VCDataClientController> &sharedDataController() const { return dataController_; }
    void setDataController(std::shared_ptr<VCDataClientController> link);
    // The relay node link, shared by the relayed participants of a call.
    const std::shared_ptr<ConferenceNodeController> &conferenceNodeController() const {
        return conferenceNode_;
    }
    void setConferenceNodeController(std::shared_ptr<ConferenceNodeController> node) {
        conferenceNode_ = std::move(node);
    }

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
    std::shared_ptr<ConferenceNodeController> conferenceNode_;
    qint32 userID_;
    QString name_;
    QString ipAddress_;
    quint16 basePort_;
    QString localIPAddress_;
    bool isBehindFirewall_;
    bool isHosting_;
    bool usingConfNode_;
    bool hasBeenRated_ = false;
    int voiceChannel_ = -1;
    quint16 voicePort_ = 0;
    std::unique_ptr<AVCodecContext, ContextDeleter> mpContext_;
    std::unique_ptr<AVFrame, FrameDeleter> mpFrame_;
};

using VideoChatParticipantPtr = std::shared_ptr<VideoChatParticipant>;
