#pragma once

#include "platform/TCPSocket.h"
#include "videochat/LinkReceiver.h"
#include "videochat/VideoLink.h"

#include <QObject>
#include <memory>
#include <vector>

// One connection to a relay node of the service, which carries a relayed call's voice, video and text
// between all its members. The link publishes this member (PUB), learns the voice port the node
// assigned (PAK), hears who else is in the call (ADD, answered by SUB) and who left (REM), and carries
// video frames and chat lines both ways; before PAK it writes no video or text. Links are shared: the
// class-wide list holds a link until its connection settles, then the participants that use the node.
// Releasing the last share closes the socket at once and frees the link when the current event is
// over. Main thread only.
class ConferenceNodeController : public QObject,
                                 public TCPSocketDelegate,
                                 public NodeVideoLink,
                                 private LinkReceiver::Link,
                                 public std::enable_shared_from_this<ConferenceNodeController> {
    Q_OBJECT
public:
    static constexpr double kConnectTimeout = 30.0;
    // Tests shorten the connect time-out; the call always uses kConnectTimeout.
    static void setConnectTimeout(double seconds);

    // A link to the node at host:port (the port as given). When the connect fails at once the call hears
    // of it from the event loop, as of a time-out, so the caller may finish its own set-up first.
    static std::shared_ptr<ConferenceNodeController> initWithHost(const QString &host, quint16 port);
    ~ConferenceNodeController() override;

    // Every node link whose connection has not settled yet (sControllers).
    static const std::vector<std::shared_ptr<ConferenceNodeController>> &pendingControllers();

    // The node's address and port this link was opened to.
    const QString &hostAddress() const { return hostAddress_; }
    quint16 hostPort() const { return hostPort_; }
    bool waitingForPAK() const { return waitingForPAK_; }
    bool isDropped() const override { return dropped_; }

    void sendPUB();
    void sendSUB(qint64 userID);
    void sendKCK(qint64 userID);
    // Own video and chat lines; dropped while the node has not acknowledged this member.
    void sendVID(const QByteArray &jpeg, const QString &name) override;
    void sendVM4(const QByteArray &frame, qint32 userID) override;
    void sendTXT(const QString &text, const QString &name);
    // Nothing is queued and the node has acknowledged this member.
    bool readyForVideo() const override;

    // Hands a message to its reader; other commands are dropped.
    void dispatchCommand(const QByteArray &command, const QByteArray &data);

    // Clears the socket's delegate and closes it; nothing is reported.
    void close();
    qsizetype outgoingBufferLength() const;

    // The picture sent for a member that joins while video is JPEG: a small black frame.
    static const QByteArray &blankFrame();

private:
    ConferenceNodeController(QString host, quint16 port);
    static std::vector<std::shared_ptr<ConferenceNodeController>> &sControllers();
    bool leaveControllers();
    bool isPending() const;

    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    // Reports the link lost to the call, once: as a failed connect while it never connected.
    void drop();
    void write(const QByteArray &bytes);

    // LinkReceiver::Link
    TCPSocket *receivingSocket() const override { return socket_.get(); }
    bool reads(LinkReceiver::Kind kind) const override;
    VCDataClientController *deliveringLink() override { return nullptr; }
    QString describe() const override;
    void closeAndDrop() override { drop(); }
    void readOn() override;
    void receivePAK(const QByteArray &data) override;
    void receiveADD(const QByteArray &data) override;
    void receiveREM(const QByteArray &data) override;

    std::unique_ptr<TCPSocket> socket_;
    LinkReceiver receiver_{*this};
    QString hostAddress_;
    quint16 hostPort_ = 0;
    QString remoteAddress_;
    bool waitingForPAK_ = false;
    bool dropped_ = false;
};
