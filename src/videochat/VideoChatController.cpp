/*
 * Runs the video call session. It keeps the ordered list of remote participants, decides whether
 * this side hosts, attaches each participant's peer or relay-node link and voice channel, and
 * starts or stops the call clock and level meter as membership changes. The presence client
 * reaches it through VideoChatCallServices and the frame workers through the nested FrameCall.
 * Links call its associate, update, disassociate and failure methods as they connect, name
 * themselves or drop. Membership changes are followed by setupForParticipants, which refreshes the
 * view and then starts or ends the call. The first participant added decides the role: a hosting
 * one makes this side a guest, and any other makes it the host.
 */
#include "videochat/VideoChatController.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/EngineVoiceChannels.h"
#include "videochat/InCallChat.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoCall.h"
#include "videochat/VideoChatCallServices.h"
#include "videochat/VideoChatView.h"
#include "videochat/VideoFramePipeline.h"
#include "videochat/VideoFrameWorkers.h"
#include "videochat/VideoLink.h"
#include "videochat/VoiceChannels.h"

#include <QTimer>
#include <algorithm>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance, so a newer controller's registration survives an older one's destruction.
VideoChatController *VideoChatController::s_instance = nullptr;

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");

// Plain text comparison ignoring case; no address parsing is done.
bool sameAddress(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

UserDefaults &defaults() {
    return UserDefaults::standardUserDefaults();
}
} // namespace

// The call as the frame workers see it.
class VideoChatController::FrameCall final : public VideoCall {
public:
    // Holds only a reference, so it must not outlive the controller that owns it.
    explicit FrameCall(VideoChatController &call)
        : call_(call) {}
    // Returned by value, so workers iterating it are not affected by later membership changes.
    QList<VideoChatParticipantPtr> participants() const override { return call_.participants_; }
    bool isHosting() const override { return call_.isHosting(); }
    bool isHighQuality() const override { return call_.isHighQuality(); }
    void setIsHighQuality(bool highQuality) override { call_.setIsHighQuality(highQuality); }
    VideoLink *peerLink(const VideoChatParticipant &participant) const override {
        return participant.dataController();
    }
    NodeVideoLink *nodeLink(const VideoChatParticipant &participant) const override {
        // Only a relay link that is a NodeVideoLink counts. dynamic_cast gives null for any other
        // object and for an empty pointer.
        return dynamic_cast<NodeVideoLink *>(participant.conferenceNodeController().get());
    }
    qint32 ownUserID() const override {
        const LoginSession *session = LoginSession::sharedInstance();
        // Without a login session the own ID is 0 and the own name is empty.
        return session ? session->userID() : 0;
    }
    QString ownName() const override {
        const LoginSession *session = LoginSession::sharedInstance();
        return session ? session->displayName() : QString();
    }

private:
    VideoChatController &call_;
};

VideoChatController *VideoChatController::sharedInstance() {
    return s_instance;
}

VideoChatController::VideoChatController(QObject *parent)
    : QObject(parent)
    , voice_(std::make_unique<EngineVoiceChannels>())
    , callServices_(std::make_unique<VideoChatCallServices>(*this))
    , frameCall_(std::make_unique<FrameCall>(*this))
    , frameWorkers_(std::make_unique<VideoFrameWorkers>(*frameCall_)) {
    // By default frames go to the frame workers; pipeline_ only points at them, while
    // frameWorkers_ owns them.
    pipeline_ = frameWorkers_.get();
    s_instance = this;
    // From here on the presence client can call in through these services.
    CallServices::setSharedInstance(callServices_.get());
}

CallServices &VideoChatController::callServices() {
    return *callServices_;
}

