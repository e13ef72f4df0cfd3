#include "application/LiveSubsystems.h"

#include "application/AlertPresenter.h"
#include "application/CallSession.h"
#include "application/CommunityPane.h"
#include "application/CoreORVO.h"
#include "application/DirectoryClient.h"
#include "application/IRCChatRoomClient.h"
#include "application/LANPresence.h"
#include "application/LoginWindowController.h"
#include "application/LoginWindowOpener.h"
#include "application/MainWindowOpener.h"
#include "application/MediaDevices.h"
#include "application/MyPlaceRooms.h"
#include "application/PresenceClient.h"
#include "application/WebServiceClient.h"
#include "community/IRCController.h"
#include "media/AudioController.h"
#include "media/IconCaption.h"
#include "media/SystemSoundController.h"
#include "media/TextCaption.h"
#include "media/VideoDigitizer.h"
#include "media/VoiceEngine.h"
#include "media/windows/CameraSettingsDialog.h"
#include "platform/HTTPClient.h"
#include "platform/SystemSounds.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/COSCache.h"
#include "protocols/CallPrompt.h"
#include "protocols/CallServices.h"
#include "protocols/CommunityScriptServices.h"
#include "protocols/CommunityServices.h"
#include "protocols/CreateAccountAssistant.h"
#include "protocols/DTSController.h"
#include "protocols/DirectoryServices.h"
#include "protocols/InviteCache.h"
#include "protocols/NetServiceController.h"
#include "protocols/PresenceConnection.h"
#include "protocols/QBSController.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/CaptionHost.h"
#include "session/ChatRooms.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/SessionFacade.h"
#include "videochat/ConferenceManagerController.h"
#include "videochat/InCallChatController.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace {

// The web-service client for the program's session: made as soon as its collaborators are known and
// made again when a session ends, so windows always find one (ASPScriptsController::sharedInstance())
// until the program quits. Letting it go drops the requests still loading.
class LiveWebService final : public WebServiceClient, public WebServiceServices {
public:
    // Makes the client; with lasts as long as this adapter.
    void start(const ASPScriptsController::Collaborators &with) {
        with_.emplace(with);
        client_ = std::make_unique<ASPScriptsController>(*with_);
    }
    void retrieveQMList() override {
        if (client_) client_->retrieveQMList();
    }
    void retrieveQMListPeriodic() override {
        if (client_) client_->retrieveQMListPeriodic();
    }
    void updateUserSettings() override {
        if (client_) client_->updateUserSettings();
    }
    void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                             const QString &largePicCacheID, const QString &smallPicCacheID,
                             const QString &textCacheID) override {
        if (client_)
            client_->retrieveProfileData(userID, largePic, smallPic, textData, largePicCacheID,
                                         smallPicCacheID, textCacheID);
    }
    // The session's requests go; the next session starts with a fresh client.
    void endSession() override {
        client_.reset();
        if (with_) client_ = std::make_unique<ASPScriptsController>(*with_);
    }
    void dispose() override { client_.reset(); }

private:
    std::optional<ASPScriptsController::Collaborators> with_;
    std::unique_ptr<ASPScriptsController> client_;
};

// The presence client: made when the login asks it to connect, with the collaborators the composition
// root hands over, and taken down with the session.
class LivePresence final : public PresenceClient, public PresenceConnection {
public:
    // with: what each client is made with; the call session's part is looked up at each connect, as the
    // call session comes and goes.
    void start(const DTSController::Collaborators &with, std::function<CallServices *()> call) {
        with_.emplace(with);
        call_ = std::move(call);
    }
    void connectToServer() override {
        if (!with_) qFatal("The presence client is asked to connect before its collaborators are known");
        if (!live()) {
            client_.reset(); // one that was disposed from elsewhere goes first
            DTSController::Collaborators with = *with_;
            with.call = call_();
            client_.reset(new DTSController(with));
        }
        client_->connectToServer();
    }
    void checkPals() override {
        if (DTSController *dts = live()) dts->sendCheckUsers();
    }
    void checkUser(qint32 userID) override {
        if (DTSController *dts = live()) dts->sendCheckUser(userID);
    }
    void sendStateChange() override {
        if (DTSController *dts = live()) dts->sendStateChange();
    }
    void reconnect() override {
        if (DTSController *dts = live()) dts->reconnect();
    }
    void sendInvitation(qint32 userID, const QString &name, quint16 voicePort) override {
        if (DTSController *dts = live()) dts->sendInvitation(userID, name, voicePort);
    }
    void sendHostedVideochatInvitation(qint32 userID, const QString &name, const QString &ipAddress,
                                       qint64 port) override {
        if (DTSController *dts = live()) dts->sendHostedVideochatInvitation(userID, name, ipAddress, port);
    }
    void dispose() override { client_.reset(); }

private:
    // The client made here, while nothing else disposed of it (a forced log-off ends the session itself).
    DTSController *live() const {
        return client_ && DTSController::sharedInstance() == client_.get() ? client_.get() : nullptr;
    }

