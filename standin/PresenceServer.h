#pragma once

#include "standin/PresenceMessage.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <optional>

class AccountBook;
class QJsonObject;
struct MemberAccount;
class QTcpServer;
class QTcpSocket;
class RequestLog;

// The presence and signalling server on 127.0.0.1: members log in with their web session, hear of their
// pals' states (at once on asking, and pushed on every change), and relay call invitations and answers
// to each other. A member's address is the one its connection comes from. A second login of a member
// logs the first connection off; a closed connection takes the member offline.
class PresenceServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    static constexpr int kOffline = 'b';
    static constexpr int kInvalidSession = 101;
    static constexpr int kUserNotFound = 104;

    PresenceServer(const AccountBook &accounts, RequestLog &log, QObject *parent = nullptr);
    ~PresenceServer() override;

    bool listen(quint16 port); // 0: a free port
    quint16 port() const;
    QString errorString() const;
    // Sends a message of the service's own to a member; false when the member is not logged in.
    bool push(qint32 userID, const PresenceMessage &message);
    // The member's state letter code as others see it ('b' when not logged in or invisible).
    int stateOf(qint32 userID) const { return visibleState(userID); }
    // A change on the server's side: {"send": "FLF", "login": name, "note": text (ControlInput::textOf)}
    // logs the member off, as a login from somewhere else does, with the note as the message it shows.
    // Answers the reason when it cannot be made.
    std::optional<QString> control(const QJsonObject &command);

private:
    // A logged-in member.
    struct Presence {
        QPointer<QTcpSocket> socket;
        int state = kOffline; // the state letter's code, as the member sent it
        quint16 basePort = 0;
        QString publicAddress;
        QString localAddress;
    };
    using Handler = void (PresenceServer::*)(QTcpSocket *, const PresenceMessage &);

    void accept();
    void readFrom(QTcpSocket *socket);
    void closed(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, const PresenceMessage &message);

    void login(QTcpSocket *socket, const PresenceMessage &message);
    void checkUser(QTcpSocket *socket, const PresenceMessage &message);
    void checkUsers(QTcpSocket *socket, const PresenceMessage &message);
    void serverTime(QTcpSocket *socket, const PresenceMessage &message);
    void stateChange(QTcpSocket *socket, const PresenceMessage &message);
    void relay(QTcpSocket *socket, const PresenceMessage &message);
    void heartbeat(QTcpSocket *socket, const PresenceMessage &message);

    // The member logged in on this connection, or 0.
    qint32 memberOn(const QTcpSocket *socket) const;
    // What others see of a member: invisible members show as offline, without addresses.
    int visibleState(qint32 userID) const;
    const Presence *visiblePresence(qint32 userID) const;
    void tellWatchers(qint32 userID);
    static void send(QTcpSocket *socket, const PresenceMessage &message);

    const AccountBook &accounts_;
    RequestLog &log_;
    QTcpServer *server_ = nullptr;
    std::map<QTcpSocket *, QByteArray> input_;
    QHash<qint32, Presence> online_;
    QHash<QString, Handler> handlers_; // by upper-case command word
};
