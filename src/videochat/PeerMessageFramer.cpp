#include "videochat/PeerMessageFramer.h"

#include <algorithm>

bool PeerMessageFramer::isBinaryCommand(const QByteArray &command) {
    return command == "VM4" || command == "AUD";
}

PeerMessageFramer::Step PeerMessageFramer::next(const QByteArray &buffer) {
    const qsizetype at = buffer.indexOf(kTerminator, std::min(scanned_, buffer.size()));
    if (at < 0) {
        // Keep the last two bytes for the next look: they may begin a terminator.
        scanned_ = std::max<qsizetype>(0, buffer.size() - 2);
        Step step;
        step.overflow = buffer.size() > cap_;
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