    std::optional<DTSController::Collaborators> with_;
    std::function<CallServices *()> call_;
    OwnedInstance<DTSController> client_;
};

// LAN presence, for as long as the program runs once the first session starts it: it announces the
// program's session's member.
class LiveLAN final : public LANPresence {
public:
    explicit LiveLAN(LoginSession &session)
        : session_(session) {}
    void startOrStopBroadcasting() override {
        if (NetServiceController *lan = controller()) lan->startOrStopBroadcasting();
    }
    void startListening() override {
        if (NetServiceController *lan = controller()) lan->startListening();
    }
    // Nothing to stop before anything started.
    void stopBroadcasting() override {
        if (controller_) controller_->stopBroadcasting();
    }
    void stopListening() override {
        if (controller_) controller_->stopListening();
    }
    void dispose() override {
        if (controller_) controller_->dispose();
    }

private:
    NetServiceController *controller() {
        if (!controller_)
            controller_ = std::make_unique<NetServiceController>(
                NetServiceController::Collaborators{.session = session_});
        return controller_.get();
    }

    LoginSession &session_;
    std::unique_ptr<NetServiceController> controller_;
};

// Whether the member has a camera, as the media subsystem that fills its slot answers: present when the
// shared camera source exists.
class LiveCamera final : public CameraPresence {
public:
    bool hasCamera() const override {
        const auto *media = MediaDevices::sharedInstance();
        return media && media->hasCamera();
    }
};

// The directory server client as the session drives it. Until the community pane exists, this stands in
// for it: recent servers go to the session and server messages show as alerts on the main window.
class LiveDirectory final : public DirectoryClient, public DirectoryServices {
public:
    explicit LiveDirectory(LoginSession &session)
        : session_(session) {}
    void connectToServer() override {
        if (!QBSController::sharedInstance()) {
            if (session_.loginState() != LoginSession::Running) return;
            // The pane is whatever fills the slot: this stand-in, or the community pane.
            client_.reset();
            client_.reset(
                new QBSController({.session = session_, .pane = DirectoryServices::sharedInstance()}));
        }
        QBSController::sharedInstance()->reconnect();
    }
    void connectToServer(const QVariantMap &server) override {
        if (auto *qbs = QBSController::sharedInstance()) qbs->connectToServer(server);
    }
    // The client made here, and one a test made in its place.
    void dispose() override {
        client_.reset();
        QBSController::dispose();
    }

    void showQBSStatus(bool) override {}
    void addRecentServer(const QVariantMap &server) override { session_.addRecentServer(server); }
    void setDirectoryMessage(const QString &) override {}
    void showServerMessage(const QString &text) override {
        auto *alerts = AlertSheetPresenter::sharedInstance();
        auto *main = MainWindowOpener::sharedInstance();
        if (alerts)
            alerts->showAlertSheet(main ? main->window() : nullptr, QObject::tr("Directory Server"), text);
    }
    void showServerBusyAlert() override {}
    void setupForInterest(const std::optional<QString> &) override {}
    void leaveChat() override {}
    void setIsChatAvailable(bool) override {}
    bool hasCamera() const override { return camera_.hasCamera(); }

private:
    LoginSession &session_;
    LiveCamera camera_;
    OwnedInstance<QBSController> client_;
};

