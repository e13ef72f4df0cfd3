#include "setup/PreferencesWindowOpener.h"

#include "application/CoreORVO.h"
#include "application/MediaDevices.h"
#include "community/IRCController.h"
#include "media/AudioController.h"
#include "media/SystemSoundController.h"
#include "media/VideoDigitizer.h"
#include "messages/QMManager.h"
#include "platform/AudioDevices.h"
#include "platform/TCPSocket.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/NetworkDiagnosticWindow.h"
#include "protocols/QBSController.h"
#include "session/LoginSession.h"
#include "setup/AudioPrefsPanel.h"
#include "setup/GeneralPrefsPanel.h"
#include "setup/MessagingPrefsPanel.h"
#include "setup/NetworkingPrefsPanel.h"
#include "setup/OverlaysPrefsPanel.h"
#include "setup/ProfilePrefsPanel.h"
#include "setup/RefuseListPrefsPanel.h"
#include "setup/SoundsPrefsPanel.h"
#include "setup/VideoChatPrefsPanel.h"
#include "setup/VideoPrefsPanel.h"

#include <QMainWindow>

PreferencesWindowOpener::PreferencesWindowOpener(Collaborators collaborators)
    : c_(std::move(collaborators))
    , updater_(c_.defaults) {}

PreferencesWindowOpener::~PreferencesWindowOpener() {
    disposePreferencesWindow();
}

void PreferencesWindowOpener::showWindow() {
    if (!controller_) {
        auto *controller = new ModalPreferencesWindowController(makePanes(), c_.defaults);
        controller_ = controller;
        if (QMainWindow *window = controller->window(); window && c_.installMenuBar)
            c_.installMenuBar(window);
    }
    controller_->showWindow();
}

void PreferencesWindowOpener::showPanelNamed(const QString &name) {
    if (controller_) controller_->showPanelNamed(name);
}

void PreferencesWindowOpener::selectProfileSubPanel(int index) {
    if (!controller_) return;
    if (ProfilePrefsPanel *pane = ProfilePrefsPanel::sharedInstance()) pane->selectPanel(index);
}

void PreferencesWindowOpener::disposePreferencesWindow() {
    delete controller_.data();
}

namespace {

// The sound player's folders as the menus list them: the program's own, then the system's, the local
// and the member's.
QStringList soundMenuFolders() {
    QStringList folders = SystemSoundController::soundFolders();
    if (folders.size() > 2) std::reverse(folders.begin() + 1, folders.end());
    return folders;
}

} // namespace

std::vector<ModalPreferencesWindowController::Pane> PreferencesWindowOpener::makePanes() {
    LoginSession *session = LoginSession::sharedInstance();
    if (!session) qFatal("the preferences window needs the session object");
    const PaneServices services{c_.defaults, *session,
                                [](const QString &key) { CoreORVO::showWebPage(key); }};

    std::vector<ModalPreferencesWindowController::Pane> panes;
    panes.push_back(std::make_unique<GeneralPrefsPanel>(
        GeneralPrefsPanel::Collaborators{services, updater_, KeyChain::defaultKeyChain(),
                                         [] {
                                             const QBSController *directory = QBSController::sharedInstance();
                                             return directory ? directory->currentServer() : std::nullopt;
                                         },
                                         [](const QString &key) { return CoreORVO::getURL(key); },
                                         [] {
                                             if (auto *chat = IRCController::sharedInstance())
                                                 chat->setDisplayName();
                                         }}));
    panes.push_back(std::make_unique<ProfilePrefsPanel>(
        ProfilePrefsPanel::Collaborators{services, VideoDigitizer::sharedDigitizer(), nullptr, {}, {}}));
    panes.push_back(std::make_unique<VideoPrefsPanel>(
        VideoPrefsPanel::Collaborators{services, VideoDigitizer::sharedDigitizer()}));
    // The devices can be chosen before a session starts the audio controller.
    if (auto *media = MediaDevices::filledInstance()) media->createAudioController();
    AudioController *audio = AudioController::sharedInstance();
    panes.push_back(std::make_unique<AudioPrefsPanel>(
        AudioPrefsPanel::Collaborators{services, audio, audio ? AudioDevices::sharedInstance() : nullptr}));
    panes.push_back(std::make_unique<MessagingPrefsPanel>(MessagingPrefsPanel::Collaborators{
        services, QMManager::userFolder(session->userName()), VideoDigitizer::sharedDigitizer(), nullptr}));
    panes.push_back(std::make_unique<VideoChatPrefsPanel>(services));
    panes.push_back(std::make_unique<OverlaysPrefsPanel>(OverlaysPrefsPanel::Collaborators{
        services, OverlaysPrefsPanel::installedIconLibrary(), QMManager::userFolder(session->userName()),
        VideoDigitizer::sharedDigitizer()}));
    panes.push_back(std::make_unique<SoundsPrefsPanel>(
        SoundsPrefsPanel::Collaborators{services, soundMenuFolders(), [](const QString &title) {
                                            if (auto *media = MediaDevices::sharedInstance())
                                                media->playSoundNamed(title);
                                        }}));
    panes.push_back(std::make_unique<RefuseListPrefsPanel>(RefuseListPrefsPanel::Collaborators{
        services, [](qint32 userID) { ASPScriptsController::sharedInstance()->removeRefuse(userID); }}));
    panes.push_back(std::make_unique<NetworkingPrefsPanel>(NetworkingPrefsPanel::Collaborators{
        services,
        [] {
            const DTSController *presence = DTSController::sharedInstance();
            return presence && presence->connected();
        },
        [] {
            const QBSController *directory = QBSController::sharedInstance();
            return directory && directory->connected();
        },
        [](int port) { return CoreORVO::changeBasePort(port); },
        [](int port) {
            // Listening there for an instant, from the address the peer listener uses.
            TCPSocket probe;
            return port < 65535 && probe.listen(quint16(port + 1));
        },
        c_.networkDiagnostic
            ? std::function<void()>([diagnostic = c_.networkDiagnostic] { diagnostic->showWindow(); })
            : std::function<void()>()}));
    return panes;
}
