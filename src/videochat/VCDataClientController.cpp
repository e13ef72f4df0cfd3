/*
 * Each controller runs one peer link. make puts it in the class-wide pending list until
 * connectionEstablished or connectFailed settles the connection; after that the call holds it
 * through associateDataController. Incoming bytes go through receiver_, which asks reads() whether
 * the role may take a message and then calls the matching receiveXXX. After the connection comes
 * up, the link waits for sync: a guest sends INI and waits for SYN, while the host answers INI
 * with SSY, SYN and ESY. Until sync ends, video is refused and text lines are held. Afterwards,
 * video is paced by the bytes still queued and the ticks since the last frame of that kind.
 */
#include "videochat/VCDataClientController.h"

#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "videochat/LinkStart.h"
#include "videochat/LocalMember.h"
#include "videochat/PeerMessageWriter.h"
#include "videochat/VM4Codec.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatParticipant.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");
// The field readers of the link's messages.
constexpr auto fieldsOf = &LinkReceiver::fieldsOf;
constexpr auto field = &LinkReceiver::field;
constexpr auto text = &LinkReceiver::text;
constexpr auto name = &LinkReceiver::name;

// This is a function-local static, so setConnectTimeout changes the value for every later
// initWithHost. It starts at kConnectTimeout.
double &connectTimeout() {
    static double seconds = VCDataClientController::kConnectTimeout;
    return seconds;
}
} // namespace

// A share held here keeps a link alive while its connection has not settled.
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
    // Socket events come here until close clears the delegate.
    socket_->setDelegate(this);
    syncTimer_.setSingleShot(true);
    // The timer is started only for Role::AcceptedByHost, when the connection comes up. On
    // time-out the link is closed and then reported dropped.
    connect(&syncTimer_, &QTimer::timeout, this, [this] {
        Log::line(kLogPrefix, QStringLiteral("peer %1 did not name itself in time").arg(remoteAddress_));
        close();
        drop();
    });
}

VCDataClientController::~VCDataClientController() {
    // Clearing the delegate in close stops the socket from reporting to a link that is being
    // freed.
    close();
}

std::shared_ptr<VCDataClientController> VCDataClientController::make(Role role,
                                                                     std::unique_ptr<TCPSocket> socket) {
    // The constructor is private, so LinkStart::share wraps the raw pointer. The list's share
    // keeps the link alive until its connection settles.
    const auto link = LinkStart::share(new VCDataClientController(role, std::move(socket)));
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
    // The host listens on its base port plus one; for example, base port 5000 gives 5001. A base
    // port of 65535 wraps to 0.
    const auto port = static_cast<quint16>(basePort + 1);
    if (!LinkStart::connect(link, *link->socket_, host, port, connectTimeout(),
                            [](VCDataClientController &failed) { failed.connectFailed(); })) {
        Log::line(kLogPrefix,
                  QStringLiteral("could not connect to %1 port %2").arg(host, QString::number(port)));
        // The link is returned even when the connect could not start, and its kernel buffers are
        // then left unset.
        return link;
    }
    link->socket_->setKernelBuffers(kKernelBufferBytes, 1);
    return link;
}

void VCDataClientController::setConnectTimeout(double seconds) {
    connectTimeout() = seconds;
}

// Erasing may release the last share, so every caller first takes its own share with
// shared_from_this. The function returns false when this link is not in the list.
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
        // The delegate is cleared before the close, so closing reports no disconnect back here.
        // socket_ itself is kept, so outgoingBufferLength can still read it.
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
    // self keeps the link alive across leaveControllers, until the call has taken its own share.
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
    // Only the guest speaks first. Both sides then wait for sync, but only the host times the
    // guest.
    if (role_ == Role::GuestToHost) sendINI();
    waitForSync_ = true;
    if (role_ == Role::AcceptedByHost) syncTimer_.start(kSyncTimeoutMs);
}

