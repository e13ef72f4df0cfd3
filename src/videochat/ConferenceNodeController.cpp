/*
 * Holds one TCP link to a relay node during a call. initWithHost creates the shared link, keeps it
 * in sControllers while it connects and starts the connection. Once connected, it leaves that
 * list, asks the call to adopt it by remote address and announces this member with PUB. Of the
 * kinds reads accepts, the handlers here take PAK, ADD and REM. PAK lifts the hold on video and
 * text, ADD brings a member into the call and subscribes to them, and REM removes one. drop ends
 * the link once: the call hears of a failed node if it never connected, or detaches it if it did.
 */
#include "videochat/ConferenceNodeController.h"

#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "videochat/LinkStart.h"
#include "videochat/LocalMember.h"
#include "videochat/PeerMessageWriter.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VM4Codec.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatParticipant.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");
// The field readers of the link's messages.
constexpr auto fieldsOf = &LinkReceiver::fieldsOf;
constexpr auto field = &LinkReceiver::field;
// Every message written here ends with this marker.
constexpr char kEnd[] = "<E>";

double &connectTimeout() {
    // setConnectTimeout changes this for links started afterwards.
    static double seconds = ConferenceNodeController::kConnectTimeout;
    return seconds;
}
} // namespace

std::vector<std::shared_ptr<ConferenceNodeController>> &ConferenceNodeController::sControllers() {
    static std::vector<std::shared_ptr<ConferenceNodeController>> controllers;
    return controllers;
}

const std::vector<std::shared_ptr<ConferenceNodeController>> &ConferenceNodeController::pendingControllers() {
    return sControllers();
}

void ConferenceNodeController::setConnectTimeout(double seconds) {
    connectTimeout() = seconds;
}

ConferenceNodeController::ConferenceNodeController(QString host, quint16 port)
    : socket_(std::make_unique<TCPSocket>())
    , hostAddress_(std::move(host))
    , hostPort_(port) {
    socket_->setDelegate(this);
}

ConferenceNodeController::~ConferenceNodeController() {
    close();
}

std::shared_ptr<ConferenceNodeController> ConferenceNodeController::initWithHost(const QString &host,
                                                                                 quint16 port) {
    const auto link = LinkStart::share(new ConferenceNodeController(host, port));
    // This share keeps the link alive until it connects or is dropped.
    sControllers().push_back(link);
    if (!LinkStart::connect(link, *link->socket_, host, port, connectTimeout(),
                            [](ConferenceNodeController &failed) { failed.drop(); })) {
        // When LinkStart::connect returns false, the link is logged and returned without its
        // kernel buffers being set.
        Log::line(kLogPrefix,
                  QStringLiteral("could not connect to the relay node %1 port %2").arg(host).arg(port));
        return link;
    }
    link->socket_->setKernelBuffers(VCDataClientController::kKernelBufferBytes, 1);
    return link;
}

bool ConferenceNodeController::isPending() const {
    // Pending means still in the list, that is, not yet connected and not dropped.
    return std::any_of(sControllers().begin(), sControllers().end(),
                       [this](const auto &c) { return c.get() == this; });
}