// The community subsystem as the web-service client's room scripts reach it. The chat-room client keeps
// the server a room's access grants and the chat room window joins the room; the MyPlace and community
// windows join here as they are built.
class LiveCommunityScripts final : public CommunityScriptServices {
public:
    LiveCommunityScripts(ChatRooms *rooms, MyPlaceRooms *places)
        : rooms_(rooms)
        , places_(places) {}
    void setupServerIPAddress(const QString &ipAddress, quint16 portNumber,
                              const QString &password) override {
        if (auto *irc = IRCController::sharedInstance())
            irc->setupServerIPAddress(ipAddress, portNumber, password);
    }
    void handleAuthentiationSuccess(const QString &roomToken) override {
        if (places_) places_->handleAuthentiationSuccess(roomToken);
    }
    void handleAuthentiationFailure() override {
        if (places_) places_->handleAuthentiationFailure();
    }
    void setMyPlace(const QVariantMap &myPlace) override {
        if (places_) places_->setMyPlace(myPlace);
    }
    void enterMyPlace(const std::optional<QString> &password) override {
        if (places_) places_->enterMyPlace(password);
    }
    void updateMyMyPlace() override {
        if (places_) places_->updateMyMyPlace();
    }
    void processAdminMessage(const QString &text, int type) override {
        if (rooms_) rooms_->processAdminMessage(text, type);
    }
    void join(const QString &channel, const QString &password, const QString &displayName) override {
        if (rooms_) rooms_->join(channel, password, displayName);
    }
    std::optional<QString> currentInterest() const override {
        const CommunityPane *pane = CommunityPane::filledInstance();
        return pane ? pane->currentInterest() : std::nullopt;
    }

private:
    ChatRooms *rooms_;     // the chat room window, when the program has one
    MyPlaceRooms *places_; // the MyPlace room, when the program has one
};

// The chat-room client, while the session has one, as the presence client reaches it.
class LiveCommunity final : public CommunityServices {
public:
    void setPicCacheID(const QString &picCacheID) override {
        if (auto *irc = IRCController::sharedInstance()) irc->setPicCacheID(picCacheID);
    }
};

class LiveLoginWindow final : public LoginWindowOpener {
public:
    explicit LiveLoginWindow(CreateAccountAssistant *assistant)
        : assistant_(assistant) {}
    void showWindow() override {
        LoginWindowController *login = LoginWindowController::sharedInstance();
        login->setCreateAccountAssistant(assistant_);
        login->showWindow();
    }
    void dispose() override { LoginWindowController::dispose(); }

private:
    CreateAccountAssistant *assistant_; // the new-account assistant, when the program has one
};

class LiveCall final : public CallSession {
public:
    void createCallSession() override {
        // A call session made elsewhere (a test's) stays as it is.
        if (VideoChatController::sharedInstance()) return;
        session_ = std::make_unique<VideoChatController>();
        chat_ = std::make_unique<InCallChatController>(session_.get());
    }
    void disposeCallSession() override {
        chat_.reset();
        session_.reset();
    }
    QList<VideoChatParticipantPtr> participants() const override {
        auto *call = VideoChatController::sharedInstance();
        return call ? call->participants() : QList<VideoChatParticipantPtr>();
    }
    bool isHosting() const override {
        auto *call = VideoChatController::sharedInstance();
        return call && call->isHosting();
    }
    bool isUserAlreadyInVideoChat(qint64 userID) const override {
        auto *call = VideoChatController::sharedInstance();
        return call && call->isUserAlreadyInVideoChat(userID);
    }
    bool isIPAddressAlreadyInUse(const QString &ipAddress, quint16 basePort) const override {
        auto *call = VideoChatController::sharedInstance();
        return call && call->isIPAddressAlreadyInUse(ipAddress, basePort);
    }
    bool canAddParticipant(const VideoChatParticipantPtr &participant) const override {
        auto *call = VideoChatController::sharedInstance();
        return call && call->canAddParticipant(participant);
    }
    bool addParticipant(const VideoChatParticipantPtr &participant) override {
        auto *call = VideoChatController::sharedInstance();
        return call && call->addParticipant(participant);
    }
    quint16 setupNonHostVoiceForParticipant(const VideoChatParticipantPtr &participant) override {
        auto *call = VideoChatController::sharedInstance();
        return call ? call->setupNonHostVoiceForParticipant(participant) : 0;
    }
    void startConferenceManager(const VideoChatParticipantPtr &participant) override {
        // The client keeps itself alive until the manager has answered or failed.
        ConferenceManagerController::initWithParticipant(participant);
    }
    void endCall() override {
        if (auto *call = VideoChatController::sharedInstance()) call->endCall();
    }
    QWidget *window() const override {
        auto *call = VideoChatController::sharedInstance();
        return call ? qobject_cast<QWidget *>(call->window()) : nullptr;
    }
    void startPeerDataServer() override { (new VCDataServerController)->startListening(); }
    bool movePeerDataServer(quint16 basePort) override {
        VCDataServerController *server = VCDataServerController::sharedInstance();
        if (!server) server = new VCDataServerController; // owned as the shared instance
        return server->listenOn(quint16(basePort + 1));
    }
    void disposePeerDataServer() override { VCDataServerController::dispose(); }
    void disposeCallPrompt() override {
        if (auto *prompt = CallPrompt::filledInstance()) prompt->dispose();
    }
    // The call session's part the presence client calls, while there is a call session.
    static CallServices *services() {
        auto *call = VideoChatController::sharedInstance();
        return call ? &call->callServices() : nullptr;
    }

private:
    std::unique_ptr<VideoChatController> session_;
    std::unique_ptr<InCallChatController> chat_;
};

