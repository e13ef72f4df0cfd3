#pragma once

#include "application/OptionalWindows.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct StoreRepair;

// The session facade: begins and ends the member's session, changes the own online state and the
// base port, opens the per-member windows, builds and opens the service's web pages and plays the
// event sounds. Nearly everything is a class operation; the one instance, made by the composition
// root with the windows this build has (or on first need, with none), holds the 180 s quick-message
// poll and the invitation waiting behind the refuse-list warning. Main thread only.
class CoreORVO : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{180000};
    // The version the service's web pages are asked for.
    static const QString kWebPageVersion;

    static CoreORVO *sharedInstance(); // the registered one, else one made on first use
    static void dispose();             // the one made on first use

    // Registers itself as the shared instance while it lives.
    explicit CoreORVO(const OptionalWindows &windows, QObject *parent = nullptr);
    ~CoreORVO() override;

    // The session.
    static void beginSession();
    static void endSession();
    // 0 online, 1 away, 2 invisible, 3 do not disturb.
    static void changeOnlineState(int state);
    // Stores a new base port once the peer listener has moved to the port above it, then tells the servers;
    // false, with nothing changed, for a port out of range or one whose next port cannot be listened on.
    static bool changeBasePort(int port);
    // The directory shows the new state: the community pane's interest search runs again, or the
    // directory client reconnects.
    static void refreshDirectory();

    // Per-member windows.
    static void showProfileForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                   quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                   bool isRendezvous);
    static void sendMessageToUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                  quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                  const std::optional<QVariantMap> &inReplyTo, const QString &replySelection);
    static void inviteUserToVideoChat(qint32 userID, const QString &displayName, const QString &ipAddress,
                                      quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                      bool isRendezvous);
    static void sendVMail();

    // Web pages.
    static QString getURL(const QString &pageKey);
    static void showWebPage(const QString &pageKey);
    static void showUrl(const QUrl &url);
    // The link showUrl opens: the service's own http(s) pages get the presence session ID.
    static QUrl urlWithAuth(const QUrl &url);
    // Where addresses open; the desktop's browser unless a test replaces it.
    using BrowserOpener = std::function<bool(const QUrl &)>;
    static void setBrowserOpener(BrowserOpener opener);

    static void playSoundWithPrefsKey(const QString &key);
    // Tells the member, once, of every message store file of the session found damaged and repaired: on
    // the main window, what was kept and where the damaged file lies.
    static void reportStoreRepairs();
    // What the member is told of one repaired file.
    static QString storeRepairText(const StoreRepair &repair);
    // The poll tick.
    static void timer();
    static bool isPollTimerRunning();

    // The invitation waiting behind the refuse-list warning: "uid", "name", "ipAddress",
    // "localIPAddress", "basePort", "isFirewall", "isRendezvous"; empty otherwise.
    const QVariantMap &videoChatInvite() const { return videoChatInvite_; }
    void setVideoChatInvite(const QVariantMap &invite) { videoChatInvite_ = invite; }
    // Runs the checks of an invitation in order; the first that fails shows its sheet, else the
    // invitation goes out peer to peer or through a relay node.
    void sendVideoChatInvitationWithHost(const QString &host, const QString &localIPAddress, quint16 basePort,
                                         bool isBehindFirewall, const QString &calleeName, qint32 calleeID);
    // The end of the refuse-list warning: accepted sends the waiting invitation.
    void dismissRefuseUserWarning(bool accepted);

private:
    void showAlert(const QString &title) const;
    // Reports the repairs of the session's boxes now and whenever another is made.
    void watchStoreRepairs();
    void startPollTimer();
    void stopPollTimer();
    // The camera and the audio controller, which only a session needs.
    static void startMediaDevices();

    static CoreORVO *s_instance;
    static bool s_madeOnFirstUse;

    const OptionalWindows windows_;
    QVariantMap videoChatInvite_;
    std::unique_ptr<QTimer> pollTimer_;
    BrowserOpener browserOpener_;
};
