#include "protocols/DTSMessageFramer.h"

#include "platform/Log.h"
#include "platform/TCPSocket.h"

namespace {
constexpr qsizetype kTerminatorLength = sizeof(DTSMessageFramer::kTerminator) - 1;

// Adapters so one framing routine serves a plain buffer and the socket's input buffer.
struct ByteArraySource {
    QByteArray &bytes;
    const QByteArray &view() const { return bytes; }
    QByteArray read(qsizetype n) {
        QByteArray head = bytes.left(n);
        bytes.remove(0, n);
        return head;
    }
    void skip(qsizetype n) { bytes.remove(0, n); }
};

struct SocketSource {
    TCPSocket &socket;
    const QByteArray &view() const { return socket.buffer(); }
    QByteArray read(qsizetype n) { return socket.read(n); }
    void skip(qsizetype n) { socket.skip(n); }
};
} // namespace

template <typename Source> std::optional<QByteArray> DTSMessageFramer::take(Source &source) {
    for (;;) {
        const QByteArray &bytes = source.view();
        const qsizetype end = bytes.indexOf(kTerminator);
        if (end < 0) {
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
        if (discarding_) {
            discardedBytes_ += end + kTerminatorLength;
            source.skip(end + kTerminatorLength);
            discarding_ = false;
            continue;
        }
        if (end > cap_) {
            Log::line("[DTS]", QStringLiteral("dropping an oversized message"));
            discardedBytes_ += end + kTerminatorLength;
            source.skip(end + kTerminatorLength);
            continue;
        }
        QByteArray message = source.read(end);
        source.skip(kTerminatorLength);
        return message;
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