VideoChatController::~VideoChatController() {
    callServices_.reset(); // unregisters it, so the presence client stops calling in
    if (elapsedTimer_) elapsedTimer_->stop();
    if (voiceTimer_) voiceTimer_->stop();
    // Links and channels go now, on this thread; queued decode items may keep their participants.
    for (const auto &p : std::as_const(participants_)) {
        // Voice channels are deleted while voice_ still exists. Participants without a channel are
        // skipped by the teardown.
        teardownVoiceChannelForParticipant(p);
        p->setDataController(nullptr);
    }
    participants_.clear();
    // Unnamed links have no participant, so clearing the list drops the controller's last hold on
    // them here.
    unnamedLinks_.clear();
    if (s_instance == this) s_instance = nullptr;
}

void VideoChatController::setVoiceChannels(std::unique_ptr<VoiceChannels> voice) {
    // Every later channel set-up and teardown goes to this engine.
    voice_ = std::move(voice);
}

bool VideoChatController::useRealTimeAudio() const {
    // Read from the defaults on each call, so a change takes effect at the next channel set-up or
    // call start.
    return defaults().boolForKey(QStringLiteral("useRealTimeAudio"));
}

// ---- queries

bool VideoChatController::isUserAlreadyInVideoChat(qint64 userID) const {
    // Any participant with this ID, whether linked yet or not.
    return std::any_of(participants_.begin(), participants_.end(),
                       [userID](const auto &p) { return p->userID() == userID; });
}

bool VideoChatController::isIPAddressAlreadyInUse(const QString &ipAddress, quint16 basePort) const {
    // Needs both the same address and the same base port; one address with another port counts as
    // free.
    return std::any_of(participants_.begin(), participants_.end(), [&](const auto &p) {
        return sameAddress(p->ipAddress(), ipAddress) && p->basePort() == basePort;
    });
}

bool VideoChatController::canAddParticipant(const VideoChatParticipantPtr &participant) const {
    if (!participant) return false;
    // A hosting participant makes this side a guest, so it only fits into an empty call. Any other
    // participant fits while fewer than kMaxParticipants are present.
    if (participant->isHosting()) return participants_.isEmpty();
    return participants_.size() < kMaxParticipants;
}

VideoChatParticipantPtr
VideoChatController::participantForDataController(const VCDataClientController *link) const {
    // Matches by link pointer identity; a null link finds nothing.
    if (!link) return nullptr;
    for (const auto &p : participants_)
        if (p->dataController() == link) return p;
    return nullptr;
}

bool VideoChatController::isCallRunning() const {
    // The call counts as running only while the clock timer exists and is active.
    return elapsedTimer_ && elapsedTimer_->isActive();
}

// ---- membership

bool VideoChatController::addParticipant(const VideoChatParticipantPtr &participant) {
    if (!canAddParticipant(participant)) return false;
    const bool wasEmpty = participants_.isEmpty();
    // A hosting participant only passes canAddParticipant into an empty call, so both branches run
    // only for the first participant. With a host this side is a guest; otherwise it hosts. Later
    // joins keep the role and the quality.
    if (participant->isHosting()) {
        isHosting_ = false;
        setIsHighQuality(defaults().boolForKey(QStringLiteral("highQualityVideo")));
    } else if (wasEmpty) {
        isHosting_ = true;
        setIsHighQuality(defaults().boolForKey(QStringLiteral("highQualityVideo")));
    }
    participants_.append(participant);
    setupForParticipants();
    // The notice is shown here only for a guest joining a call this side does not host. Other
    // joins are announced when their link comes up, in joinParticipant or
    // associateConfNodeController.
    if (!participant->isHosting() && !isHosting_)
        processAdminMessage(tr("%1 has joined the VideoChat").arg(participant->name()), 1);
    return true;
}

void VideoChatController::removeParticipant(VideoChatParticipantPtr participant) {
    // Leaves the view and the call clock as they are; callers run setupForParticipants afterwards.
    teardownVoiceChannelForParticipant(participant);
    // Releasing the link closes its socket now; the participant itself may live on in decode queues.
    participant->setDataController(nullptr);
    participant->setConferenceNodeController(nullptr);
    participants_.removeOne(participant);
}

