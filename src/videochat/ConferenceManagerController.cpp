/*
 * Makes one request to the conference manager for a relay node. initWithParticipant creates a
 * shared client, keeps a share in sControllers while it asks and starts the connection through
 * LinkStart; once connected it sends RCN and starts the answer timer. Bytes are framed into
 * messages and routed by dispatchCommand. A usable RCN answer moves the participant to the node,
 * opens a ConferenceNodeController and sends the invitation. NSV, a bad answer, a closed socket, a
 * timeout, no answer or a failed connect all go through fail. Both outcomes end in finish, and
 * done_ makes later events do nothing.
 */
#include "videochat/ConferenceManagerController.h"

#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "protocols/DTSController.h"
#include "protocols/ServiceAddresses.h"
#include "session/LoginSession.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/LinkStart.h"
#include "videochat/VideoChatController.h"

#include <algorithm>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");

struct Timeouts {
    // The defaults are the public constants. setTimeouts replaces both, and the new values apply
    // to any client that connects, or starts waiting for an answer, afterwards.
    double connectSeconds = ConferenceManagerController::kConnectTimeout;
    int answerMs = ConferenceManagerController::kAnswerTimeoutMs;
};
Timeouts &timeouts() {
    // A function-local static, so the values exist on first use whatever the order of static
    // initialisation.
    static Timeouts values;
    return values;
}

} // namespace

std::vector<std::shared_ptr<ConferenceManagerController>> &ConferenceManagerController::sControllers() {
    // Holds the lasting shares of clients still asking; finish removes a client's entry.
    static std::vector<std::shared_ptr<ConferenceManagerController>> controllers;
    return controllers;
}

const std::vector<std::shared_ptr<ConferenceManagerController>> &
ConferenceManagerController::pendingControllers() {
    return sControllers();
}

void ConferenceManagerController::setTimeouts(double connectSeconds, int answerMs) {
    timeouts() = {connectSeconds, answerMs};
}

ConferenceManagerController::ConferenceManagerController(VideoChatParticipantPtr participant,
                                                         HostedInvitation invite)
    : socket_(std::make_unique<TCPSocket>())
    , participant_(std::move(participant))
    , invite_(std::move(invite)) {
    socket_->setDelegate(this);
    answerTimer_.setSingleShot(true);
    connect(&answerTimer_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("the conference manager did not answer")); });
}

ConferenceManagerController::~ConferenceManagerController() {
    if (socket_) {
        // The delegate is cleared before close, so the close is not reported back to a controller
        // being destroyed.
        socket_->setDelegate(nullptr);
        socket_->close();
    }
}

std::shared_ptr<ConferenceManagerController>
ConferenceManagerController::initWithParticipant(VideoChatParticipantPtr participant,
                                                 HostedInvitation invite) {
    if (!invite) {
        // With no sender given, the invitation goes through the DTS controller's shared instance;
        // if there is none when the node arrives, nothing is sent.
        invite = [](qint32 userID, const QString &name, const QString &nodeAddress, qint64 nodePort) {
            if (auto *dts = DTSController::sharedInstance())
                dts->sendHostedVideochatInvitation(userID, name, nodeAddress, nodePort);
        };
    }
    const auto client =
        LinkStart::share(new ConferenceManagerController(std::move(participant), std::move(invite)));
    // This share keeps the client alive between socket events while it waits.
    sControllers().push_back(client);
    LinkStart::connect(client, *client->socket_, ServiceAddresses::conferenceHost(),
                       ServiceAddresses::conferencePort(), timeouts().connectSeconds,
                       [](ConferenceManagerController &failed) {
                           // A connection that cannot be made goes down the same fail path as a
                           // socket error.
                           failed.fail(QStringLiteral("cannot connect to the conference manager"));
                       });
    return client;
}

void ConferenceManagerController::finish() {
    // done_ is set first, so fail and the framer's reading test ignore anything that arrives after
    // the client is done.
    done_ = true;
    answerTimer_.stop();
    socket_->setDelegate(nullptr);
    socket_->close();
    auto &list = sControllers();
    // The caller's own share keeps it alive until it returns; the deleter waits for the event's end.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto &c) { return c.get() == this; }),
               list.end());
}

