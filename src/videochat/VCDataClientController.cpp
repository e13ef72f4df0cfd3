#include "videochat/VCDataClientController.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/PeerMessageWriter.h"
#include "videochat/VM4Codec.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatParticipant.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");

// The n-th field; a reader that needs a missing field fails and its message is dropped.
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

// The bytes from position up to the next ";" within the data, moving past it; none without one.
std::optional<QByteArray> nextDataField(const QByteArray &data, qsizetype &position) {
    if (position >= data.size()) return std::nullopt;
    const qsizetype end = data.indexOf(';', position);
    if (end < 0) return std::nullopt;
    QByteArray value = data.mid(position, end - position);
    position = end + 1;
    return value;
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
quint16 ownBasePort() {
    auto *session = LoginSession::sharedInstance();
    return session ? session->basePort()
                   : static_cast<quint16>(
                         UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("basePort")));
}

double &connectTimeout() {
    static double seconds = VCDataClientController::kConnectTimeout;
    return seconds;
}

// Frees a link when the current event is over, so a callback that dropped it can still return into it.
struct LinkDeleter {
    void operator()(VCDataClientController *link) const {
        link->close();
        if (QCoreApplication::instance())
            link->deleteLater();
        else
            delete link;
    }
};
} // namespace

std::vector<std::shared_ptr<VCDataClientController>> &VCDataClientController::sControllers() {
    static std::vector<std::shared_ptr<VCDataClientController>> controllers;
    return controllers;
}

const std::vector<std::shared_ptr<VCDataClientController>> &VCDataClientController::pendingControllers() {
    return sControllers();
}

VCDataClientController::VCDataClientController(Role role, std::unique_ptr<TCPSocket> socket)
    : role_(role)
    , socket_(std::move(socket)) {
    socket_->setDelegate(this);
    syncTimer_.setSingleShot(true);
    connect(&syncTimer_, &QTimer::timeout, this, [this] {
        Log::line(kLogPrefix, QStringLiteral("peer %1 did not name itself in time").arg(remoteAddress_));
        close();
        drop();
    });
}

VCDataClientController::~VCDataClientController() {
    close();
}

std::shared_ptr<VCDataClientController> VCDataClientController::make(Role role,
                                                                     std::unique_ptr<TCPSocket> socket) {
    std::shared_ptr<VCDataClientController> link(new VCDataClientController(role, std::move(socket)),
                                                 LinkDeleter{});
    sControllers().push_back(link);
    return link;
}

std::shared_ptr<VCDataClientController>
VCDataClientController::initWithSocket(std::unique_ptr<TCPSocket> socket) {
    // The wrapper reports the accepted connection from the event loop, before any data.
    return make(Role::AcceptedByHost, std::move(socket));
}

std::shared_ptr<VCDataClientController> VCDataClientController::initWithHost(const QString &host,
                                                                             quint16 basePort) {
    auto link = make(Role::GuestToHost, std::make_unique<TCPSocket>());
    link->hostAddress_ = host;
    link->hostBasePort_ = basePort;
    const auto port = static_cast<quint16>(basePort + 1);
    if (!link->socket_->connectToHost(host, port, connectTimeout())) {
        Log::line(kLogPrefix,
                  QStringLiteral("could not connect to %1 port %2").arg(host, QString::number(port)));
        QTimer::singleShot(0, link.get(), [raw = link.get()] { raw->connectFailed(); });
        return link;
    }
    link->socket_->setKernelBuffers(kKernelBufferBytes, 1);
    return link;
}

void VCDataClientController::setConnectTimeout(double seconds) {
    connectTimeout() = seconds;
}