void VideoChatController::removeAllParticipants() {
    // Iterates a copy because removeParticipant shrinks participants_ during the loop.
    const auto snapshot = participants_;
    for (const auto &p : snapshot)
        removeParticipant(p);
}

void VideoChatController::removeParticipantByUserID(qint64 userID) {
    const auto it = std::find_if(participants_.begin(), participants_.end(),
                                 [userID](const auto &p) { return p->userID() == userID; });
    if (it == participants_.end()) return;
    // Kept in a local so the participant outlives its removal from the list for the host check
    // below.
    const VideoChatParticipantPtr participant = *it;
    removeParticipant(participant);
    // A guest without its host has no call left.
    if (!isHosting_ && participant->isHosting()) removeAllParticipants();
    setupForParticipants();
}

void VideoChatController::endCall() {
    removeAllParticipants();
    setupForParticipants();
}

void VideoChatController::tellOthersRemoved(const VideoChatParticipant &participant) {
    // Sends REM over each remaining peer link. Callers run this after removing the participant, so
    // it is never told about itself.
    for (const auto &p : std::as_const(participants_))
        if (p->dataController()) p->dataController()->sendREM(participant, QString());
}

void VideoChatController::kickOut(VideoChatParticipantPtr participant) {
    if (!participant || !participants_.contains(participant)) return;
    processAdminMessage(tr("%1 has been removed from the VideoChat").arg(participant->name()), 2);
    // A relayed member: the node removes it and tells everyone, this side too, with its removal notice.
    // One whose node link has not come up yet is only known here, and goes here.
    std::shared_ptr<QObject> link = participant->conferenceNodeController();
    if (!link) link = participant->announcingNode();
    // qobject_cast gives null for an empty link or one of another type, and then the removal
    // happens locally.
    if (auto *node = qobject_cast<ConferenceNodeController *>(link.get())) {
        node->sendKCK(participant->userID());
        return;
    }
    removeParticipant(participant);
    setupForParticipants();
    // Sent only after the refresh, to the members still in the list.
    tellOthersRemoved(*participant);
}

void VideoChatController::processNoConfManagerService() {
    processAdminMessage(tr("Failed to establish server hosted videochat."), 2);
    // The failure notice comes first, then every participant is dropped.
    endCall();
}

// ---- peer links

void VideoChatController::joinParticipant(const VideoChatParticipantPtr &participant) {
    processAdminMessage(tr("%1 has joined the VideoChat").arg(participant->name()), 1);
    // Starts the call clock if this is the first linked participant.
    startOrEndVideoChatIfNecessary();
    // Every other member with a peer link gets ADD for the newcomer. Members without a peer link
    // are skipped.
    for (const auto &p : std::as_const(participants_))
        if (p->userID() != participant->userID() && p->dataController())
            p->dataController()->sendADD(*participant);
    // slot is -1 when the participant is no longer in the list, and then no slot is marked
    // connected.
    const int slot = participants_.indexOf(participant);
    if (view_) {
        if (slot >= 0) view_->participantConnected(slot);
        view_->refreshAddPalButtons();
    }
}

bool VideoChatController::associateDataController(const std::shared_ptr<VCDataClientController> &link,
                                                  const QString &ipAddress) {
    if (!link) return false;
    // A link the host accepted from a guest waits in unnamedLinks_ until
    // updateParticipantForDataController pairs it by user ID.
    if (link->role() == VCDataClientController::Role::AcceptedByHost) {
        // Guests link only to their host. The link belongs to nobody until its guest names itself.
        if (!isHosting()) return false;
        // The connecting address must belong to a participant still waiting for a direct link.
        // Relayed or already linked participants do not count.
        const bool invited = std::any_of(participants_.begin(), participants_.end(), [&](const auto &p) {
            return sameAddress(p->ipAddress(), ipAddress) && !p->dataController() && !p->usingConfNode();
        });
        if (!invited) return false;
        unnamedLinks_.push_back(link);
        return true;
    }
    // Any other role is a link this side opened to a host. It is accepted only when this side is a
    // guest and has participants.
    if (participants_.isEmpty() || isHosting_) return false;
    for (const auto &p : std::as_const(participants_)) {
        // Matching also on the base port the link was opened to keeps two hosts at one address
        // with different ports apart.
        if (p->isHosting() && !p->dataController() && !p->usingConfNode() &&
            sameAddress(p->ipAddress(), ipAddress) && p->basePort() == link->hostBasePort()) {
            p->setDataController(link);
            joinParticipant(p);
            return true;
        }
    }
    return false;
}