// The member's captions, made from their records and drawn by the camera.
class LiveCaptions final : public CaptionHost {
public:
    QVariantMap disabledTextCaptionRecord(const QString &text, const QColor &textColor,
                                          const QColor &backgroundColor) override {
        TextCaption caption;
        caption.setText(text);
        caption.setForegroundColor(Color::fromQColor(textColor));
        caption.setBackgroundColor(Color::fromQColor(backgroundColor));
        caption.setEnabled(false);
        return caption.dictionary();
    }
    QVariantMap disabledIconCaptionRecord() override {
        IconCaption caption;
        caption.setEnabled(false);
        return caption.dictionary();
    }
    void setTextCaption(const QVariantMap *record) override {
        if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer())
            camera->setTextCaption(captionFrom<TextCaption>(record));
    }
    void setIconCaption(const QVariantMap *record) override {
        if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer())
            camera->setIconCaption(captionFrom<IconCaption>(record));
    }

private:
    // None for no record.
    template <class Kind> static std::shared_ptr<Kind> captionFrom(const QVariantMap *record) {
        if (!record) return nullptr;
        auto caption = std::make_shared<Kind>();
        caption->initWithDictionary(*record);
        return caption;
    }
};

class LiveMedia final : public MediaDevices {
public:
    ~LiveMedia() override {
        if (auto *session = LoginSession::sharedInstance(); session && session->captionHost() == &captions_)
            session->setCaptionHost(nullptr);
    }
    void registerCaptionHost() override {
        if (auto *session = LoginSession::sharedInstance(); session && !session->captionHost())
            session->setCaptionHost(&captions_);
    }
    void configureCamera(int size, int disposition) override {
        registerCaptionHost();
        if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer()) {
            camera->setSettingsPresenter(&settingsDialog_);
            camera->configWithSize(size, disposition);
        }
    }
    void disposeCamera() override {
        VideoDigitizer::dispose();
        if (auto *session = LoginSession::sharedInstance(); session && session->captionHost() == &captions_)
            session->setCaptionHost(nullptr);
    }
    void createAudioController() override {
        if (!AudioController::sharedInstance()) new AudioController; // owned through dispose
    }
    void disposeVoiceEngine() override {
        // The audio controller hands devices to the engine, so it goes first.
        AudioController::dispose();
        VoiceEngine::dispose();
    }
    QString voiceEngineVersion() override {
        auto *engine = VoiceEngine::sharedInstance();
        return engine ? engine->version() : QString();
    }
    void createAlertSoundPlayer() override {
        if (!SystemSoundController::sharedInstance())
            new SystemSoundController(SystemSounds::sharedSounds()); // owned through dispose
    }
    void playSoundNamed(const QString &name) override {
        if (auto *sounds = SystemSoundController::sharedInstance()) sounds->playSoundNamed(name);
    }
    void disposeAlertSoundPlayer() override { SystemSoundController::dispose(); }
    bool hasCamera() const override { return VideoDigitizer::sharedDigitizer() != nullptr; }

private:
    LiveCaptions captions_;
    CameraSettingsDialog settingsDialog_;
};