bool ConferenceNodeController::leaveControllers() {
    auto &list = sControllers();
    const auto it = std::find_if(list.begin(), list.end(), [this](const auto &c) { return c.get() == this; });
    // The result tells drop whether this link had never connected.
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

void ConferenceNodeController::close() {
    // socket_ is checked because close also runs from the destructor; the delegate is cleared
    // first so the close is not reported back.
    if (socket_) {
        socket_->setDelegate(nullptr);
        socket_->close();
    }
}

qsizetype ConferenceNodeController::outgoingBufferLength() const {
    return socket_ ? socket_->outgoingBufferLength() : 0;
}

// ---- connection events

void ConferenceNodeController::socketConnected(TCPSocket *) {
    const auto self = shared_from_this();
    // Leaving the list first means a later drop counts as a connected link, so the call is asked
    // to disassociate it rather than told it failed.
    leaveControllers();
    remoteAddress_ = socket_->remoteAddress();
    auto *call = VideoChatController::sharedInstance();
    // The call matches the node to a participant by the address actually connected to. When
    // nothing matches, dropped_ is set before close, so a later drop does nothing and the call,
    // which never adopted the link, hears nothing.
    if (!call || !call->associateConfNodeController(self, remoteAddress_)) {
        Log::line(kLogPrefix, QStringLiteral("no participant for the relay node at %1").arg(remoteAddress_));
        dropped_ = true;
        close();
        return;
    }
    // PUB starts the wait for PAK; until then sendVID, sendVM4 and sendTXT write nothing.
    sendPUB();
}

void ConferenceNodeController::socketDisconnected(TCPSocket *) {
    drop();
}

void ConferenceNodeController::socketTimedOut(TCPSocket *) {
    close();
    drop();
}

void ConferenceNodeController::drop() {
    // The share is taken before the early return, so the object outlives leaveControllers dropping
    // the list's share.
    const auto self = shared_from_this();
    // Runs once: a disconnect after a timeout, or after socketConnected turned the link away,
    // finds dropped_ already set.
    if (dropped_) return;
    dropped_ = true;
    close();
    const bool neverConnected = leaveControllers();
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    // A link that never connected is named by the host and port it was made with; a connected one
    // is named by itself.
    if (neverConnected)
        call->confNodeControllerFailed(hostAddress_, hostPort_);
    else
        call->disassociateConfNodeController(this);
}

// ---- reading

void ConferenceNodeController::socketDataAvailable(TCPSocket *) {
    readOn();
}

void ConferenceNodeController::readOn() {
    // A next slice that comes due while the link is being let go finds no owner left: nothing to read for.
    const auto self = weak_from_this().lock();
    if (!self) return;
    receiver_.readAvailable();
}

void ConferenceNodeController::dispatchCommand(const QByteArray &command, const QByteArray &data) {
    receiver_.dispatch(command, data);
}

bool ConferenceNodeController::reads(LinkReceiver::Kind kind) const {
    using K = LinkReceiver::Kind;
    return kind == K::PAK || kind == K::ADD || kind == K::REM || kind == K::VID || kind == K::VM4 ||
           kind == K::TXT;
}

QString ConferenceNodeController::describe() const {
    return QStringLiteral("the relay node %1").arg(remoteAddress_);
}

void ConferenceNodeController::receivePAK(const QByteArray &data) {
    const auto port = static_cast<quint16>(stringutils::intValue(field(fieldsOf(data), 0)));
    // The wait is cleared before the call learns the voice port, which lets video and text through
    // from here on.
    waitingForPAK_ = false;
    if (auto *call = VideoChatController::sharedInstance()) call->setupHostVoicePort(port, this);
}

void ConferenceNodeController::receiveADD(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const qint32 userID = stringutils::intValue(field(fields, 0));
    const QString name = LinkReceiver::name(field(fields, 1));
    // The node's news of this member's own arrival changes nothing here.
    if (userID == LocalMember::userID()) return;
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    // A member already in the call only has their name updated. A new one is added with no address
    // or port of their own, and with this link as the node that announced them.
    if (call->isUserAlreadyInVideoChat(userID)) {
        call->updateParticipantName(name, userID);
    } else {
        auto participant = std::make_shared<VideoChatParticipant>(userID, name, QString(), 0, QString(),
                                                                  false, false, false);
        participant->setAnnouncingNode(shared_from_this());
        call->addParticipant(participant);
    }
    // Checked after the call has been updated; write would refuse a dropped link anyway, but this
    // also skips the subscription and the frame work.
    if (dropped_) return;
    sendSUB(userID);
    // A member who does not send high-quality video sends one black frame to the node; if that
    // frame could not be encoded, nothing is sent.
    if (!LocalMember::takesHighQualityVideo() && !blankFrame().isEmpty())
        sendVID(blankFrame(), LocalMember::displayName());
}

void ConferenceNodeController::receiveREM(const QByteArray &data) {
    const qint32 userID = stringutils::intValue(field(fieldsOf(data), 0));
    if (auto *call = VideoChatController::sharedInstance()) call->removeParticipantByUserID(userID);
}

// ---- writing

void ConferenceNodeController::write(const QByteArray &bytes) {
    // Nothing is written without a socket or after drop.
    if (!socket_ || dropped_) return;
    // At once, so that video waits only for bytes the node has not taken (see readyForVideo).
    socket_->write(bytes);
    socket_->flush();
}

void ConferenceNodeController::sendPUB() {
    write("PUB;1.0;" + QByteArray::number(LocalMember::userID()) + ';' +
          PeerMessageWriter::clean(LocalMember::displayName()).toUtf8() + kEnd);
    waitingForPAK_ = true;
}

void ConferenceNodeController::sendSUB(qint64 userID) {
    write("SUB;" + QByteArray::number(userID) + kEnd);
}

void ConferenceNodeController::sendKCK(qint64 userID) {
    write("KCK;" + QByteArray::number(userID) + kEnd);
}

void ConferenceNodeController::sendVID(const QByteArray &jpeg, const QString &name) {
    // Before PAK the frame is discarded, not queued.
    if (!waitingForPAK_) write(PeerMessageWriter::vid(jpeg, name));
}

void ConferenceNodeController::sendVM4(const QByteArray &frame, qint32 userID) {
    if (!waitingForPAK_) write(VM4Codec::encode(userID, frame));
}

void ConferenceNodeController::sendTXT(const QString &message, const QString &name) {
    if (!waitingForPAK_) write(PeerMessageWriter::txt(message, name));
}

bool ConferenceNodeController::readyForVideo() const {
    // While any bytes of the last frame remain in the outgoing buffer, outgoingBufferLength is
    // above 0, so the next frame waits.
    return !waitingForPAK_ && !dropped_ && outgoingBufferLength() == 0;
}

const QByteArray &ConferenceNodeController::blankFrame() {
    // Encoded once, on first use, as a 320×240 black JPEG. If the writer fails, the cached value
    // is empty and callers send no frame.
    static const QByteArray frame = [] {
        QImage picture(320, 240, QImage::Format_RGB888);
        picture.fill(Qt::black);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        return writer.write(picture) ? bytes : QByteArray();
    }();
    return frame;
}
