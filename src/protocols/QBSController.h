#pragma once

#include "platform/TCPSocket.h"
#include "protocols/CallbackGuard.h"
#include "protocols/DisposableInstance.h"
#include "protocols/QBSMessageReader.h"
#include "protocols/RetryTimer.h"
#include "protocols/ServerConnection.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

class DirectoryServices;
class LoginSession;

// The client of the community directory servers: keeps one connection to the current server during a
// session, lists the member there, and keeps the session's directory member and server lists from what
// the server sends. A watchdog reconnects when the server sends neither a list nor a ping for ten
// minutes, and 15 s after the connection drops. Main thread only.
class QBSController : public QObject, public DisposableInstance<QBSController>, private TCPSocketDelegate {
    Q_OBJECT
    friend class DisposableInstance<QBSController>;

public:
    static constexpr double kConnectTimeoutSeconds = 60;
    static constexpr std::chrono::milliseconds kWatchdogInterval{600000};
    static constexpr std::chrono::milliseconds kRetryInterval{15000};

    // What the client works with, handed over by whoever makes it; each outlives the client.
    struct Collaborators {
        // The session whose directory lists the client keeps and whose member it lists.
        LoginSession &session;
        // The community pane and the directory chat; null in a program without them, whose steps are
        // then left out.
        DirectoryServices *pane = nullptr;
    };

    // Registers itself; the current server is the session's home directory server. Does not connect.
    explicit QBSController(const Collaborators &collaborators, QObject *parent = nullptr);
    ~QBSController() override;

    const std::optional<QVariantMap> &currentServer() const { return currentServer_; }
    void setCurrentServer(const std::optional<QVariantMap> &server) { currentServer_ = server; }
    // (Re)connects to the current server.
    void reconnect(QObject *sender = nullptr);
    // Moves to another server, leaving the directory chat and any interest search.
    void connectToServer(const QVariantMap &server);
    bool connected() const;
    // The watchdog's tick: reconnects.
    void pingTimer();
    void shutdownTimers();

    void sendLogin();
    void sendGetWelcomeMessage();
    void sendGetUserList();
    void sendPing();
    // Runs one message's handler; a message that fails in it is logged and dropped.
    void dispatchCommand(const QBSMessage &message);

    // Observable state, for tests.
    bool isWatchdogActive() const { return watchdog_.isPending(); }
    std::chrono::milliseconds watchdogInterval() const { return watchdog_.interval(); }
    // Tests shorten the waits.
    void setWatchdogIntervals(std::chrono::milliseconds watchdog, std::chrono::milliseconds retry);

private:
    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    void write(const QByteArray &message);
    void closeSocket();
    void postNetworkingState();
    void startWatchdog(std::chrono::milliseconds interval);
    void release();

    void recvWelcomeMessage(const QBSMessage &message);
    void recvUserList(const QBSMessage &message);
    void recvServerList(const QBSMessage &message);
    void recvServices(const QBSMessage &message);
    void recvServerMessage(const QBSMessage &message);
    void recvChangeUserInfo(const QBSMessage &message);
    void recvPing(const QBSMessage &message);
    void recvRedirect(const QBSMessage &message);
    void recvBusy(const QBSMessage &message);

    LoginSession &session_;
    DirectoryServices *const pane_;
    std::optional<QVariantMap> currentServer_;
    // A fresh socket for every connect: a reconnect may run inside the old one's callback.
    ServerConnection connection_;
    QBSMessageReader reader_;
    RetryTimer watchdog_;
    std::chrono::milliseconds watchdogInterval_ = kWatchdogInterval;
    std::chrono::milliseconds retryInterval_ = kRetryInterval;
    CallbackGuard guard_;
};
