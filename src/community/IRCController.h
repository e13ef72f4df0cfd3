#pragma once

#include "community/CameraPresence.h"
#include "platform/TCPSocket.h"
#include "protocols/CallbackGuard.h"
#include "protocols/CommunityServices.h"
#include "protocols/MessageFramer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>

class LoginSession;

// The session's one client of the chat-room server: an IRC dialect in which members publish
// their properties with SET lines, relayed to the others as numeric 357. It keeps no room state;
// every line it reads becomes an event record posted as kIRCEventNotification (community/IRCEvent.h).
class IRCController : public QObject, public TCPSocketDelegate, public CommunityServices {
    Q_OBJECT
public:
    static constexpr double kConnectTimeoutSeconds = 60;
    static constexpr int kReconnectDelayMs = 15000;
    // A server that sends a longer line without ending it is dropped.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    // A private or room message line, CR LF included, never takes more bytes than this.
    static constexpr qsizetype kMaxMessageLineBytes = 508;
    // A pass over the received lines ends after this long or this many lines, and the next one runs
    // from the event loop: a burst from the server never holds the window.
    static constexpr int kPassMs = 5;
    static constexpr int kLinesPerPass = 256;
    // Received bytes the socket holds for the client, and those taken from it into the framer at a
    // time; the rest waits in the connection, so a burst costs no more memory than this.
    static constexpr qsizetype kInputLimit = 256 * 1024;
    static constexpr qsizetype kReadBytes = 64 * 1024;

    static IRCController *sharedInstance(); // nullptr outside a session
    static void dispose();
    // What the client works with, handed over by whoever makes it; it outlives the client.
    struct Collaborators {
        // The session whose member the client logs in and publishes.
        LoginSession &session;
        // Tells whether the member has a camera, for the UserInfo property, asked each time it is sent.
        const CameraPresence &camera;
    };

    // Becomes the shared instance.
    explicit IRCController(const Collaborators &collaborators, QObject *parent = nullptr);
    ~IRCController() override;

    // Kept for the next connect; an open connection stays with its server.
    void setupServerIPAddress(const QString &ipAddress, quint16 portNumber, const QString &password) override;
    void connectToServer(QObject *sender = nullptr);

    // Connected: sends JOIN. Otherwise starts connecting; the room joins on the logged-in event.
    void joinRoom(const QString &room, const QString &password);
    void leaveRoom(const QString &room);
    // To the member when toUser is given, else to the room.
    void sendMessage(const QString &message, std::optional<qint32> toUser, const QString &toRoom);
    void kickOut(qint32 target, const QString &inRoom, qint32 source);

    void login();
    void setDisplayName();
    void setUserInfo();
    void setUserState();
    void setVersion();
    void setPicCacheID(const QString &picCacheID) override;
    void shutdownTimers();

    // One received line without its terminator. Throws on a malformed line.
    void parseCommand(const QByteArray &line);
    void processCommand(const QString &command, const std::optional<QString> &from,
                        const QStringList &parameters);

    // "RE60_42!user@host" and "@RE60_42" give 42; any other text gives nothing.
    static std::optional<qint32> getUserIDFromIRC(const std::optional<QString> &nick);
    static QString getRoomNameFromIRC(const QString &room);
    // The address scrambler shared by every client of the service, and its inverse.
    static QString crypt(const QString &text, const QString &password);
    static QString decrypt(const QString &text, const QString &password);

    // Whether the member has a camera, as the UserInfo property tells it.
    bool hasCamera() const { return with_.camera.hasCamera(); }
    void setReconnectDelay(int milliseconds) { reconnectDelayMs_ = milliseconds; }
    bool isConnected() const;
    bool isReconnectPending() const { return connectTimer_.isActive(); }

    void socketConnected(TCPSocket *socket) override;
    void socketDisconnected(TCPSocket *socket) override;
    void socketTimedOut(TCPSocket *socket) override;
    void socketDataAvailable(TCPSocket *socket) override;

private:
    void sendLine(const QString &line);
    void sendProperty(const QString &name, const QString &value);
    void postEvent(const QVariantMap &event);
    // Handles the received lines, one pass, and schedules the next pass when more may be waiting.
    void handleBufferedLines();
    // Moves received bytes into the framer; false when there were none.
    bool readSome();
    void dropOverlongLine();
    // The connection closed and every line that came before the close has been handled.
    void connectionEnded();
    void connectionClosed(bool wasLoggedIn);
    void loginRefused();
    void scheduleReconnect();
    bool sessionRunning() const;
    // Handlers of the commands the client acts on; source is the sending member, when one sent it.
    void recvError(const std::optional<qint32> &source, const QStringList &parameters);
    void recvWelcome(const std::optional<qint32> &source, const QStringList &parameters);
    void recvPing(const std::optional<qint32> &source, const QStringList &parameters);
    void recvMessage(const std::optional<qint32> &source, const QStringList &parameters);
    void recvJoin(const std::optional<qint32> &source, const QStringList &parameters);
    void recvPart(const std::optional<qint32> &source, const QStringList &parameters);
    void recvQuit(const std::optional<qint32> &source, const QStringList &parameters);
    void recvKick(const std::optional<qint32> &source, const QStringList &parameters);
    void recvNames(const std::optional<qint32> &source, const QStringList &parameters);
    void recvProperty(const std::optional<qint32> &source, const QStringList &parameters);
    void recvNotRegistered(const std::optional<qint32> &source, const QStringList &parameters);
    void handle357(const std::optional<qint32> &source, const QStringList &parameters);

    Collaborators with_;
    std::unique_ptr<TCPSocket> socket_;
    QString ipAddress_;
    quint16 portNumber_ = 0;
    QString password_;
    QTimer connectTimer_;

    MessageFramer framer_{"\r\n", kMaxLineBytes, QStringLiteral("[IRC]")};
    // The next pass over the received lines, from the event loop; it dies with the client.
    QTimer nextPass_;
    bool inPass_ = false;
    // The server closed the connection while lines it sent before were still to be handled.
    bool closing_ = false;
    bool sendWithSpace_ = false;
    bool loggedIn_ = false;
    // Whether the server of this connection welcomed the login (001), and why it refused it (an ERROR
    // before its welcome).
    bool welcomed_ = false;
    std::optional<QString> refusal_;
    int reloginsLeft_ = 0;
    int reconnectDelayMs_ = kReconnectDelayMs;
    // Released by dispose(): nothing more is read or started; deleted later when inside a socket callback.
    CallbackGuard callbackGuard_;

    static IRCController *s_instance;
};