bool VideoChatController::updateParticipantForDataController(VCDataClientController *link, qint32 userID,
                                                             const QString &name) {
    // The link leaves unnamedLinks_ before the search. If no participant matches, false is
    // returned and the controller keeps no reference to it.
    const auto unnamed = std::find_if(unnamedLinks_.begin(), unnamedLinks_.end(),
                                      [link](const auto &l) { return l.get() == link; });
    VideoChatParticipantPtr participant;
    if (unnamed != unnamedLinks_.end()) {
        const std::shared_ptr<VCDataClientController> shared = *unnamed;
        unnamedLinks_.erase(unnamed);
        for (const auto &p : std::as_const(participants_)) {
            // User ID, a free direct slot and the link's remote address must all agree.
            if (p->userID() == userID && !p->dataController() && !p->usingConfNode() &&
                sameAddress(p->ipAddress(), link->remoteAddress())) {
                participant = p;
                break;
            }
        }
        if (!participant) return false;
        participant->setDataController(shared);
        joinParticipant(participant);
    } else {
        participant = participantForDataController(link);
        // An already paired link may only repeat its own user ID; a different ID is refused.
        if (!participant || participant->userID() != userID) return false;
    }
    // Both branches have already matched userID, so only the name can change here.
    participant->setUserID(userID);
    participant->setName(name);
    setupForParticipants();
    return true;
}

void VideoChatController::removeAfterLinkLoss(VideoChatParticipantPtr participant, bool tellOthers) {
    const bool hosting = isHosting_;
    removeParticipant(participant);
    processAdminMessage(tr("%1 has left the VideoChat").arg(participant->name()), 2);
    // A host tells the others when asked. A guest that loses a link drops every participant,
    // ending its call.
    if (hosting) {
        if (tellOthers) tellOthersRemoved(*participant);
    } else {
        removeAllParticipants();
    }
    setupForParticipants();
}

void VideoChatController::disassociateDataController(VCDataClientController *link) {
    const auto unnamed = std::find_if(unnamedLinks_.begin(), unnamedLinks_.end(),
                                      [link](const auto &l) { return l.get() == link; });
    if (unnamed != unnamedLinks_.end()) {
        unnamedLinks_.erase(unnamed);
        return;
    }
    // A link that was never paired is simply forgotten. A paired one removes its participant, and
    // the others are told.
    if (const auto participant = participantForDataController(link)) removeAfterLinkLoss(participant, true);
}

void VideoChatController::dataControllerFailed(const std::shared_ptr<VCDataClientController> &link) {
    // Only a link this side opened to a host is handled; a failed incoming link has no participant
    // yet.
    if (!link || link->role() != VCDataClientController::Role::GuestToHost) return;
    for (const auto &p : std::as_const(participants_)) {
        // The waiting participant has no link yet and sits at the link's host address and port.
        // The first such one is removed without REM messages.
        if (!p->dataController() && !p->usingConfNode() && sameAddress(p->ipAddress(), link->hostAddress()) &&
            p->basePort() == link->hostBasePort()) {
            Log::line(kLogPrefix, QStringLiteral("no link to %1 at %2").arg(p->userID()).arg(p->ipAddress()));
            removeAfterLinkLoss(p, false);
            return;
        }
    }
}