void VCDataClientController::connectFailed() {
    const auto self = shared_from_this();
    // dropped_ makes failure and drop reports happen once between them, whichever comes first.
    if (dropped_) return;
    dropped_ = true;
    close();
    leaveControllers();
    if (auto *call = VideoChatController::sharedInstance()) call->dataControllerFailed(self);
}

void VCDataClientController::socketDisconnected(TCPSocket *) {
    // A link still in the pending list never settled its connection, so the end is reported as a
    // connect failure. Otherwise the call is told the link dropped.
    if (std::any_of(sControllers().begin(), sControllers().end(),
                    [this](const auto &c) { return c.get() == this; }))
        connectFailed();
    else
        drop();
}

void VCDataClientController::socketTimedOut(TCPSocket *) {
    // Closing first clears the delegate, so nothing more arrives from the socket; then the
    // disconnect path runs.
    close();
    socketDisconnected(nullptr);
}

void VCDataClientController::drop() {
    const auto self = shared_from_this();
    if (dropped_) return;
    dropped_ = true;
    syncTimer_.stop();
    // A link dropped before its connection settled also leaves the pending list here.
    leaveControllers();
    if (auto *call = VideoChatController::sharedInstance()) call->disassociateDataController(self.get());
}

// ---- reading

void VCDataClientController::socketDataAvailable(TCPSocket *) {
    readOn();
}

void VCDataClientController::readOn() {
    // A next slice that comes due while the link is being let go finds no owner left: nothing to read for.
    const auto self = weak_from_this().lock();
    if (!self) return;
    receiver_.readAvailable();
}

void VCDataClientController::dispatchCommand(const QByteArray &command, const QByteArray &data) {
    receiver_.dispatch(command, data);
}

bool VCDataClientController::reads(LinkReceiver::Kind kind) const {
    using K = LinkReceiver::Kind;
    // The role decides which messages are read. INI is read only on the host side; SYN, ADD and
    // REM only on the guest side; PAK never; every other kind on both. For example, an INI
    // reaching a guest gets false.
    switch (kind) {
    case K::INI:
        return role_ == Role::AcceptedByHost; // a guest names itself to its host
    case K::SYN:
    case K::ADD:
    case K::REM:
        return role_ == Role::GuestToHost; // the host tells its guests who is in the call
    case K::PAK:
        return false; // relay nodes only
    default:
        return true;
    }
}

QString VCDataClientController::describe() const {
    return QStringLiteral("the link with %1").arg(remoteAddress_);
}

void VCDataClientController::closeAndDrop() {
    close();
    drop();
}

void VCDataClientController::receiveINI(const QByteArray &data) {
    // INI fields used: 0 is the name, 5 is the mode and 8 is the user ID. Any mode other than
    // "MP4" turns the call's high quality off.
    const QList<QByteArray> fields = fieldsOf(data);
    const qint32 userID = stringutils::intValue(field(fields, 8));
    const QString peerName = name(field(fields, 0));
    const bool highQuality = field(fields, 5) == "MP4";
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    if (!call->updateParticipantForDataController(this, userID, peerName)) {
        Log::line(kLogPrefix, QStringLiteral("closed a link from %1: user %2 was not invited from there")
                                  .arg(remoteAddress_, QString::number(userID)));
        close();
        // Closing and dropping are done together, so the socket is shut and the call is told the
        // link is gone.
        drop();
        return;
    }
    if (!highQuality) call->setIsHighQuality(false);
    // SSY, SYN and ESY go out in this order. The sync then ends, which sends the held text, before
    // the call completes its initiation.
    sendSSY();
    sendSYN();
    sendESY();
    syncDone();
    syncTimer_.stop();
    call->completeCallInitiation();
}

