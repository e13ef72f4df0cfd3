#include "protocols/DTSMessageFramer.h"

#include "platform/Log.h"
#include "platform/TCPSocket.h"

namespace {
constexpr qsizetype kTerminatorLength = sizeof(DTSMessageFramer::kTerminator) - 1;

// Adapters so one framing routine serves a plain buffer and the socket's input buffer.
struct ByteArraySource {
    QByteArray &bytes;
    const QByteArray &view() const { return bytes; }
    void skip(qsizetype n) { bytes.remove(0, n); }
};

struct SocketSource {
    TCPSocket &socket;
    const QByteArray &view() const { return socket.buffer(); }
    void skip(qsizetype n) { socket.skip(n); }
};
} // namespace

// Messages are read where they lie, and the buffer gives up what was read only once no whole message
// is left in it: one move of the rest per delivery instead of one per message.
template <typename Source> std::optional<QByteArray> DTSMessageFramer::take(Source &source) {
    const QByteArray &bytes = source.view();
    offset_ = std::min(offset_, bytes.size());
    for (;;) {
        const qsizetype end = bytes.indexOf(kTerminator, offset_);
        if (end < 0) {
            source.skip(offset_);
            offset_ = 0;
            if (bytes.size() > cap_) {
                // Keep the last few bytes: they may be the start of the terminator.
                const qsizetype drop = bytes.size() - (kTerminatorLength - 1);
                if (!discarding_) Log::line("[DTS]", QStringLiteral("dropping an oversized message"));
                discarding_ = true;
                discardedBytes_ += drop;
                source.skip(drop);
            }
            return std::nullopt;
        }
        const qsizetype length = end - offset_;
        const qsizetype start = offset_;
        offset_ = end + kTerminatorLength;
        if (discarding_) {
            discardedBytes_ += length + kTerminatorLength;
            discarding_ = false;
            continue;
        }
        if (length > cap_) {
            Log::line("[DTS]", QStringLiteral("dropping an oversized message"));
            discardedBytes_ += length + kTerminatorLength;
            continue;
        }
        return bytes.mid(start, length);
    }
}

std::optional<QByteArray> DTSMessageFramer::next(QByteArray &buffer) {
    ByteArraySource source{buffer};
    return take(source);
}

std::optional<QByteArray> DTSMessageFramer::next(TCPSocket &socket) {
    SocketSource source{socket};
    return take(source);
}