// ---- relay node links

bool VideoChatController::associateConfNodeController(const std::shared_ptr<QObject> &node,
                                                      const QString &ipAddress) {
    if (!node) return false;
    for (const auto &p : std::as_const(participants_)) {
        // Pairs the node with the first participant at that address that lacks a node link. Unlike
        // peer links, the port is not compared.
        if (!p->conferenceNodeController() && sameAddress(p->ipAddress(), ipAddress)) {
            p->setConferenceNodeController(node);
            processAdminMessage(tr("%1 has joined the VideoChat").arg(p->name()), 1);
            startOrEndVideoChatIfNecessary();
            if (view_) {
                view_->participantConnected(participants_.indexOf(p));
                view_->refreshAddPalButtons();
            }
            return true;
        }
    }
    return false;
}

void VideoChatController::disassociateConfNodeController(const QObject *node) {
    if (!node) return;
    const auto firstHolder = std::find_if(participants_.begin(), participants_.end(), [node](const auto &p) {
        return p->conferenceNodeController().get() == node;
    });
    // Nothing happens unless some participant uses this node.
    if (firstHolder == participants_.end()) return;
    if (!isHosting_) {
        // A guest drops its whole call here, because removeAfterLinkLoss clears every participant
        // when not hosting.
        removeAfterLinkLoss(*firstHolder, false);
        return;
    }
    // The node carried everyone it knows of: those who use the link and those it announced.
    const auto snapshot = participants_;
    // Iterates a copy because removeParticipant edits the list. No REM is sent from this path.
    for (const auto &p : snapshot) {
        if (p->conferenceNodeController().get() != node && p->announcingNode().get() != node) continue;
        removeParticipant(p);
        processAdminMessage(tr("%1 has left the VideoChat").arg(p->name()), 2);
    }
    setupForParticipants();
}

void VideoChatController::confNodeControllerFailed(const QString &host, quint16 port) {
    for (const auto &p : std::as_const(participants_)) {
        // Finds a relayed participant still waiting for its node link by host and port. The first
        // match is removed without notifying the others.
        if (p->usingConfNode() && !p->conferenceNodeController() && sameAddress(p->ipAddress(), host) &&
            p->basePort() == port) {
            Log::line(
                kLogPrefix,
                QStringLiteral("no relay node link for %1 at %2:%3").arg(p->userID()).arg(host).arg(port));
            removeAfterLinkLoss(p, false);
            return;
        }
    }
}

void VideoChatController::updateParticipantName(const QString &name, qint64 userID) {
    // Renames only the first participant with that ID, and refreshes the view even when none
    // matched.
    for (const auto &p : std::as_const(participants_)) {
        if (p->userID() == userID) {
            p->setName(name);
            break;
        }
    }
    setupForParticipants();
}

void VideoChatController::setupHostVoicePort(quint16 port, const QObject *node) {
    for (const auto &p : std::as_const(participants_)) {
        // A null node, or one no participant uses, changes nothing.
        if (node && p->conferenceNodeController().get() == node) {
            p->setVoicePort(port);
            setupVoiceChannelForParticipant(p);
            return;
        }
    }
}

void VideoChatController::completeCallInitiation() {
    // The welcome message goes out only when the call has exactly one remote participant.
    if (participants_.size() == 1 && chat_) chat_->sendWelcomeMessage();
}

void VideoChatController::setIsHighQuality(bool highQuality) {
    // An unchanged quality skips the refresh.
    if (highQuality == isHighQuality_) return;
    isHighQuality_ = highQuality;
    setupForParticipants();
}

// ---- voice

