#pragma once

#include "platform/TCPSocket.h"
#include "videochat/PeerMessageFramer.h"
#include "videochat/VideoChatParticipant.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

// A one-shot client of the service's conference manager: for the first relayed invitation of a call it
// asks for a relay node (RCN), moves the invited participant to the node's address and port, opens this
// side's node link and sends the hosted invitation through the presence server. When no node comes (the
// manager has none, answers without a usable address and port, does not answer within 30 s of
// connecting, closes early, or cannot be reached) the call is told once and ends. It keeps itself alive until
// it is done. Main thread only.
class ConferenceManagerController : public QObject,
                                    public TCPSocketDelegate,
                                    public std::enable_shared_from_this<ConferenceManagerController> {
    Q_OBJECT
public:
    static constexpr double kConnectTimeout = 30.0;
    static constexpr int kAnswerTimeoutMs = 30000;
    // Tests shorten both; the call always uses the constants.
    static void setTimeouts(double connectSeconds, int answerMs);

    // Sends the hosted invitation: the callee's user ID and name, the node's address and port.
    using HostedInvitation =
        std::function<void(qint32 userID, const QString &name, const QString &nodeAddress, qint64 nodePort)>;

    // Connects to the conference manager (ServiceAddresses) for the participant's invitation, which goes
    // out through the presence client unless another sender is given.
    static std::shared_ptr<ConferenceManagerController>
    initWithParticipant(VideoChatParticipantPtr participant, HostedInvitation invite = {});
    ~ConferenceManagerController() override;

    // Every manager client still asking.
    static const std::vector<std::shared_ptr<ConferenceManagerController>> &pendingControllers();

    void sendRequestConferenceNode();
    void recvConferenceNode(const QByteArray &data);
    void recvNoService();
    // RCN and NSV go to their handlers; anything else is dropped.
    void dispatchCommand(const QByteArray &command, const QByteArray &data);

private:
    ConferenceManagerController(VideoChatParticipantPtr participant, HostedInvitation invite);
    static std::vector<std::shared_ptr<ConferenceManagerController>> &sControllers();

    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    // Closes the socket and lets the client go when the current event is over.
    void finish();
    // The no-service path: the call hears of it when the participant is still in it.
    void fail(const QString &why);

    std::unique_ptr<TCPSocket> socket_;
    VideoChatParticipantPtr participant_;
    HostedInvitation invite_;
    PeerMessageFramer framer_;
    QTimer answerTimer_;
    bool done_ = false;
};