bool VCDataClientController::leaveControllers() {
    auto &list = sControllers();
    const auto it = std::find_if(list.begin(), list.end(), [this](const auto &c) { return c.get() == this; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

void VCDataClientController::close() {
    syncTimer_.stop();
    if (socket_) {
        socket_->setDelegate(nullptr);
        socket_->close();
    }
}

qsizetype VCDataClientController::outgoingBufferLength() const {
    return socket_ ? socket_->outgoingBufferLength() : 0;
}

// ---- connection events

void VCDataClientController::socketConnected(TCPSocket *) {
    connectionEstablished();
}

void VCDataClientController::connectionEstablished() {
    const auto self = shared_from_this();
    leaveControllers();
    remoteAddress_ = socket_->remoteAddress();
    localAddress_ = socket_->localAddress();
    auto *call = VideoChatController::sharedInstance();
    if (!call || !call->associateDataController(self, remoteAddress_)) {
        Log::line(kLogPrefix, QStringLiteral("no participant for a link from %1").arg(remoteAddress_));
        close();
        return;
    }
    if (role_ == Role::GuestToHost) sendINI();
    waitForSync_ = true;
    if (role_ == Role::AcceptedByHost) syncTimer_.start(kSyncTimeoutMs);
}

void VCDataClientController::connectFailed() {
    const auto self = shared_from_this();
    if (dropped_) return;
    dropped_ = true;
    close();
    leaveControllers();
    if (auto *call = VideoChatController::sharedInstance()) call->dataControllerFailed(self);
}

void VCDataClientController::socketDisconnected(TCPSocket *) {
    if (std::any_of(sControllers().begin(), sControllers().end(),
                    [this](const auto &c) { return c.get() == this; }))
        connectFailed();
    else
        drop();
}

void VCDataClientController::socketTimedOut(TCPSocket *) {
    close();
    socketDisconnected(nullptr);
}

void VCDataClientController::drop() {
    const auto self = shared_from_this();
    if (dropped_) return;
    dropped_ = true;
    syncTimer_.stop();
    leaveControllers();
    if (auto *call = VideoChatController::sharedInstance()) call->disassociateDataController(self.get());
}

// ---- reading

void VCDataClientController::socketDataAvailable(TCPSocket *) {
    const auto self = shared_from_this();
    while (!dropped_ && socket_ && socket_->bytesAvailable() > 0) {
        PeerMessageFramer::Step step = framer_.next(socket_->buffer());
        if (step.overflow) {
            Log::line(kLogPrefix,
                      QStringLiteral("dropped a link from %1: message without end").arg(remoteAddress_));
            close();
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
                      QStringLiteral("dropped a %1 message: %2")
                          .arg(QString::fromLatin1(step.message->command), QString::fromUtf8(e.what())));
        }
    }
}

void VCDataClientController::dispatchCommand(const QByteArray &command, const QByteArray &data) {
    using Reader = void (VCDataClientController::*)(const QByteArray &);
    struct Entry {
        const char *command;
        Reader reader;
        bool hostOnly;  // arrives only on a link the host accepted
        bool guestOnly; // arrives only on a guest's link to its host
    };
    static const Entry table[] = {
        {"INI", &VCDataClientController::receiveINI, true, false},
        {"SYN", &VCDataClientController::receiveSYN, false, true},
        {"ADD", &VCDataClientController::receiveADD, false, true},
        {"REM", &VCDataClientController::receiveREM, false, true},
        {"SSY", &VCDataClientController::receiveSSY, false, false},
        {"ESY", &VCDataClientController::receiveESY, false, false},
        {"KCK", &VCDataClientController::receiveKCK, false, false},
        {"VID", &VCDataClientController::receiveVID, false, false},
        {"VM4", &VCDataClientController::receiveVM4, false, false},
        {"TXT", &VCDataClientController::receiveTXT, false, false},
    };
    for (const Entry &entry : table) {
        if (stringutils::compareByCString(command, entry.command) != 0) continue;
        if ((entry.hostOnly && role_ != Role::AcceptedByHost) ||
            (entry.guestOnly && role_ != Role::GuestToHost)) {
            Log::line(kLogPrefix, QStringLiteral("dropped %1 from %2: not allowed on this link")
                                      .arg(QString::fromLatin1(command), remoteAddress_));
            return;
        }
        (this->*entry.reader)(data);
        return;
    }
}

void VCDataClientController::receiveINI(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const qint32 userID = stringutils::intValue(field(fields, 8));
    const QString name = text(field(fields, 0));
    const bool highQuality = field(fields, 5) == "MP4";
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    if (!call->updateParticipantForDataController(this, userID, name)) {
        Log::line(kLogPrefix, QStringLiteral("closed a link from %1: user %2 was not invited from there")
                                  .arg(remoteAddress_, QString::number(userID)));
        close();
        drop();
        return;
    }
    if (!highQuality) call->setIsHighQuality(false);
    sendSSY();
    sendSYN();
    sendESY();
    waitForSync_ = false;
    syncTimer_.stop();
    call->completeCallInitiation();
}

void VCDataClientController::addAnnouncedMember(qint32 userID, const QString &name, const QString &address,
                                                quint16 basePort) {
    auto *call = VideoChatController::sharedInstance();
    if (!call || userID == ownUserID() || call->isUserAlreadyInVideoChat(userID)) return;
    auto participant = std::make_shared<VideoChatParticipant>(userID, name, address, basePort, QString(),
                                                              false, false, false);
    call->addParticipant(participant);
}

void VCDataClientController::receiveSYN(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const qint64 count = stringutils::intValue(field(fields, 0));
    const qint64 blockSize = stringutils::intValue(field(fields, 1));
    if (blockSize < 11) throw std::runtime_error("bad block size");
    // Only blocks whose fields are all present are read, whatever the count claims.
    for (qint64 k = 0; k < count; ++k) {
        const qint64 u = 12 + k * blockSize;
        if (u >= fields.size()) break;
        if (QString::fromLatin1(fields.at(u - 1)).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            continue;
        addAnnouncedMember(stringutils::intValue(fields.at(u)), text(fields.at(u - 10)),
                           text(fields.at(u - 7)),
                           static_cast<quint16>(stringutils::intValue(fields.at(u - 2))));
        if (dropped_) return;
    }
    waitForSync_ = false;
    if (auto *call = VideoChatController::sharedInstance()) call->completeCallInitiation();
}

void VCDataClientController::receiveADD(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    addAnnouncedMember(stringutils::intValue(field(fields, 9)), text(field(fields, 0)),
                       text(field(fields, 3)), static_cast<quint16>(stringutils::intValue(field(fields, 8))));
}

void VCDataClientController::receiveREM(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const qint32 userID = stringutils::intValue(field(fields, 3));
    const QString name = text(field(fields, 0));
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    call->processAdminMessage(VideoChatController::tr("%1 has left the VideoChat").arg(name), 2);
    call->removeParticipantByUserID(userID);
}

void VCDataClientController::receiveSSY(const QByteArray &) {}
void VCDataClientController::receiveESY(const QByteArray &) {}

void VCDataClientController::receiveKCK(const QByteArray &) {
    drop();
}

void VCDataClientController::receiveVID(const QByteArray &data) {
    qsizetype position = 0;
    quint32 length = 0;
    const auto name = nextDataField(data, position);
    if (const auto countField = name ? nextDataField(data, position) : std::nullopt) {
        const auto count = static_cast<quint32>(stringutils::intValue(*countField));
        std::optional<QByteArray> value;
        for (int i = 0; i < 3 && (i == 0 || value); ++i) // width, height, length
            value = nextDataField(data, position);
        for (quint32 extra = 0; value && count >= 5 && extra < count - 4; ++extra) {
            auto further = nextDataField(data, position);
            if (!further) {
                value.reset();
                break;
            }
            value = further;
        }
        if (value) length = static_cast<quint32>(stringutils::intValue(*value));
    }
    if (length == 0 || length != static_cast<quint64>(data.size() - position)) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameJP(data.mid(position), text(*name), this);
}

void VCDataClientController::receiveVM4(const QByteArray &data) {
    if (!highQualityVideoDefault()) return;
    const auto frame = VM4Codec::decode(data);
    if (!frame) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameMP(frame->frame, frame->userID, this);
}

void VCDataClientController::receiveTXT(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    const QString sender = text(field(fields, 1));
    const QString message = text(field(fields, 2));
    if (auto *call = VideoChatController::sharedInstance())
        call->processChatMessage(message, sender, false, this);
}

// ---- writing

void VCDataClientController::write(const QByteArray &bytes) {
    if (socket_ && !dropped_) socket_->write(bytes);
}

void VCDataClientController::sendINI() {
    write(PeerMessageWriter::ini(ownName(), highQualityVideoDefault(), localAddress_, ownBasePort(),
                                 ownUserID()));
}

void VCDataClientController::sendSSY() {
    write(PeerMessageWriter::ssy(ownName(), ownUserID()));
}

void VCDataClientController::sendESY() {
    write(PeerMessageWriter::esy(ownName(), ownUserID()));
}

void VCDataClientController::sendSYN() {
    auto *call = VideoChatController::sharedInstance();
    QList<PeerMessageWriter::Member> others;
    if (call) {
        for (const auto &p : call->participants()) {
            if (p->dataController() && p->dataController() != this)
                others.append({p->name(), p->ipAddress(), p->basePort(), p->userID()});
        }
    }
    const PeerMessageWriter::Member host{ownName(), localAddress_, ownBasePort(), ownUserID()};
    write(PeerMessageWriter::syn(host, call && call->isHighQuality(), others));
}

void VCDataClientController::sendADD(const VideoChatParticipant &p) {
    write(PeerMessageWriter::ssy(p.name(), p.userID()));
    write(PeerMessageWriter::add({p.name(), p.ipAddress(), p.basePort(), p.userID()},
                                 highQualityVideoDefault()));
    write(PeerMessageWriter::esy(p.name(), p.userID()));
}

void VCDataClientController::sendREM(const VideoChatParticipant &p, const QString &reason) {
    write(PeerMessageWriter::ssy(p.name(), p.userID()));
    write(PeerMessageWriter::rem(p.name(), reason, p.userID()));
    write(PeerMessageWriter::esy(p.name(), p.userID()));
}

void VCDataClientController::sendKCK(const VideoChatParticipant &p, const QString &reason) {
    write(PeerMessageWriter::kck(p.name(), reason, p.userID()));
}

void VCDataClientController::writeVideo(const QByteArray &message, bool isMine) {
    if (waitForSync_) return;
    write(message);
    (isMine ? lastMine_ : lastTheirs_) = currentTicks();
}

void VCDataClientController::sendVID(const QByteArray &jpeg, const QString &name, bool isMine) {
    if (!waitForSync_) writeVideo(PeerMessageWriter::vid(jpeg, name), isMine);
}

void VCDataClientController::sendVM4(const QByteArray &frame, qint32 userID, bool isMine) {
    if (!waitForSync_) writeVideo(VM4Codec::encode(userID, frame), isMine);
}

void VCDataClientController::sendTXT(const QString &message, const QString &from) {
    if (!waitForSync_) write(PeerMessageWriter::txt(message, from));
}

// ---- flow control

quint32 VCDataClientController::currentTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<quint32>(ms * 60 / 1000);
}

bool VCDataClientController::readyForVideo(qsizetype queued, quint32 elapsedTicks) {
    if (queued == 0) return true;
    if (queued > 18432) return false;
    if (queued > 12288) return elapsedTicks > 60;
    if (queued > 6144) return elapsedTicks > 30;
    return elapsedTicks > 15;
}

bool VCDataClientController::readyForVideo(bool isMine) const {
    if (waitForSync_ || dropped_) return false;
    const quint32 elapsed = currentTicks() - (isMine ? lastMine_ : lastTheirs_);
    return readyForVideo(outgoingBufferLength(), elapsed);
}