quint16 VideoChatController::firstVoicePort() {
    const QString value = qEnvironmentVariable(kFirstVoicePortVariable).trimmed();
    // An unset or blank variable selects kFirstVoicePort.
    if (value.isEmpty()) return kFirstVoicePort;
    bool ok = false;
    const uint port = value.toUInt(&ok);
    // Room for the ports of all guests and their RTCP neighbours.
    if (!ok || port < 1024 || port % 2 != 0 || port > 65535 - 2 * kMaxParticipants) {
        Log::line(kLogPrefix, QStringLiteral("ignoring %1: not an even port from 1024 on")
                                  .arg(QLatin1String(kFirstVoicePortVariable)));
        return kFirstVoicePort;
    }
    return quint16(port);
}

quint16 VideoChatController::setupNonHostVoiceForParticipant(const VideoChatParticipantPtr &participant) {
    // Steps by 2 from the first port past every port a participant already holds. If the first
    // port is 5000 and both 5000 and 5002 are taken, the result is 5004. The participant's own
    // current port counts as taken too.
    quint16 port = firstVoicePort();
    while (std::any_of(participants_.begin(), participants_.end(),
                       [port](const auto &p) { return p->voicePort() == port; }))
        port += 2;
    // The port is returned even for a participant not in the call, which then gets neither a port
    // nor a channel.
    if (participant && participants_.contains(participant)) {
        participant->setVoicePort(port);
        setupVoiceChannelForParticipant(participant);
    }
    return port;
}

void VideoChatController::setupHostVoicePort(quint16 port, const VideoChatParticipantPtr &participant) {
    if (!participant || !participants_.contains(participant)) return;
    participant->setVoicePort(port);
    setupVoiceChannelForParticipant(participant);
}

void VideoChatController::setupVoiceChannelForParticipant(const VideoChatParticipantPtr &participant) {
    // No channel is made without real-time audio, a voice port or an engine. An early return here
    // leaves any existing channel in place.
    if (!participant || !useRealTimeAudio() || participant->voicePort() == 0 || !voice_) return;
    // A second set-up replaces the channel rather than leaking it.
    teardownVoiceChannelForParticipant(participant);
    const int channel = voice_->createChannel();
    // A negative result means no channel was made. The participant then stays at -1 from the
    // teardown above.
    if (channel < 0) {
        Log::line(kLogPrefix, QStringLiteral("no voice channel for %1").arg(participant->userID()));
        return;
    }
    const quint16 port = participant->voicePort();
    voice_->setSendIP(channel, participant->ipAddress());
    voice_->setSendPort(channel, port);
    // Sending and receiving use the same port number.
    voice_->setRecPort(channel, port);
    // Only the host adds channels to the conference.
    if (isHosting_) voice_->addToConference(channel, true);
    const QString codecName = defaults().stringForKey(QStringLiteral("audioCodec"));
    const int codecs = voice_->numCodecs();
    // The codec whose plname equals the saved audioCodec is chosen. With no match, no send codec
    // is set here.
    for (int i = 0; i < codecs; ++i) {
        const auto codec = voice_->codecAtIndex(i);
        if (codec && codec->value(QStringLiteral("plname")).toString() == codecName) {
            voice_->setSendCodec(channel, *codec);
            break;
        }
    }
    voice_->startListen(channel);
    voice_->startPlayout(channel);
    voice_->startSend(channel);
    if (view_) view_->setVolumes(voice_->micVolume(), voice_->speakerVolume());
    // Stored only once the channel is started.
    participant->setVoiceChannel(channel);
}

void VideoChatController::teardownVoiceChannelForParticipant(const VideoChatParticipantPtr &participant) {
    // -1 means no channel. Even without an engine, the participant is set back to -1.
    if (!participant || participant->voiceChannel() == -1) return;
    if (voice_) {
        voice_->addToConference(participant->voiceChannel(), false);
        voice_->deleteChannel(participant->voiceChannel());
    }
    participant->setVoiceChannel(-1);
}

// ---- call start and end

void VideoChatController::setupForParticipants() {
    // The view is refreshed before the call state, so it already shows the new membership when the
    // call starts or ends.
    if (view_) view_->setupForParticipants();
    startOrEndVideoChatIfNecessary();
}