void VCDataClientController::addAnnouncedMember(qint32 userID, const QString &name, const QString &address,
                                                quint16 basePort) {
    auto *call = VideoChatController::sharedInstance();
    // The local member and users already in the call are skipped, so a repeated announcement adds
    // nobody twice.
    if (!call || userID == LocalMember::userID() || call->isUserAlreadyInVideoChat(userID)) return;
    auto participant = std::make_shared<VideoChatParticipant>(userID, name, address, basePort, QString(),
                                                              false, false, false);
    call->addParticipant(participant);
}

void VCDataClientController::receiveSYN(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    // SYN fields: 0 is the block count and 1 is the block size. Block k ends at u = 12 +
    // k·blockSize, where its user ID sits; u-1 holds a flag, u-10 the name, u-7 the address and
    // u-2 the base port. With a block size of 11, block 0 uses fields 2, 5, 10, 11 and 12, and
    // block 1 ends at 23.
    const qint64 count = stringutils::intValue(field(fields, 0));
    const qint64 blockSize = stringutils::intValue(field(fields, 1));
    // With at least 11 fields per block, a block's name field (u-10) always lies past the previous
    // block's user ID, so blocks never overlap.
    if (blockSize < 11) throw std::runtime_error("bad block size");
    // Only blocks whose fields are all present are read, whatever the count claims.
    for (qint64 k = 0; k < count; ++k) {
        const qint64 u = 12 + k * blockSize;
        if (u >= fields.size()) break;
        // A block whose flag reads "TRUE", in any letter case, is skipped.
        if (QString::fromLatin1(fields.at(u - 1)).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            continue;
        addAnnouncedMember(stringutils::intValue(fields.at(u)), name(fields.at(u - 10)),
                           text(fields.at(u - 7)),
                           static_cast<quint16>(stringutils::intValue(fields.at(u - 2))));
        // If adding a member got this link dropped, the function returns before the sync is ended.
        if (dropped_) return;
    }
    syncDone();
    if (auto *call = VideoChatController::sharedInstance()) call->completeCallInitiation();
}

void VCDataClientController::receiveADD(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    // ADD fields: 0 is the name, 3 the address, 8 the base port and 9 the user ID.
    addAnnouncedMember(stringutils::intValue(field(fields, 9)), name(field(fields, 0)),
                       text(field(fields, 3)), static_cast<quint16>(stringutils::intValue(field(fields, 8))));
}

void VCDataClientController::receiveREM(const QByteArray &data) {
    const QList<QByteArray> fields = fieldsOf(data);
    // REM fields: 0 is the name and 3 the user ID. The notice is posted before the participant is
    // removed.
    const qint32 userID = stringutils::intValue(field(fields, 3));
    const QString leaver = name(field(fields, 0));
    auto *call = VideoChatController::sharedInstance();
    if (!call) return;
    call->processAdminMessage(VideoChatController::tr("%1 has left the VideoChat").arg(leaver), 2);
    call->removeParticipantByUserID(userID);
}

void VCDataClientController::receiveKCK(const QByteArray &) {
    drop();
}

// ---- writing

void VCDataClientController::write(const QByteArray &bytes) {
    // Nothing is written once the link is dropped or when it has no socket.
    if (!socket_ || dropped_) return;
    // At once, so that the bytes the flow control sees waiting are those the far end has not taken:
    // left to the event loop, the frames written a moment before (the host's own and those it passes
    // on) would still count and hold back the next.
    socket_->write(bytes);
    socket_->flush();
}

void VCDataClientController::sendINI() {
    write(PeerMessageWriter::ini(LocalMember::displayName(), LocalMember::takesHighQualityVideo(),
                                 localAddress_, LocalMember::basePort(), LocalMember::userID()));
}

void VCDataClientController::sendSSY() {
    write(PeerMessageWriter::ssy(LocalMember::displayName(), LocalMember::userID()));
}

void VCDataClientController::sendESY() {
    write(PeerMessageWriter::esy(LocalMember::displayName(), LocalMember::userID()));
}

void VCDataClientController::sendSYN() {
    auto *call = VideoChatController::sharedInstance();
    QList<PeerMessageWriter::Member> others;
    if (call) {
        for (const auto &p : call->participants()) {
            // Only participants linked through some other link are listed, so the far end never
            // appears in its own SYN.
            if (p->dataController() && p->dataController() != this)
                others.append({p->name(), p->ipAddress(), p->basePort(), p->userID()});
        }
    }
    // The host block carries the local address as seen on this socket, so it is the address the
    // guest reached.
    const PeerMessageWriter::Member host{LocalMember::displayName(), localAddress_, LocalMember::basePort(),
                                         LocalMember::userID()};
    write(PeerMessageWriter::syn(host, call && call->isHighQuality(), others));
}

void VCDataClientController::sendADD(const VideoChatParticipant &p) {
    // The ADD message is framed by SSY and ESY carrying the added participant's name and ID.
    write(PeerMessageWriter::ssy(p.name(), p.userID()));
    write(PeerMessageWriter::add({p.name(), p.ipAddress(), p.basePort(), p.userID()},
                                 LocalMember::takesHighQualityVideo()));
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
    // The check is repeated here so that no frame is built while the link is syncing.
    if (!waitForSync_) writeVideo(PeerMessageWriter::vid(jpeg, name), isMine);
}

void VCDataClientController::sendVM4(const QByteArray &frame, qint32 userID, bool isMine) {
    if (!waitForSync_) writeVideo(VM4Codec::encode(userID, frame), isMine);
}

void VCDataClientController::sendTXT(const QString &message, const QString &from) {
    // During sync the limit counts the held lines; afterwards, the socket's unsent bytes. For
    // example, 300 KiB waiting exceeds 256 KiB, so the line is dropped.
    const qsizetype waiting = waitForSync_ ? heldText_.size() : outgoingBufferLength();
    if (waiting > kMaxUnsentTextBytes) {
        // std::exchange logs only the first line of each run of drops. The next line that is
        // accepted clears the flag.
        if (!std::exchange(droppingText_, true))
            Log::line(kLogPrefix, QStringLiteral("dropping text lines to %1 until it takes what is waiting")
                                      .arg(remoteAddress_));
        return;
    }
    droppingText_ = false;
    const QByteArray line = PeerMessageWriter::txt(message, from);
    if (waitForSync_)
        heldText_ += line;
    else
        write(line);
}

void VCDataClientController::syncDone() {
    waitForSync_ = false;
    // std::exchange empties heldText_, and all held lines go out in one write.
    if (!heldText_.isEmpty()) write(std::exchange(heldText_, {}));
}

// ---- flow control

quint32 VCDataClientController::currentTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Milliseconds are converted to sixtieths of a second; for example, 1500 ms gives 90 ticks.
    // The value is cut to 32 bits and wraps around.
    return static_cast<quint32>(ms * 60 / 1000);
}

bool VCDataClientController::readyForVideo(qsizetype queued, quint32 elapsedTicks) {
    // An empty queue always accepts a frame. Above 18432 bytes no frame is accepted. Above 12288
    // bytes the gap must exceed 60 ticks (one second), above 6144 bytes 30 ticks, and otherwise 15
    // ticks. For example, 7000 bytes queued with 31 ticks elapsed is ready.
    if (queued == 0) return true;
    if (queued > 18432) return false;
    if (queued > 12288) return elapsedTicks > 60;
    if (queued > 6144) return elapsedTicks > 30;
    return elapsedTicks > 15;
}

bool VCDataClientController::readyForVideo(bool isMine) const {
    if (waitForSync_ || dropped_) return false;
    // Unsigned subtraction gives the right gap even after the tick count wraps around.
    const quint32 elapsed = currentTicks() - (isMine ? lastMine_ : lastTheirs_);
    return readyForVideo(outgoingBufferLength(), elapsed);
}