void ConferenceManagerController::fail(const QString &why) {
    if (done_) return;
    // This local share keeps the object alive until fail returns, after finish has dropped the
    // list's share.
    const auto self = shared_from_this();
    Log::line(kLogPrefix, why);
    finish();
    auto *call = VideoChatController::sharedInstance();
    // A call that has since let the participant go (ended, or a new one begun) is left alone.
    if (call && call->participants().contains(participant_)) call->processNoConfManagerService();
}

// ---- socket events

void ConferenceManagerController::socketConnected(TCPSocket *) {
    sendRequestConferenceNode();
    // The wait for an answer is counted from the request, apart from the time taken to connect.
    answerTimer_.start(timeouts().answerMs);
}

void ConferenceManagerController::socketDisconnected(TCPSocket *) {
    fail(QStringLiteral("the conference manager closed the connection without a node"));
}

void ConferenceManagerController::socketTimedOut(TCPSocket *) {
    fail(QStringLiteral("no connection to the conference manager"));
}

void ConferenceManagerController::socketDataAvailable(TCPSocket *) {
    // Held across the read because a handler may call finish, which drops the list's share.
    const auto self = shared_from_this();
    // The framer is given !done_ as its reading test, so messages after the client is done are not
    // dispatched.
    framer_.readFrom(
        *socket_, QStringLiteral("the conference manager"), [this] { return !done_; },
        [this](const PeerMessage &message) { dispatchCommand(message.command, message.data); },
        [this] { fail(QStringLiteral("the conference manager sent a message without end")); });
}

void ConferenceManagerController::dispatchCommand(const QByteArray &command, const QByteArray &data) {
    // Any other command is ignored and leaves the answer timer running.
    if (stringutils::compareByCString(command, "RCN") == 0)
        recvConferenceNode(data);
    else if (stringutils::compareByCString(command, "NSV") == 0)
        recvNoService();
}

// ---- messages

void ConferenceManagerController::sendRequestConferenceNode() {
    const auto *session = LoginSession::sharedInstance();
    // Without a login session the request still goes out, as "RCN;1.1;0;<E>".
    const QByteArray userID = QByteArray::number(session ? session->userID() : 0);
    const QByteArray address = (session ? session->realIPAddress() : QString()).toUtf8();
    socket_->write("RCN;1.1;" + userID + ';' + address + "<E>");
}

void ConferenceManagerController::recvConferenceNode(const QByteArray &data) {
    // The answer is read as address;port. With fewer than two fields the address stays empty and
    // the port 0, and the check below rejects both.
    const QList<QByteArray> fields = stringutils::componentsSeparatedByCString(data, ";");
    const QString nodeAddress = fields.size() >= 2 ? QString::fromUtf8(fields.at(0)) : QString();
    const qint64 nodePort = fields.size() >= 2 ? stringutils::intValue(fields.at(1)) : 0;
    // The manager answers once: an answer that names no node is as good as none, and the call hears it
    // now rather than when the wait for an answer runs out.
    if (!ServiceAddresses::isValidHost(nodeAddress, false) || nodePort <= 0 || nodePort > 65535) {
        fail(QStringLiteral("the conference manager's answer names no relay node"));
        return;
    }
    // Taken before finish drops the list's share, so the rest of this method runs on a live
    // object.
    const auto self = shared_from_this();
    finish();
    auto *call = VideoChatController::sharedInstance();
    // The client has already finished, so a participant who left gets nothing, and the call hears
    // no failure.
    if (!call || !call->participants().contains(participant_)) {
        Log::line(kLogPrefix, QStringLiteral("a relay node came for a participant no longer in the call"));
        return;
    }
    participant_->setIPAddress(nodeAddress);
    // The port was checked to lie in 1 to 65535, so the cast keeps its value.
    participant_->setBasePort(static_cast<quint16>(nodePort));
    ConferenceNodeController::initWithHost(participant_->ipAddress(), participant_->basePort());
    // The invitation carries the node's address and port as received, after this side's node link
    // has been started.
    invite_(participant_->userID(), participant_->name(), nodeAddress, nodePort);
}

void ConferenceManagerController::recvNoService() {
    fail(QStringLiteral("the conference manager has no relay node"));
}
