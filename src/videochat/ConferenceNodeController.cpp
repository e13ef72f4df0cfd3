#include "videochat/ConferenceNodeController.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/PeerMessageWriter.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VIDMessage.h"
#include "videochat/VM4Codec.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatParticipant.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");
constexpr char kEnd[] = "<E>";

const QByteArray &field(const QList<QByteArray> &fields, qsizetype n) {
    if (n < 0 || n >= fields.size()) throw std::runtime_error("missing field " + std::to_string(n));
    return fields.at(n);
}

QList<QByteArray> fieldsOf(const QByteArray &data) {
    return stringutils::componentsSeparatedByCString(data, ";");
}

QString text(const QByteArray &bytes) {
    return orvoutils::stringWithDataBestEncoding(bytes);
}

bool highQualityVideoDefault() {
    return UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("highQualityVideo"));
}

QString ownName() {
    auto *session = LoginSession::sharedInstance();
    return session ? session->displayName() : QString();
}
qint32 ownUserID() {
    auto *session = LoginSession::sharedInstance();
    return session ? session->userID() : 0;
}

double &connectTimeout() {
    static double seconds = ConferenceNodeController::kConnectTimeout;
    return seconds;
}

// Frees a link when the current event is over, so a callback that dropped it can still return into it.
struct LinkDeleter {
    void operator()(ConferenceNodeController *link) const {
        link->close();
        if (QCoreApplication::instance())
            link->deleteLater();
        else
            delete link;
    }
};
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
    std::shared_ptr<ConferenceNodeController> link(new ConferenceNodeController(host, port), LinkDeleter{});
    sControllers().push_back(link);
    if (!link->socket_->connectToHost(host, port, connectTimeout())) {
        Log::line(kLogPrefix,
                  QStringLiteral("could not connect to the relay node %1 port %2").arg(host).arg(port));
        QTimer::singleShot(0, link.get(), [weak = std::weak_ptr<ConferenceNodeController>(link)] {
            if (const auto held = weak.lock()) held->drop();
        });
        return link;
    }
    link->socket_->setKernelBuffers(VCDataClientController::kKernelBufferBytes, 1);
    return link;
}

bool ConferenceNodeController::isPending() const {
    return std::any_of(sControllers().begin(), sControllers().end(),
                       [this](const auto &c) { return c.get() == this; });
}

