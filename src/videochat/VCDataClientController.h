#pragma once

#include "platform/TCPSocket.h"
#include "videochat/LinkReceiver.h"
#include "videochat/VideoLink.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class VideoChatParticipant;

// One peer data link of a peer-to-peer call: accepted by the host's listener, or opened by a guest
// to its host. It frames and reads the link's messages, writes them, and holds video back while the
// peer has not synced or the socket is backed up. Links are shared: the class-wide list holds a link
// until its connection settles, then its participant (or, on the host, the call session until the
// guest names itself). Releasing the last share closes the socket at once and frees the link when
// the current event is over. Main thread only.
class VCDataClientController : public QObject,
                               public TCPSocketDelegate,
                               public VideoLink,
                               private LinkReceiver::Link,
                               public std::enable_shared_from_this<VCDataClientController> {
public:
    enum class Role {
        AcceptedByHost, // the far end is a guest that connected to this side's listener
        GuestToHost,    // this side is a guest and the far end is its host
    };

    static constexpr double kConnectTimeout = 30.0;
    // Tests shorten the connect time-out; the call always uses kConnectTimeout.
    static void setConnectTimeout(double seconds);
    // A guest that connected must name itself within this time.
    static constexpr int kSyncTimeoutMs = 30000;

    // An accepted connection; it is associated with the call when the socket reports it connected.
    static std::shared_ptr<VCDataClientController> initWithSocket(std::unique_ptr<TCPSocket> socket);
    // A link to host:basePort+1 with a 30 s connect time-out. When the connect fails at once the call
    // hears of it from the event loop, so the caller may finish its own set-up first.
    static std::shared_ptr<VCDataClientController> initWithHost(const QString &host, quint16 basePort);
    ~VCDataClientController() override;

    // Every link whose connection has not settled yet (sControllers).
    static const std::vector<std::shared_ptr<VCDataClientController>> &pendingControllers();

    Role role() const { return role_; }
    // The address and base port this link was opened to (guest side).
    const QString &hostAddress() const { return hostAddress_; }
    quint16 hostBasePort() const { return hostBasePort_; }
    // The far end's address as seen when the connection came up.
    const QString &remoteAddress() const { return remoteAddress_; }
    bool waitForSync() const { return waitForSync_; }
    bool isDropped() const override { return dropped_; }

    void sendINI();
    void sendSSY();
    void sendESY();
    void sendSYN();
    void sendADD(const VideoChatParticipant &participant);
    void sendREM(const VideoChatParticipant &participant, const QString &reason);
    void sendKCK(const VideoChatParticipant &participant, const QString &reason);
    void sendVID(const QByteArray &jpeg, const QString &name, bool isMine) override;
    void sendVM4(const QByteArray &frame, qint32 userID, bool isMine) override;
    // A text line is dropped (and logged) while the far end has not taken kMaxUnsentTextBytes already
    // written: the host passes other members' lines on, and a member who stops reading would otherwise
    // have it keep all of them. Lines written before the link's sync are held (as many bytes at most)
    // and go out as soon as the sync is done: the member has already seen them in the transcript.
    static constexpr qsizetype kMaxUnsentTextBytes = 256 * 1024;
    void sendTXT(const QString &text, const QString &from);

    // Whether a video frame may be written now (own frame or relayed).
    bool readyForVideo(bool isMine) const override;
    // The flow-control rule: bytes still queued and ticks since the last frame of that kind.
    static bool readyForVideo(qsizetype queued, quint32 elapsedTicks);
    // Sixtieths of a second on a monotonic clock.
    static quint32 currentTicks();
    // The kernel buffers of a link's socket and of the listener, small so that video backs up early.
    static constexpr int kKernelBufferBytes = 8192;

    // Hands a message to its reader; a command the link's role may not receive is dropped and logged.
    void dispatchCommand(const QByteArray &command, const QByteArray &data);

    // Clears the socket's delegate and closes it; nothing is reported.
    void close();

    // Bytes written and not yet handed to the kernel.
    qsizetype outgoingBufferLength() const;

private:
    VCDataClientController(Role role, std::unique_ptr<TCPSocket> socket);
    static std::shared_ptr<VCDataClientController> make(Role role, std::unique_ptr<TCPSocket> socket);
    static std::vector<std::shared_ptr<VCDataClientController>> &sControllers();
    bool leaveControllers();

    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    void connectionEstablished();
    void connectFailed();
    // Reports the link dropped to the call (once).
    void drop();
    void write(const QByteArray &bytes);
    void writeVideo(const QByteArray &message, bool isMine);
    // Ends the wait for the sync: the text lines held during it go out.
    void syncDone();

    // LinkReceiver::Link
    TCPSocket *receivingSocket() const override { return socket_.get(); }
    bool reads(LinkReceiver::Kind kind) const override;
    VCDataClientController *deliveringLink() override { return this; }
    QString describe() const override;
    void closeAndDrop() override;
    void readOn() override;
    void receiveINI(const QByteArray &data) override;
    void receiveSYN(const QByteArray &data) override;
    void receiveADD(const QByteArray &data) override;
    void receiveREM(const QByteArray &data) override;
    void receiveKCK(const QByteArray &data) override;
    void addAnnouncedMember(qint32 userID, const QString &name, const QString &address, quint16 basePort);

    Role role_;
    std::unique_ptr<TCPSocket> socket_;
    LinkReceiver receiver_{*this};
    QString hostAddress_;
    quint16 hostBasePort_ = 0;
    QString remoteAddress_;
    QString localAddress_;
    quint32 lastMine_ = 0;
    quint32 lastTheirs_ = 0;
    bool waitForSync_ = false;
    bool dropped_ = false;
    bool droppingText_ = false; // since the last text line that went out
    QByteArray heldText_;       // the lines written while waiting for the sync
    QTimer syncTimer_;
};
