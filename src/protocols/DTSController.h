#pragma once

#include "platform/TCPSocket.h"
#include "protocols/CallParticipant.h"
#include "protocols/CallbackGuard.h"
#include "protocols/DisposableInstance.h"
#include "protocols/MessageFramer.h"
#include "protocols/RetryTimer.h"
#include "protocols/ServerConnection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class COSCache;
class CallPrompt;
class CallServices;
class CommunityServices;
class DTSMessage;
class InviteCache;
class LoginSession;
class SessionServices;
class WebServiceServices;
class WindowServices;

// The client of the presence and signalling server: keeps the member logged in on one TCP
// connection, applies the server's pushes to the session and relays call invitations.
class DTSController : public QObject, public DisposableInstance<DTSController>, private TCPSocketDelegate {
    Q_OBJECT
    friend class DisposableInstance<DTSController>;

public:
    static constexpr double kConnectTimeoutSeconds = 60;
    static constexpr std::chrono::milliseconds kIdleInterval{60000};
    static constexpr std::chrono::milliseconds kReconnectDelay{5000};
    // Longer messages are dropped.
    static constexpr qsizetype kMaxMessageBytes = 1024 * 1024;

    // What the client works with, handed over by whoever makes it; each outlives the client.
    struct Collaborators {
        // The session whose member logs in and whose pals' states the client keeps.
        LoginSession &session;
        // The session facade: ends the session on a forced log-off and plays the member's sounds.
        SessionServices &facade;
        // Fetches waiting quick messages and profiles when the server says they changed.
        WebServiceServices &webService;
        // Shows the forced log-off alert.
        WindowServices &windows;
        // Where the addresses the server reports for members go.
        COSCache &presenceCache;
        // The invitations sent lately, to match their answers to the invited member's name.
        InviteCache &invitations;
        // The chat-room client; null in a program without one.
        CommunityServices *community = nullptr;
        // The call session; null where there is none: every invitation is then declined.
        CallServices *call = nullptr;
        // The incoming-call prompt; null where there is none: an invitation stays unanswered.
        CallPrompt *prompt = nullptr;
    };

    // Registers itself and starts the heartbeat; does not connect. defaultHost and defaultPort are
    // where every connect starts from (the service address table unless a test points elsewhere).
    explicit DTSController(const Collaborators &collaborators, QObject *parent = nullptr);
    DTSController(const Collaborators &collaborators, const QString &defaultHost, quint16 defaultPort,
                  QObject *parent = nullptr);
    ~DTSController() override;

    // Connection.
    void connectToServer(QObject *sender = nullptr);
    void reconnect();
    bool connected() const;
    // Whether the server has accepted the login on the current connection: the member is present and
    // the pals' states are current.
    bool isLoggedIn() const { return loggedIn_ && connected(); }
    // Whether the server refused the last login (the heartbeat rule tries again).
    bool wasLoginRefused() const { return loginRefused_; }
    void setHostString(const QString &host) { host_ = host; }
    void setPortNumber(quint16 port) { port_ = port; }
    const QString &hostString() const { return host_; }
    quint16 portNumber() const { return port_; }
    void shutdownTimers();
    // One heartbeat tick; the idle timer calls it every minute.
    void idleTimer();
    // Hands one message's text to its handler; failures are caught, logged and dropped.
    void dispatchCommand(const QString &text);

    // Senders.
    void sendLogin();
    void sendCheckUser(qint32 userID);
    void sendCheckUsers();
    void sendGMT();
    void sendStateChange();
    void sendServerDataRelay(qint32 targetUserID, const QString &data);
    void sendHeartbeat();

    // Call invitations.
    void sendInvitation(qint32 userID, const QString &name, quint16 voicePort);
    void sendHostedVideochatInvitation(qint32 userID, const QString &name, const QString &ipAddress,
                                       qint64 port);
    void sendAcceptInvitation(const CallParticipantPtr &participant);
    void sendDeclineInvitation(const CallParticipantPtr &participant);
    void sendVideochatProtocolQueryResponse(qint32 userID);

    // State letter codes.
    static bool isVisibleOnlineState(int code);
    static bool isFirewallOnlineState(int code);

    // Observable state, for the networking pane and tests.
    int heartbeatCount() const { return heartbeatCount_; }
    int unansweredHeartbeats() const { return unansweredHeartbeats_; }
    bool isReconnectPending() const { return delayTimer_.isPending(); }
    void setReconnectDelay(std::chrono::milliseconds delay) { delayTimer_.setInterval(delay); }
    const MessageFramer &framer() const { return framer_; }

private:
    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    void resetToDefaultServer();
    void startReconnectDelay();
    void postNetworkingState();
    // The connection is gone or was refused: no longer logged in, and the pals' states it reported are
    // not known any more.
    void lostPresence();
    void handle(const QByteArray &bytes);
    void dispatch(const DTSMessage &message);
    void release();

    void recvLoginResponse(const DTSMessage &message);
    void recvCheckUser(const DTSMessage &message);
    void recvCheckUsers(const DTSMessage &message);
    void recvGMT(const DTSMessage &message);
    void recvRatingUpdate(const DTSMessage &message);
    void recvStateChange(const DTSMessage &message);
    void recvForcedLogoff(const DTSMessage &message);
    void recvRatingsRollover(const DTSMessage &message);
    void recvMessageAvailable(const DTSMessage &message);
    void recvServerDataRelay(const DTSMessage &message);
    void recvServerDataRelayResponse(const DTSMessage &message);
    void recvHeartbeat(const DTSMessage &message);
    void recvProfileUpdate(const DTSMessage &message);
    void recvPalStateUpdate(const DTSMessage &message);

    // sender: the member the server says the delivery came from, when it says so.
    void recvVideochatInvitation(const QList<QByteArray> &fields, bool isHosted,
                                 std::optional<qint32> sender);
    void recvVideochatInvitationResponse(const QList<QByteArray> &fields);
    void recvVideochatProtocolQuery(const QList<QByteArray> &fields);
    void recvVideochatProtocolQueryResponse(const QList<QByteArray> &fields);
    // The reason an incoming invitation is declined, or nullopt to take it.
    std::optional<QString> declineReason(const LoginSession &session,
                                         const CallParticipantPtr &participant) const;
    bool mayAutoAccept(const LoginSession &session, const CallParticipant &participant,
                       std::optional<qint32> sender) const;
    void relay(qint32 targetUserID, const QString &payload, std::optional<qint32> invitedUserID);

    void playSound(const QString &key);
    void adminMessage(const QString &text);
    void removeFromCall(qint64 userID);

    Collaborators with_;
    QString defaultHost_;
    quint16 defaultPort_;
    QString host_;
    quint16 port_;
    ServerConnection connection_;
    MessageFramer framer_{"<ET>", kMaxMessageBytes, QStringLiteral("[DTS]")};
    QTimer idleTimer_;
    RetryTimer delayTimer_;
    int heartbeatCount_ = 0;
    int unansweredHeartbeats_ = 0;
    bool loggedIn_ = false;
    bool loginRefused_ = false;
    // The invited member when the last relay sent was an invitation; a failed relay is blamed on it.
    std::optional<qint32> lastRelayInvitation_;
    CallbackGuard guard_;
};
