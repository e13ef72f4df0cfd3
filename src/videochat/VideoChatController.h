#pragma once

#include "videochat/VideoChatParticipant.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class InCallChat;
class CallServices;
class QTimer;
class VCDataClientController;
class VideoChatCallServices;
class VideoChatView;
class VideoFramePipeline;
class VideoFrameWorkers;
class VoiceChannels;

// The call session: the remote participants in slot order (at most three), this side's role (host
// or guest), one voice channel per participant, and every transport event of the call. The calls
// form a star: the member who invites hosts, guests link only to the host. Main thread only.
class VideoChatController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxParticipants = 3;
    static constexpr quint16 kFirstVoicePort = 2020;
    static constexpr char kFirstVoicePortVariable[] = "ORVO_VOICE_PORT";
    // The first voice port a host gives its guests (the next ones follow two apart): kFirstVoicePort,
    // which peers expect, unless the environment variable ORVO_VOICE_PORT moves it (an even port from 1024
    // on), so that two copies of a call test can share a machine.
    static quint16 firstVoicePort();

    static VideoChatController *sharedInstance(); // the most recently made one; nullptr before
    // The call as the presence client reaches it (invitations and their answers).
    CallServices &callServices();
    // Registers itself, and its CallServices for the presence client, until it goes.
    explicit VideoChatController(QObject *parent = nullptr);
    ~VideoChatController() override;

    // Neighbours that register themselves; without one their part does nothing.
    void setView(VideoChatView *view) { view_ = view; }
    void setChat(InCallChat *chat) { chat_ = chat; }
    InCallChat *chat() const { return chat_; }
    // Received frames go to the session's own frame workers unless another pipeline is set (tests).
    void setFramePipeline(VideoFramePipeline *pipeline) { pipeline_ = pipeline; }
    // The video worker threads with their queues and the remote slots; they run while the session lives.
    VideoFrameWorkers *frameWorkers() const { return frameWorkers_.get(); }
    // The voice engine seam; the shared voice engine by default (tests record the calls instead).
    void setVoiceChannels(std::unique_ptr<VoiceChannels> voice);
    // The call's window, for the sheets the session opens over it; a widget set by the window layer.
    void setWindow(QObject *window) { window_ = window; }
    QObject *window() const { return window_; }

    // Queries.
    int participantsCount() const { return participants_.size(); }
    const QList<VideoChatParticipantPtr> &participants() const { return participants_; }
    bool isHosting() const { return !participants_.isEmpty() && isHosting_; }
    bool isHighQuality() const { return !participants_.isEmpty() && isHighQuality_; }
    bool isUserAlreadyInVideoChat(qint64 userID) const;
    bool isIPAddressAlreadyInUse(const QString &ipAddress, quint16 basePort) const;
    bool canAddParticipant(const VideoChatParticipantPtr &participant) const;

    // Membership.
    bool addParticipant(const VideoChatParticipantPtr &participant);
    void removeParticipantByUserID(qint64 userID);
    void endCall();
    void kickOut(VideoChatParticipantPtr participant);
    void processNoConfManagerService();

    // Peer link events.
    bool associateDataController(const std::shared_ptr<VCDataClientController> &link,
                                 const QString &ipAddress);
    void disassociateDataController(VCDataClientController *link);
    // A guest named itself (INI). On the host, the link becomes that guest's only when a participant
    // with this user ID was invited from the link's address; false means the link must close.
    bool updateParticipantForDataController(VCDataClientController *link, qint32 userID, const QString &name);
    // A link that never connected (refused, timed out, or no route): its participant goes.
    void dataControllerFailed(const std::shared_ptr<VCDataClientController> &link);

    // Relay node events; a node link is any QObject, shared by the participants it carries.
    bool associateConfNodeController(const std::shared_ptr<QObject> &node, const QString &ipAddress);
    // On the host, every participant that holds the node link and every member the node announced goes;
    // a guest loses its host and so the whole call.
    void disassociateConfNodeController(const QObject *node);
    // A node link to host:port that never connected (refused, timed out, or no route): the participant
    // it was opened for goes, as if its link had been lost.
    void confNodeControllerFailed(const QString &host, quint16 port);
    void updateParticipantName(const QString &name, qint64 userID);
    void setupHostVoicePort(quint16 port, const QObject *node);

    void completeCallInitiation();
    void setIsHighQuality(bool highQuality);

    // Voice set-up.
    quint16 setupNonHostVoiceForParticipant(const VideoChatParticipantPtr &participant);
    void setupHostVoicePort(quint16 port, const VideoChatParticipantPtr &participant);
    void setupVoiceChannelForParticipant(const VideoChatParticipantPtr &participant);
    void teardownVoiceChannelForParticipant(const VideoChatParticipantPtr &participant);

    // Refreshes the pane and starts or ends the call as its membership says.
    void setupForParticipants();
    void startOrEndVideoChatIfNecessary();
    bool isCallRunning() const;
    QDateTime startTime() const { return startTime_; }
    // A status line of the transcript: 0 red, 1 green, 2 grey, 3 blue.
    void processAdminMessage(const QString &text, int type);

    // What links bring in. On the host a guest's link speaks only for its own participant.
    void processVideoFrameJP(const QByteArray &jpeg, const QString &fromUser, VCDataClientController *link);
    void processVideoFrameMP(const QByteArray &frame, qint32 userID, VCDataClientController *link);
    void processChatMessage(const QString &text, const QString &from, bool isSelf,
                            VCDataClientController *link);

    VideoChatParticipantPtr participantForDataController(const VCDataClientController *link) const;

private:
    void joinParticipant(const VideoChatParticipantPtr &participant);
    // These take the participant by value: callers may pass an element of participants_, which removing
    // it from the list would free while the call still reads it.
    void removeParticipant(VideoChatParticipantPtr participant);
    void removeAfterLinkLoss(VideoChatParticipantPtr participant, bool tellOthers);
    void removeAllParticipants();
    void tellOthersRemoved(const VideoChatParticipant &participant);
    bool useRealTimeAudio() const;

    static VideoChatController *s_instance;

    QList<VideoChatParticipantPtr> participants_;
    // Links a guest opened to this host that have not named their member yet.
    std::vector<std::shared_ptr<VCDataClientController>> unnamedLinks_;
    bool isHosting_ = false;
    bool isHighQuality_ = false;
    QPointer<QObject> window_;
    QTimer *elapsedTimer_ = nullptr;
    QTimer *voiceTimer_ = nullptr;
    QDateTime startTime_;
    VideoChatView *view_ = nullptr;
    InCallChat *chat_ = nullptr;
    VideoFramePipeline *pipeline_ = nullptr;
    std::unique_ptr<VoiceChannels> voice_;
    std::unique_ptr<VideoChatCallServices> callServices_;
    class FrameCall;
    std::unique_ptr<FrameCall> frameCall_;
    std::unique_ptr<VideoFrameWorkers> frameWorkers_; // last: its threads stop first
};