void VideoChatController::startOrEndVideoChatIfNecessary() {
    if (!participants_.isEmpty()) {
        // A call that is already running keeps its start time.
        if (isCallRunning()) return;
        if (view_) {
            view_->showVideoChat();
            view_->setEndCallEnabled(true);
        }
        const bool linked = std::any_of(participants_.begin(), participants_.end(), [](const auto &p) {
            return p->dataController() || p->conferenceNodeController();
        });
        // With participants but no link yet, the view is shown and nothing starts. A later
        // association calls this again.
        if (!linked) return;
        if (!elapsedTimer_) {
            elapsedTimer_ = new QTimer(this);
            // Each tick falls on a whole second of the call.
            elapsedTimer_->setTimerType(Qt::PreciseTimer);
            connect(elapsedTimer_, &QTimer::timeout, this, [this] {
                if (view_) view_->callClockTick();
            });
        }
        // The start is taken first: the first tick then comes a whole second after it.
        startTime_ = QDateTime::currentDateTime();
        elapsedTimer_->start(1000);
        if (useRealTimeAudio()) {
            if (view_) view_->setAudioControlsEnabled(true);
            if (!voiceTimer_) {
                voiceTimer_ = new QTimer(this);
                connect(voiceTimer_, &QTimer::timeout, this, [this] {
                    if (view_) view_->levelMeterTick();
                });
            }
            // The level meter ticks every 100 ms while real-time audio is on.
            voiceTimer_->start(100);
        }
        processAdminMessage(tr("VideoChat started"), 0);
        return;
    }
    // Only a call that was running gets the ended notice and the leave sound. The controls below
    // are reset either way.
    if (isCallRunning()) {
        elapsedTimer_->stop();
        processAdminMessage(tr("VideoChat ended\n"), 0);
        if (view_) {
            view_->setElapsedTime(QString());
            view_->playSoundWithPrefsKey(QStringLiteral("leaveVideoChatSound"));
        }
    }
    if (voiceTimer_) voiceTimer_->stop();
    if (view_) {
        view_->setEndCallEnabled(false);
        view_->setAudioControlsEnabled(false);
        view_->setLevels(0, 0);
        view_->setVolumes(127, 127);
    }
}

void VideoChatController::processAdminMessage(const QString &text, int type) {
    // Notices are dropped when no in-call chat is attached.
    if (chat_) chat_->processAdminMessage(text, type);
}

// ---- what links bring in

void VideoChatController::processVideoFrameJP(const QByteArray &jpeg, const QString &fromUser,
                                              VCDataClientController *link) {
    QString name = fromUser;
    // As host, a frame on a peer link takes the name of the participant paired with that link, so
    // the message's own name is ignored. Frames on unpaired links are dropped.
    if (isHosting() && link) {
        const auto participant = participantForDataController(link);
        if (!participant) return;
        name = participant->name();
    }
    if (pipeline_) pipeline_->processVideoFrameJP(jpeg, name, link);
}

void VideoChatController::processVideoFrameMP(const QByteArray &frame, qint32 userID,
                                              VCDataClientController *link) {
    // As host, the user ID comes from the participant on the link, not from the frame. Unpaired
    // links are dropped.
    if (isHosting() && link) {
        const auto participant = participantForDataController(link);
        if (!participant) return;
        userID = participant->userID();
    }
    if (pipeline_) pipeline_->processVideoFrameMP(frame, userID, link);
}

void VideoChatController::processChatMessage(const QString &text, const QString &from, bool isSelf,
                                             VCDataClientController *link) {
    QString sender = from;
    // The sender name is replaced the same way as for frames, and messages on unpaired links are
    // dropped.
    if (isHosting() && link) {
        const auto participant = participantForDataController(link);
        if (!participant) return;
        sender = participant->name();
    }
    if (chat_) chat_->processChatMessage(text, sender, isSelf, link);
}
