#include "protocols/MessageFramer.h"

#include "platform/Log.h"

#include <algorithm>
#include <utility>

MessageFramer::MessageFramer(QByteArray terminator, qsizetype cap, QString logPrefix)
    : terminator_(std::move(terminator))
    , cap_(cap)
    , logPrefix_(std::move(logPrefix)) {}

// What was handed out leaves the buffer only when more arrives: one move of the rest per delivery
// instead of one per message.
void MessageFramer::append(const QByteArray &bytes) {
    compact();
    buffer_.append(bytes);
}

std::optional<QByteArray> MessageFramer::next() {
    const qsizetype terminatorLength = terminator_.size();
    for (;;) {
        const qsizetype end = buffer_.indexOf(terminator_, scanFrom_);
        if (end < 0) {
            // The last few bytes may be the start of the terminator: they are held back, and they count
            // against the cap only once more bytes show they belong to the message.
            const qsizetype keep = std::min(pendingBytes(), terminatorLength - 1);
            scanFrom_ = buffer_.size() - keep;
            if (discarding_ || pendingBytes() - keep > cap_) {
                const qsizetype drop = pendingBytes() - keep;
                if (discarding_)
                    discardedBytes_ += drop;
                else
                    dropOversized(drop);
                discarding_ = true;
                start_ += drop;
            }
            return std::nullopt;
        }
        const qsizetype begin = start_;
        const qsizetype length = end - begin;
        start_ = end + terminatorLength;
        scanFrom_ = start_;
        if (discarding_) {
            discardedBytes_ += length + terminatorLength;
            discarding_ = false;
            continue;
        }
        if (length > cap_) {
            dropOversized(length + terminatorLength);
            continue;
        }
        return buffer_.mid(begin, length);
    }
}

void MessageFramer::clear() {
    buffer_.clear();
    start_ = 0;
    scanFrom_ = 0;
    discarding_ = false;
}

void MessageFramer::dropOversized(qsizetype length) {
    Log::line(logPrefix_, QStringLiteral("dropping a message longer than %1 bytes").arg(cap_));
    discardedBytes_ += length;
}

void MessageFramer::compact() {
    if (start_ == 0) return;
    buffer_.remove(0, start_);
    scanFrom_ -= start_;
    start_ = 0;
}
