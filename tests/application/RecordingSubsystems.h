/*
 * Records every call that the application delegate and session facade make into one shared Log, so
 * a test can assert the exact order of a launch, session or shutdown. Each recorder implements one
 * subsystem interface and holds a reference to the Log. All of them except Setup and FirstRun
 * register themselves through a static registration call in their constructor. Subsystems owns the
 * Log and one recorder of each kind except FirstRun. Questions and Community let the test steer
 * answers and queries, and Call adds participants under its own admission rule.
 */
#pragma once

// Recording stand-ins for every subsystem the application delegate and the session facade drive.
// Each call is written to one shared log as "subsystem.operation [argument]", so tests can read
// the order of a whole launch, session or shutdown. The always-present ones fill their slots while they
// live; the optional windows are handed over in an OptionalWindows (Subsystems::windows()).

#include "application/CallSession.h"
#include "application/ChatRoomClient.h"
#include "application/CommunityPane.h"
#include "application/ConfirmationSheet.h"
#include "application/DirectoryClient.h"
#include "application/LANPresence.h"
#include "application/LoginWindowOpener.h"
#include "application/MainWindowOpener.h"
#include "application/MediaDevices.h"
#include "application/MemberWindowOpener.h"
#include "application/OptionalWindows.h"
#include "application/PresenceClient.h"
#include "application/SetupWindows.h"
#include "application/WebServiceClient.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/FirstTimeSetupAssistant.h"

#include <QStringList>
#include <functional>

