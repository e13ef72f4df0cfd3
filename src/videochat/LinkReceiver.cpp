/*
 * Reads a link's socket in timed slices through the framer, matches each message's command against
 * one fixed table, and hands it either to the link's own reader or to the frame and chat readers
 * here, which pass what they decode to the call controller when one exists. A slice that runs out
 * is continued by a zero-interval timer that asks the link to read on, rather than by calling
 * readAvailable directly. The field helpers throw on a missing field, and the framer's guard turns
 * that into one dropped, logged message.
 */
#include "videochat/LinkReceiver.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/DisplayNames.h"
#include "platform/Log.h"
#include "platform/TCPSocket.h"
#include "videochat/LocalMember.h"
#include "videochat/VIDMessage.h"
#include "videochat/VM4Codec.h"
#include "videochat/VideoChatController.h"

#include <QElapsedTimer>
#include <stdexcept>

namespace {
const QString kLogPrefix = QStringLiteral("[VC]");

using Reader = void (*)(LinkReceiver::Link &, LinkReceiver &, const QByteArray &);

// One row of the table: the command bytes compared, the kind the link is asked whether it reads,
// and the reader called.
struct Entry {
    const char *command;
    LinkReceiver::Kind kind;
    Reader read;
};

// Turns a Link member reader into a plain function pointer the table can hold; the receiver
// argument is ignored.
template <void (LinkReceiver::Link::*reader)(const QByteArray &)>
void linkReads(LinkReceiver::Link &link, LinkReceiver &, const QByteArray &data) {
    (link.*reader)(data);
}
} // namespace

// Every message kind of both links, in the order a command is compared with them.
void LinkReceiver::dispatch(const QByteArray &command, const QByteArray &data) {
    using K = Kind;
    // Built once; the captureless lambdas convert to Reader, so link readers and receiver readers
    // share one row type.
    static const Entry table[] = {
        {"INI", K::INI, linkReads<&Link::receiveINI>},
        {"SYN", K::SYN, linkReads<&Link::receiveSYN>},
        {"ADD", K::ADD, linkReads<&Link::receiveADD>},
        {"REM", K::REM, linkReads<&Link::receiveREM>},
        {"SSY", K::SSY, linkReads<&Link::receiveSSY>},
        {"ESY", K::ESY, linkReads<&Link::receiveESY>},
        {"KCK", K::KCK, linkReads<&Link::receiveKCK>},
        {"PAK", K::PAK, linkReads<&Link::receivePAK>},
        {"VID", K::VID, [](Link &, LinkReceiver &r, const QByteArray &d) { r.receiveVID(d); }},
        {"VM4", K::VM4, [](Link &, LinkReceiver &r, const QByteArray &d) { r.receiveVM4(d); }},
        {"TXT", K::TXT, [](Link &, LinkReceiver &r, const QByteArray &d) { r.receiveTXT(d); }},
    };
    for (const Entry &entry : table) {
        // A non-zero result means no match; a command matching no row leaves the loop and is
        // ignored without a log.
        if (stringutils::compareByCString(command, entry.command) != 0) continue;
        // The kind is checked before any reader runs, so a link's empty default readers and the
        // shared ones are reached only for kinds it reads.
        if (!link_.reads(entry.kind)) {
            Log::line(kLogPrefix, QStringLiteral("dropped %1 from %2: not read on this link")
                                      .arg(QString::fromLatin1(command), link_.describe()));
            return;
        }
        // A reader that throws lets the exception out to the framer's guard, which drops and logs
        // just this message.
        entry.read(link_, *this, data);
        return;
    }
}

LinkReceiver::LinkReceiver(Link &link)
    : link_(link) {
    // Single-shot at interval 0: the next slice starts on the next turn of the event loop, after
    // pending window events.
    resume_.setSingleShot(true);
    resume_.setInterval(0);
    QObject::connect(&resume_, &QTimer::timeout, [this] { link_.readOn(); });
}

void LinkReceiver::readAvailable() {
    TCPSocket *socket = link_.receivingSocket();
    if (!socket) return;
    // The limit is set only when it differs; kInputLimit is two messages of the framer's default
    // cap.
    if (socket->inputLimit() != kInputLimit) socket->setInputLimit(kInputLimit);
    QElapsedTimer slice;
    slice.start();
    bool sliceOver = false;
    framer_.readFrom(
        *socket, link_.describe(),
        [&] {
            // Recorded here so that, after readFrom returns, a stop because the slice ran out is
            // told from a stop because the input emptied.
            sliceOver = slice.elapsed() >= kReadSliceMs;
            return !link_.isDropped() && !sliceOver;
        },
        [this](const PeerMessage &message) { dispatch(message.command, message.data); },
        [this] {
            // The framer found more than its cap without "<E>"; the link closes and reports itself
            // dropped, which also ends the slice.
            Log::line(kLogPrefix, QStringLiteral("dropped %1: message without end").arg(link_.describe()));
            link_.closeAndDrop();
        });
    // A handler may have dropped the link or taken its socket away.
    if (sliceOver && !link_.isDropped() && link_.receivingSocket()) resume_.start();
}

// ---- the readers both links share

void LinkReceiver::receiveVID(const QByteArray &data) {
    // An unreadable frame gives no value and is skipped without a log.
    const std::optional<VIDMessage> frame = VIDMessage::read(data);
    if (!frame) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameJP(frame->jpeg, frequentName(frame->name), link_.deliveringLink());
}

void LinkReceiver::receiveVM4(const QByteArray &data) {
    // High-quality frames are dropped before decoding when the local member does not take them.
    if (!LocalMember::takesHighQualityVideo()) return;
    const auto frame = VM4Codec::decode(data);
    if (!frame) return;
    if (auto *call = VideoChatController::sharedInstance())
        call->processVideoFrameMP(frame->frame, frame->userID, link_.deliveringLink());
}

void LinkReceiver::receiveTXT(const QByteArray &data) {
    // Data arrives without its "TXT;" prefix, so "1;Ann;hello" gives field 0 "1", field 1 the
    // sender "Ann" and field 2 the line "hello".
    const QList<QByteArray> fields = fieldsOf(data);
    const QString sender = frequentName(text(field(fields, 1)));
    const QString message = text(field(fields, 2));
    if (auto *call = VideoChatController::sharedInstance())
        call->processChatMessage(message, sender, false, link_.deliveringLink());
}

// ---- fields

QList<QByteArray> LinkReceiver::fieldsOf(const QByteArray &data) {
    return stringutils::componentsSeparatedByCString(data, ";");
}

const QByteArray &LinkReceiver::field(const QList<QByteArray> &fields, qsizetype n) {
    // Asking for field 2 of a two-field list throws "missing field 2", which drops the message.
    if (n < 0 || n >= fields.size()) throw std::runtime_error("missing field " + std::to_string(n));
    return fields.at(n);
}

QString LinkReceiver::text(const QByteArray &bytes) {
    return orvoutils::stringWithDataBestEncoding(bytes);
}

QString LinkReceiver::name(const QByteArray &bytes) {
    // Unlike frequentName, this goes through displaynames::fromOutside with the log prefix.
    return displaynames::fromOutside(text(bytes), kLogPrefix);
}

QString LinkReceiver::frequentName(const QString &name) {
    return orvoutils::cleanUpDisplayName(name);
}