class FacadeForPresence final : public SessionServices {
public:
    void endSession() override { CoreORVO::endSession(); }
    void playSoundWithPrefsKey(const QString &key) override { CoreORVO::playSoundWithPrefsKey(key); }
};

class FacadeForLogin final : public SessionFacade {
public:
    void beginSession() override { CoreORVO::beginSession(); }
    QString getURL(const QString &pageKey) override { return CoreORVO::getURL(pageKey); }
};

template <class Interface> void registerIfEmpty(Interface &implementation) {
    if (!Interface::isFilled()) Interface::setSharedInstance(&implementation);
}

} // namespace

struct LiveSubsystems::Adapters {
    explicit Adapters(const OptionalWindows &windows)
        : lan(session)
        , directory(session)
        , communityScripts(windows.chatRooms, windows.myPlaces)
        , login(windows.createAccount)
        , facadeInstance(windows) {}

    // The program's session and the members' profiles: every client works with them, so they are made
    // first and go last.
    LoginSession session;
    ProfileCache profiles;
    // The network clients, in the order they are set up: each lasts as long as its adapter, and
    // NetworkClients takes them down in the reverse order at the end of a session and at quit.
    LiveLAN lan;
    LiveCamera camera;
    std::unique_ptr<IRCChatRoomClient> chat;
    LiveDirectory directory;
    LivePresence presence;
    LiveWebService web;
    LiveCommunityScripts communityScripts;
    LiveCommunity community;
    LiveLoginWindow login;
    LiveCall call;
    LiveMedia media;
    FacadeForPresence facade;
    FacadeForLogin loginFacade;
    AlertPresenter alerts;
    CoreORVO facadeInstance;
};

LiveSubsystems::LiveSubsystems(const OptionalWindows &windows)
    : adapters_(std::make_unique<Adapters>(windows)) {
    Adapters &a = *adapters_;
    a.presence.start({.session = a.session,
                      .facade = a.facade,
                      .webService = a.web,
                      .windows = a.alerts,
                      .presenceCache = COSCache::sharedInstance(),
                      .invitations = InviteCache::sharedInstance(),
                      .community = &a.community,
                      .prompt = windows.callPrompt},
                     &LiveCall::services);
    a.web.start({.session = a.session,
                 .http = *HTTPClient::sharedInstance(),
                 .profiles = &a.profiles,
                 .loginProgress = &LoginWindowController::progress(),
                 .createAccount = windows.createAccount,
                 .palWindows = windows.palWindows,
                 .alerts = &a.alerts,
                 .community = &a.communityScripts,
                 .messageEvents = windows.messageEvents,
                 .presence = &a.presence,
                 .facade = &a.loginFacade,
                 .sounds = &a.facade});
    registerIfEmpty<WebServiceClient>(adapters_->web);
    registerIfEmpty<WebServiceServices>(adapters_->web);
    registerIfEmpty<PresenceClient>(adapters_->presence);
    registerIfEmpty<PresenceConnection>(adapters_->presence);
    registerIfEmpty<DirectoryClient>(adapters_->directory);
    registerIfEmpty<DirectoryServices>(adapters_->directory);
    registerIfEmpty<CommunityScriptServices>(adapters_->communityScripts);
    registerIfEmpty<CommunityServices>(adapters_->community);
    registerIfEmpty<LoginWindowOpener>(adapters_->login);
    registerIfEmpty<LoginProgress>(LoginWindowController::progress());
    // The chat-room client registers itself while it lives; it lives as long as these adapters.
    if (!ChatRoomClient::isFilled()) adapters_->chat = std::make_unique<IRCChatRoomClient>(adapters_->camera);
    registerIfEmpty<LANPresence>(adapters_->lan);
    registerIfEmpty<CallSession>(adapters_->call);
    registerIfEmpty<MediaDevices>(adapters_->media);
    registerIfEmpty<SessionServices>(adapters_->facade);
    registerIfEmpty<SessionFacade>(adapters_->loginFacade);
    registerIfEmpty<AlertSheetPresenter>(adapters_->alerts);
    registerIfEmpty<WindowServices>(adapters_->alerts);
    COSCache::sharedInstance().setPresence(&adapters_->presence);
}

LiveSubsystems::~LiveSubsystems() {
    COSCache::sharedInstance().setPresence(nullptr);
}