namespace fakes {

// An append-only list of calls in the order they were made; every recorder writes through a
// reference, so the Log must outlive each recorder bound to it.
struct Log {
    QStringList calls;
    void add(const QString &call) { calls << call; }
    // The calls that start with one of the prefixes, in order.
    QStringList only(const QStringList &prefixes) const {
        QStringList out;
        // A call that matches several prefixes is still added once, because the break leaves the
        // prefix loop after the first match. The output keeps the order of the calls, not of the
        // prefixes: calls ["web.dispose", "lan.stopListening"] with prefixes ["lan.", "web."] give
        // ["web.dispose", "lan.stopListening"].
        for (const QString &call : calls)
            for (const QString &prefix : prefixes)
                if (call.startsWith(prefix)) {
                    out << call;
                    break;
                }
        return out;
    }
};

// Registers itself as the shared WebServiceClient in its constructor; unlike Alerts and Questions
// it declares no destructor that clears the registration.
struct Web final : WebServiceClient {
    Log &log;
    explicit Web(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void retrieveQMList() override { log.add("web.retrieveQMList"); }
    void retrieveQMListPeriodic() override { log.add("web.retrieveQMListPeriodic"); }
    void updateUserSettings() override { log.add("web.updateUserSettings"); }
    void dispose() override { log.add("web.dispose"); }
};

struct Presence final : PresenceClient {
    Log &log;
    explicit Presence(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void sendStateChange() override { log.add("presence.sendStateChange"); }
    void reconnect() override { log.add("presence.reconnect"); }
    // The user ID, name and voice port are separated by single spaces, so a name that holds spaces
    // cannot be split back apart; tests compare whole lines.
    void sendInvitation(qint32 userID, const QString &name, quint16 voicePort) override {
        log.add(QStringLiteral("presence.sendInvitation %1 %2 %3").arg(userID).arg(name).arg(voicePort));
    }
    void sendHostedVideochatInvitation(qint32 userID, const QString &name, const QString &ip,
                                       qint64 port) override {
        // The name and ip go through one two-argument arg(), which fills %2 and %3 in a single
        // pass, so any marker text inside the name is not filled in by the ip.
        log.add(QStringLiteral("presence.sendHostedVideochatInvitation %1 %2 %3 %4")
                    .arg(userID)
                    .arg(name, ip)
                    .arg(port));
    }
    void dispose() override { log.add("presence.dispose"); }
};

struct Directory final : DirectoryClient {
    Log &log;
    explicit Directory(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    // The no-argument overload logs "directory.connect", which differs from the overload below, so
    // a test can tell the two calls apart.
    void connectToServer() override { log.add("directory.connect"); }
    // A key missing from the map becomes an empty string or 0 in the logged line instead of
    // failing.
    void connectToServer(const QVariantMap &server) override {
        log.add(QStringLiteral("directory.connectToServer %1 %2 %3")
                    .arg(server.value("ip_address").toString())
                    .arg(server.value("port").toInt())
                    .arg(server.value("description").toString()));
    }
    void dispose() override { log.add("directory.dispose"); }
};

struct Chat final : ChatRoomClient {
    Log &log;
    explicit Chat(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void create() override { log.add("chat.create"); }
    void setUserState() override { log.add("chat.setUserState"); }
    void setUserInfo() override { log.add("chat.setUserInfo"); }
    void dispose() override { log.add("chat.dispose"); }
};

struct Lan final : LANPresence {
    Log &log;
    explicit Lan(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void startOrStopBroadcasting() override { log.add("lan.startOrStopBroadcasting"); }
    void startListening() override { log.add("lan.startListening"); }
    void stopBroadcasting() override { log.add("lan.stopBroadcasting"); }
    void stopListening() override { log.add("lan.stopListening"); }
    void dispose() override { log.add("lan.dispose"); }
};

struct Community final : CommunityPane {
    Log &log;
    // Set by the test to steer hasCurrentInterest(); that query adds nothing to the log.
    bool interest = false;
    explicit Community(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    bool hasCurrentInterest() const override { return interest; }
    void refreshDirectory() override { log.add("community.refreshDirectory"); }
};

// A call with the admission rules of the real one: a guest joins a hosted call of fewer than
// three, or starts a new call as its host.
struct Call final : CallSession {
    Log &log;
    QList<VideoChatParticipantPtr> members;
    // Turns true on the first successful add and nothing here resets it; isHosting() also needs a
    // non-empty member list.
    bool hosting = false;
    // Ports listed here make movePeerDataServer() report failure.
    QList<quint16> busyBasePorts; // their next port is taken
    explicit Call(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void createCallSession() override { log.add("call.createCallSession"); }
    void disposeCallSession() override { log.add("call.disposeCallSession"); }
    QList<VideoChatParticipantPtr> participants() const override { return members; }
    bool isHosting() const override { return !members.isEmpty() && hosting; }
    bool isUserAlreadyInVideoChat(qint64 userID) const override {
        for (const auto &p : members)
            if (p->userID() == userID) return true;
        return false;
    }
    // A participant blocks an address only when both the address, compared case-insensitively, and
    // the base port match; the same address with another base port is free.
    bool isIPAddressAlreadyInUse(const QString &ip, quint16 basePort) const override {
        for (const auto &p : members)
            if (p->ipAddress().compare(ip, Qt::CaseInsensitive) == 0 && p->basePort() == basePort)
                return true;
        return false;
    }
    // The participant is ignored, so only the list size and hosting decide. An empty call admits
    // anyone, and that first add sets hosting; after that the call admits more only while it holds
    // fewer than three, so adds one to three succeed and the fourth is refused.
    bool canAddParticipant(const VideoChatParticipantPtr &) const override {
        return members.isEmpty() || (hosting && members.size() < 3);
    }
    bool addParticipant(const VideoChatParticipantPtr &p) override {
        // The attempt is logged before the check, so refused adds also appear in the log.
        log.add(QStringLiteral("call.addParticipant %1").arg(p->userID()));
        if (!canAddParticipant(p)) return false;
        hosting = true;
        members << p;
        return true;
    }
    quint16 setupNonHostVoiceForParticipant(const VideoChatParticipantPtr &p) override {
        log.add(QStringLiteral("call.setupNonHostVoice %1").arg(p->userID()));
        // Every participant gets the same fixed port, whatever its details.
        return 2020;
    }
    void startConferenceManager(const VideoChatParticipantPtr &p) override {
        log.add(QStringLiteral("call.startConferenceManager %1 %2").arg(p->userID()).arg(p->usingConfNode()));
    }
    void endCall() override { log.add("call.endCall"); }
    // No window exists, so callers that ask for one to parent a sheet get nullptr.
    QWidget *window() const override { return nullptr; }
    void startPeerDataServer() override { log.add("call.startPeerDataServer"); }
    bool movePeerDataServer(quint16 basePort) override {
        log.add(QStringLiteral("call.movePeerDataServer %1").arg(basePort));
        // Every attempt is logged first; it fails only for ports the test put in busyBasePorts.
        return !busyBasePorts.contains(basePort);
    }
    void disposePeerDataServer() override { log.add("call.disposePeerDataServer"); }
    void disposeCallPrompt() override { log.add("call.disposeCallPrompt"); }
};

struct MainWindow final : MainWindowOpener {
    Log &log;
    explicit MainWindow(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void showWindow() override { log.add("main.showWindow"); }
    void closeWindow() override { log.add("main.closeWindow"); }
    void showCommunity() override { log.add("main.showCommunity"); }
    void showQuickMessages() override { log.add("main.showQuickMessages"); }
    void showVideoChat() override { log.add("main.showVideoChat"); }
    void confirmLogout() override { log.add("main.confirmLogout"); }
    QWidget *window() const override { return nullptr; }
    void dispose() override { log.add("main.dispose"); }
    void disposeSetupPalsWindow() override { log.add("main.disposeSetupPalsWindow"); }
};

struct LoginWindow final : LoginWindowOpener {
    Log &log;
    explicit LoginWindow(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void showWindow() override { log.add("login.showWindow"); }
    void dispose() override { log.add("login.dispose"); }
};

struct Members final : MemberWindowOpener {
    Log &log;
    // Starts true, so hasQMOptimizerWindow() reports a window until the test clears the flag.
    bool optimizer = true;
    explicit Members(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    // Only the user ID is logged; the rest of the profile arguments are dropped, as they are in
    // sendMessage.
    void showProfile(qint32 userID, const QString &, const QString &, quint16, const QString &, bool,
                     bool) override {
        log.add(QStringLiteral("members.showProfile %1").arg(userID));
    }
    void sendMessage(qint32 userID, const QString &, const QString &, quint16, const QString &, bool,
                     const std::optional<QVariantMap> &, const QString &) override {
        log.add(QStringLiteral("members.sendMessage %1").arg(userID));
    }
    void sendVMail() override { log.add("members.sendVMail"); }
    void showQMOptimizerWindow() override { log.add("members.showQMOptimizerWindow"); }
    bool hasQMOptimizerWindow() const override { return optimizer; }
    void disposeProfileWindows() override { log.add("members.disposeProfileWindows"); }
    void disposeMessageWindows() override { log.add("members.disposeMessageWindows"); }
    void resetAwaysMessageSentCache() override { log.add("members.resetAwaysMessageSentCache"); }
};

// The constructor registers nothing, so code can reach this recorder only through an
// OptionalWindows.
struct Setup final : SetupWindows {
    Log &log;
    explicit Setup(Log &l)
        : log(l) {}
    void selectProfileSubPanel(int index) override {
        log.add(QStringLiteral("setup.selectProfileSubPanel %1").arg(index));
    }
    void disposePreferencesWindow() override { log.add("setup.disposePreferencesWindow"); }
    void disposeAboutBox() override { log.add("setup.disposeAboutBox"); }
};

struct Media final : MediaDevices {
    Log &log;
    explicit Media(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    void configureCamera(int size, int disposition) override {
        log.add(QStringLiteral("media.configureCamera %1 %2").arg(size).arg(disposition));
    }
    void disposeCamera() override { log.add("media.disposeCamera"); }
    void createAudioController() override { log.add("media.createAudioController"); }
    void disposeVoiceEngine() override { log.add("media.disposeVoiceEngine"); }
    // Returns a fixed string and logs nothing, so asking for the version leaves the recorded order
    // unchanged.
    QString voiceEngineVersion() override { return QStringLiteral("fake 1.0"); }
    void createAlertSoundPlayer() override { log.add("media.createAlertSoundPlayer"); }
    void playSoundNamed(const QString &name) override { log.add("media.playSoundNamed " + name); }
    void disposeAlertSoundPlayer() override { log.add("media.disposeAlertSoundPlayer"); }
};

// Not a member of Subsystems, and it registers nothing in its constructor.
struct FirstRun final : FirstTimeSetupAssistant {
    Log &log;
    explicit FirstRun(Log &l)
        : log(l) {}
    void showWindow() override { log.add("firstRun.showWindow"); }
};

// Questions are answered by the test: the answer waits in `pending` until it calls answer().
struct Questions final : ConfirmationSheet {
    Log &log;
    QString lastMessage;
    // Holds the callback of the latest question until answer() runs it; a second ask() before that
    // replaces it, and the first callback is never called.
    Answer pending;
    explicit Questions(Log &l)
        : log(l) {
        // Registers through the static setPresenter; the destructor sets it back to null so that
        // code running after this object is gone cannot reach it.
        ConfirmationSheet::setPresenter(this);
    }
    ~Questions() override { ConfirmationSheet::setPresenter(nullptr); }
    void ask(QWidget *, const QString &title, const QString &message, const QString &, const QString &,
             Answer answer) override {
        // Only the title goes into the log; the message is kept in lastMessage for assertions, and
        // the two button labels are ignored.
        log.add("ask " + title);
        lastMessage = message;
        pending = std::move(answer);
    }
    void answer(bool yes) {
        // The slot is emptied before the callback runs, so a callback that asks a new question
        // keeps it pending. A second answer() with no new question does nothing.
        Answer a = std::exchange(pending, nullptr);
        if (a) a(yes);
    }
};

struct Alerts final : AlertSheetPresenter {
    Log &log;
    explicit Alerts(Log &l)
        : log(l) {
        setSharedInstance(this);
    }
    // Clears the shared presenter on destruction, in the same way Questions does.
    ~Alerts() override { setSharedInstance(nullptr); }
    // Only the title goes into the log; the message text is dropped.
    void showAlertSheet(QWidget *, const QString &title, const QString &) override {
        log.add("alert " + title);
    }
};

// Every stand-in at once, registered for the object's lifetime.
struct Subsystems {
    // The optional windows among them.
    OptionalWindows windows() { return {.setup = &setup}; }

    // Declared first because members are built in declaration order: the Log exists before any
    // recorder binds its reference, and it is destroyed after all of them.
    Log log;
    // Each recorder registers as it is built, in this order, and destruction runs in reverse, so
    // alerts and questions clear their registrations first.
    Web web{log};
    Presence presence{log};
    Directory directory{log};
    Chat chat{log};
    Lan lan{log};
    Community community{log};
    Call call{log};
    MainWindow main{log};
    LoginWindow login{log};
    Members members{log};
    Setup setup{log};
    Media media{log};
    Questions questions{log};
    Alerts alerts{log};
};

} // namespace fakes
