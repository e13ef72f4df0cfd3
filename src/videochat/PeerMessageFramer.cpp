#include "videochat/PeerMessageFramer.h"

#include "platform/Log.h"
#include "platform/TCPSocket.h"

#include <algorithm>
#include <exception>

namespace {
// How many bytes at the end of the buffer begin a terminator: "<E" or "<".
qsizetype terminatorStartAtEnd(const QByteArray &buffer) {
    if (buffer.endsWith("<E")) return 2;
    if (buffer.endsWith('<')) return 1;
    return 0;
}
} // namespace

bool PeerMessageFramer::isBinaryCommand(const QByteArray &command) {
    return command == "VM4" || command == "AUD";
}

PeerMessageFramer::Step PeerMessageFramer::next(const QByteArray &buffer) {
    const qsizetype at = buffer.indexOf(kTerminator, std::min(scanned_, buffer.size()));
    if (at < 0) {
        // Keep the last two bytes for the next look: they may begin a terminator. Those that do may end
        // the message, so they count against the cap only once more bytes show they belong to it.
        scanned_ = std::max<qsizetype>(0, buffer.size() - 2);
        Step step;
        step.overflow = buffer.size() - terminatorStartAtEnd(buffer) > cap_;
        return step;
    }
    scanned_ = 0;
    Step step;
    step.consumed = at + 3;
    if (at > cap_) {
        step.overflow = true;
        return step;
    }
    if (at < 3) return step;
    PeerMessage message;
    message.command = buffer.left(3);
    if (isBinaryCommand(message.command))
        message.data = buffer.mid(3, at - 3);
    else if (at > 3)
        message.data = buffer.mid(4, at - 4);
    step.message = std::move(message);
    return step;
}

void PeerMessageFramer::readFrom(TCPSocket &socket, const QString &source,
                                 const std::function<bool()> &keepReading,
                                 const std::function<void(const PeerMessage &)> &handle,
                                 const std::function<void()> &overflowed) {
    while (keepReading() && socket.bytesAvailable() > 0) {
        const Step step = next(socket.buffer());
        if (step.overflow) {
            overflowed();
            return;
        }
        if (step.consumed == 0) return;
        socket.skip(step.consumed);
        if (!step.message) continue;
        try {
            handle(*step.message);
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("[VC]"), QStringLiteral("dropped a %1 message from %2: %3")
                                                  .arg(QString::fromLatin1(step.message->command), source,
                                                       QString::fromUtf8(e.what())));
        }
    }
}