bool ConferenceNodeController::leaveControllers() {
    auto &list = sControllers();
    const auto it = std::find_if(list.begin(), list.end(), [this](const auto &c) { return c.get() == this; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

void ConferenceNodeController::close() {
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
    leaveControllers();
    remoteAddress_ = socket_->remoteAddress();
    auto *call = VideoChatController::sharedInstance();
    if (!call || !call->associateConfNodeController(self, remoteAddress_)) {
        Log::line(kLogPrefix, QStringLiteral("no participant for the relay node at %1").arg(remoteAddress_));
        dropped_ = true;
        close();
        return;
    }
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
    const auto self = shared_from_this();
    if (dropped_) return;
    dropped_ = true;
    close();
    const bool neverConnected = leaveControllers();
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    if (neverConnected)
        call->confNodeControllerFailed(hostAddress_, hostPort_);
    else
        call->disassociateConfNodeController(this);
}

// ---- reading

void ConferenceNodeController::socketDataAvailable(TCPSocket *) {
    const auto self = shared_from_this();
    while (!dropped_ && socket_ && socket_->bytesAvailable() > 0) {
        PeerMessageFramer::Step step = framer_.next(socket_->buffer());
        if (step.overflow) {
            Log::line(kLogPrefix,
                      QStringLiteral("dropped the relay node %1: message without end").arg(remoteAddress_));
            drop();
            return;
        }
        if (step.consumed == 0) return;
        socket_->skip(step.consumed);
        if (!step.message) continue;
        try {
            dispatchCommand(step.message->command, step.message->data);
        } catch (const std::exception &e) {
            Log::line(kLogPrefix,
                      QStringLiteral("dropped a %1 message from the relay node: %2")
                          .arg(QString::fromLatin1(step.message->command), QString::fromUtf8(e.what())));
        }
    }
}

void ConferenceNodeController::dispatchCommand(const QByteArray &command, const QByteArray &data) {
    using Reader = void (ConferenceNodeController::*)(const QByteArray &);
    static const std::pair<const char *, Reader> table[] = {
        {"PAK", &ConferenceNodeController::receivePAK}, {"ADD", &ConferenceNodeController::receiveADD},
        {"REM", &ConferenceNodeController::receiveREM}, {"VID", &ConferenceNodeController::receiveVID},
        {"VM4", &ConferenceNodeController::receiveVM4}, {"TXT", &ConferenceNodeController::receiveTXT},
    };
    for (const auto &[name, reader] : table) {
        if (stringutils::compareByCString(command, name) == 0) {
            (this->*reader)(data);
            return;
        }
    }
}

void ConferenceNodeController::receivePAK(const QByteArray &data) {
    const auto port = static_cast<quint16>(stringutils::intValue(field(fieldsOf(data), 0)));
    waitingForPAK_ = false;
    if (auto *call = VideoChatController::sharedInstance()) call->setupHostVoicePort(port, this);
}

void ConferenceNodeController::receiveADD(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const qint32 userID = stringutils::intValue(field(fields, 0));
    const QString name = text(field(fields, 1));
    // The node's news of this member's own arrival changes nothing here.
    if (userID == ownUserID()) return;
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    if (call->isUserAlreadyInVideoChat(userID)) {
        call->updateParticipantName(name, userID);
    } else {
        auto participant = std::make_shared<VideoChatParticipant>(userID, name, QString(), 0, QString(),
                                                                  false, false, false);
        participant->setAnnouncingNode(shared_from_this());
        call->addParticipant(participant);
    }
    if (dropped_) return;
    sendSUB(userID);
    if (!highQualityVideoDefault() && !blankFrame().isEmpty()) sendVID(blankFrame(), ownName());
}

void ConferenceNodeController::receiveREM(const QByteArray &data) {
    const qint32 userID = stringutils::intValue(field(fieldsOf(data), 0));
    if (auto *call = VideoChatController::sharedInstance()) call->removeParticipantByUserID(userID);
}

void ConferenceNodeController::receiveVID(const QByteArray &data) {
    const std::optional<VIDMessage> frame = VIDMessage::read(data);
    if (!frame) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameJP(frame->jpeg, frame->name, nullptr);
}

void ConferenceNodeController::receiveVM4(const QByteArray &data) {
    if (!highQualityVideoDefault()) return;
    const auto frame = VM4Codec::decode(data);
    if (!frame) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameMP(frame->frame, frame->userID, nullptr);
}

void ConferenceNodeController::receiveTXT(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const QString sender = text(field(fields, 1));
    const QString message = text(field(fields, 2));
    if (auto *call = VideoChatController::sharedInstance())
        call->processChatMessage(message, sender, false, nullptr);
}

// ---- writing

void ConferenceNodeController::write(const QByteArray &bytes) {
    if (socket_ && !dropped_) socket_->write(bytes);
}

void ConferenceNodeController::sendPUB() {
    write("PUB;1.0;" + QByteArray::number(ownUserID()) + ';' + PeerMessageWriter::clean(ownName()).toUtf8() +
          kEnd);
    waitingForPAK_ = true;
}

void ConferenceNodeController::sendSUB(qint64 userID) {
    write("SUB;" + QByteArray::number(userID) + kEnd);
}

void ConferenceNodeController::sendKCK(qint64 userID) {
    write("KCK;" + QByteArray::number(userID) + kEnd);
}

void ConferenceNodeController::sendVID(const QByteArray &jpeg, const QString &name) {
    if (!waitingForPAK_) write(PeerMessageWriter::vid(jpeg, name));
}

void ConferenceNodeController::sendVM4(const QByteArray &frame, qint32 userID) {
    if (!waitingForPAK_) write(VM4Codec::encode(userID, frame));
}

void ConferenceNodeController::sendTXT(const QString &message, const QString &name) {
    if (!waitingForPAK_) write(PeerMessageWriter::txt(message, name));
}

bool ConferenceNodeController::readyForVideo() const {
    return !waitingForPAK_ && !dropped_ && outgoingBufferLength() == 0;
}

const QByteArray &ConferenceNodeController::blankFrame() {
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
