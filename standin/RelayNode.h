#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class ConnectionServer;
class QTcpSocket;
class QUdpSocket;
class RequestLog;

// One relay node of the stand-in conference service, made for one call: members connect to its port and
// publish themselves (PUB), get a voice port of their own (PAK) and hear of each other (ADD, REM); video
// frames and chat lines from one member go to every other member as they came, and so do the voice
// datagrams that reach a member's voice port and the one above it. Only the member who asked for the node
// may remove another (KCK). On 127.0.0.1.
class RelayNode : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxMessageBytes = 1024 * 1024;

    RelayNode(qint32 ownerID, RequestLog &log, QObject *parent = nullptr);
    ~RelayNode() override;

    bool listen(); // a free port
    quint16 port() const;

private:
    struct Member {
        QPointer<QTcpSocket> socket;
        qint32 userID = 0; // 0 until published
        QString name;
        QHostAddress address;
        std::unique_ptr<QUdpSocket> rtp;
        std::unique_ptr<QUdpSocket> rtcp;
        quint16 voicePort = 0;
    };

    void admit(QTcpSocket *socket);
    void readFrom(QTcpSocket *socket, QByteArray &input);
    void handle(Member &member, const QByteArray &command, const QByteArray &data, const QByteArray &whole);
    void publish(Member &member, const QList<QByteArray> &fields);
    void kick(const Member &from, qint32 userID);
    void forward(const Member &from, const QByteArray &message);
    void relayVoice(const Member &from, bool control);
    bool openVoicePorts(Member &member);
    // Takes the member out and tells the others; the connection is closed.
    void remove(QTcpSocket *socket, const QString &why);
    Member *memberOn(const QTcpSocket *socket);

    qint32 ownerID_;
    RequestLog &log_;
    ConnectionServer *connections_;
    std::vector<std::unique_ptr<Member>> members_;
};
