#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>

class QTcpSocket;
class RequestLog;

// Stands in front of the chat server and adds what the service's chat servers do beyond IRC: a member's
// "SET <nick> <property> <value>" lines are kept and relayed to the other members as numeric 357
// (":server 357 <nick> <property> :<value>"). A member's properties reach another member right after
// the server told that member of the join or listed the member's name, so they always follow the
// member's arrival. Everything else passes through unchanged. What a member says of itself (its USER and
// SET lines) goes to the log, and so do a line too long to pass and each leaving held or passed at once.
class ChatPropertyRelay : public QObject {
    Q_OBJECT
public:
    explicit ChatPropertyRelay(RequestLog &log, QObject *parent = nullptr);
    ~ChatPropertyRelay() override;

    // Listens on 127.0.0.1:port and connects each member on to the chat server at serverPort.
    bool listen(quint16 port, quint16 serverPort);
    // Why listen() failed.
    QString errorString() const;
    // The rooms the member of that nick is in, as the server named them when it told the member of its own
    // join.
    QList<QByteArray> roomsOf(const QByteArray &nick) const;
    // Says to the member of that nick, as the server would before it closes a connection, why:
    // "ERROR :<text>". The connection stays open. False when no member of that nick is connected.
    bool sendError(const QByteArray &nick, const QByteArray &text);
    // From now on the server's answer to the member's own leaving of a room (its PART coming back) reaches
    // the member of that nick only once the member asks to join its next room, right before that join goes
    // on to the server (or at once, when it comes after that join went on): as a slow server would answer,
    // late but in order. False when no member of that nick is connected.
    bool holdLeavings(const QByteArray &nick);

private:
    struct Link;
    void accept();
    void fromMember(Link &link);
    void fromServer(Link &link);
    void drop(Link *link);
    Link *linkOf(const QByteArray &nick) const;
    static void followOwnRooms(Link &link, const QList<QByteArray> &words, const QByteArray &line);
    void setProperty(const QByteArray &nick, const QByteArray &property, const QByteArray &value,
                     const Link &from);
    void sendProperties(Link &to, const QByteArray &nick);
    static QByteArray propertyLine(const QByteArray &nick, const QByteArray &property,
                                   const QByteArray &value);

    RequestLog &log_;
    QTcpServer server_;
    quint16 serverPort_ = 0;
    std::vector<std::unique_ptr<Link>> links_;
    // Per nick, its properties in the order they were first set.
    QMap<QByteArray, QList<QPair<QByteArray, QByteArray>>> properties_;
};
