#include "application/LiveSubsystems.h"

#include "application/AlertPresenter.h"
#include "application/CallSession.h"
#include "application/CoreORVO.h"
#include "application/IRCChatRoomClient.h"
#include "application/LoginWindowController.h"
#include "application/LoginWindowOpener.h"
#include "application/MediaDevices.h"
#include "application/PresenceClient.h"
#include "application/WebServiceClient.h"
#include "media/AudioController.h"
#include "media/IconCaption.h"
#include "media/TextCaption.h"
#include "media/VideoDigitizer.h"
#include "media/VoiceEngine.h"
#include "media/windows/CameraSettingsDialog.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "session/CaptionHost.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"

#include <QWidget>

namespace {

// The web-service client as the session and the presence client reach it.
class LiveWebService final : public WebServiceClient, public WebServiceServices {
public:
    void retrieveQMList() override { ASPScriptsController::sharedInstance()->retrieveQMList(); }
    void retrieveQMListPeriodic() override {
        ASPScriptsController::sharedInstance()->retrieveQMListPeriodic();
    }
    // The settings script is sent by the web-service client once it has it.
    void updateUserSettings() override {}
    void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                             const QString &largePicCacheID, const QString &smallPicCacheID,
                             const QString &textCacheID) override {
        ASPScriptsController::sharedInstance()->retrieveProfileData(
            userID, largePic, smallPic, textData, largePicCacheID, smallPicCacheID, textCacheID);
    }
    void dispose() override { ASPScriptsController::dispose(); }
};

class LivePresence final : public PresenceClient {
public:
    void sendStateChange() override {
        if (auto *dts = DTSController::sharedInstance()) dts->sendStateChange();
    }
    void reconnect() override {
        if (auto *dts = DTSController::sharedInstance()) dts->reconnect();
    }
    void sendInvitation(qint32 userID, const QString &name, quint16 voicePort) override {
        if (auto *dts = DTSController::sharedInstance()) dts->sendInvitation(userID, name, voicePort);
    }
    void sendHostedVideochatInvitation(qint32 userID, const QString &name, const QString &ipAddress,
                                       qint64 port) override {
        if (auto *dts = DTSController::sharedInstance())
            dts->sendHostedVideochatInvitation(userID, name, ipAddress, port);
    }
    void dispose() override { DTSController::dispose(); }
};

class LiveLoginWindow final : public LoginWindowOpener {
public:
    void showWindow() override { LoginWindowController::sharedInstance()->showWindow(); }
    void dispose() override { LoginWindowController::dispose(); }
};

class LiveCall final : public CallSession {
public:
    void createCallSession() override {
        // A call session made elsewhere (a test's) stays as it is.
        if (!VideoChatController::sharedInstance()) session_ = std::make_unique<VideoChatController>();
    }
    void disposeCallSession() override { session_.reset(); }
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
    void startConferenceManager(const VideoChatParticipantPtr &) override {
        // No conference manager client in this build: the call reports that no relay node came.
        if (auto *call = VideoChatController::sharedInstance()) call->processNoConfManagerService();
    }
    void endCall() override {
        if (auto *call = VideoChatController::sharedInstance()) call->endCall();
    }
    QWidget *window() const override {
        auto *call = VideoChatController::sharedInstance();
        return call ? qobject_cast<QWidget *>(call->window()) : nullptr;
    }
    void startPeerDataServer() override { (new VCDataServerController)->startListening(); }
    void disposePeerDataServer() override { VCDataServerController::dispose(); }
    void disposeCallPrompt() override {}

private:
    std::unique_ptr<VideoChatController> session_;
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
    // Alert sounds join here as the media subsystem grows them.
    void configureCamera(int size, int disposition) override {
        if (auto *session = LoginSession::sharedInstance(); session && !session->captionHost())
            session->setCaptionHost(&captions_);
        if (!CameraSettingsPresenter::sharedInstance())
            CameraSettingsPresenter::setSharedInstance(&settingsDialog_);
        if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer())
            camera->configWithSize(size, disposition);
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
    void createAlertSoundPlayer() override {}
    void playSoundNamed(const QString &) override {}
    void disposeAlertSoundPlayer() override {}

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
    if (!Interface::sharedInstance()) Interface::setSharedInstance(&implementation);
}

} // namespace

struct LiveSubsystems::Adapters {
    LiveWebService web;
    LivePresence presence;
    LiveLoginWindow login;
    std::unique_ptr<IRCChatRoomClient> chat;
    LiveCall call;
    LiveMedia media;
    FacadeForPresence facade;
    FacadeForLogin loginFacade;
    AlertPresenter alerts;
};

LiveSubsystems::LiveSubsystems()
    : adapters_(std::make_unique<Adapters>()) {
    registerIfEmpty<WebServiceClient>(adapters_->web);
    if (!WebServiceServices::sharedInstance()) WebServiceServices::setSharedInstance(&adapters_->web);
    registerIfEmpty<PresenceClient>(adapters_->presence);
    registerIfEmpty<LoginWindowOpener>(adapters_->login);
    // The chat-room client registers itself while it lives; it lives as long as these adapters.
    if (!ChatRoomClient::sharedInstance()) adapters_->chat = std::make_unique<IRCChatRoomClient>();
    registerIfEmpty<CallSession>(adapters_->call);
    registerIfEmpty<MediaDevices>(adapters_->media);
    if (!SessionServices::sharedInstance()) SessionServices::setSharedInstance(&adapters_->facade);
    if (!SessionFacade::sharedInstance()) SessionFacade::setSharedInstance(&adapters_->loginFacade);
    registerIfEmpty<AlertSheetPresenter>(adapters_->alerts);
    registerIfEmpty<WindowServices>(adapters_->alerts);
}

LiveSubsystems::~LiveSubsystems() {
    if (SessionServices::sharedInstance() == &adapters_->facade) SessionServices::setSharedInstance(nullptr);
}
