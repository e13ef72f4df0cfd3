#pragma once

#include <QByteArray>
#include <optional>

class TCPSocket;

// Cuts "<ET>"-terminated messages off the front of a byte buffer. A message longer than the cap is
// thrown away up to its terminator, without holding more than the cap, so the stream stays in step.
class DTSMessageFramer {
public:
    static constexpr qsizetype kDefaultCap = 1024 * 1024;
    static constexpr char kTerminator[] = "<ET>";

    explicit DTSMessageFramer(qsizetype cap = kDefaultCap)
        : cap_(cap) {}

    // The next complete message without its terminator; nullopt when none is complete yet. What was
    // read stays at the buffer's front until a call finds no complete message, which removes it, so
    // between calls the buffer may only grow at its end (or the framer be reset).
    std::optional<QByteArray> next(QByteArray &buffer);
    std::optional<QByteArray> next(TCPSocket &socket);

    // True while an oversized message is being skipped.
    bool isDiscarding() const { return discarding_; }
    // Bytes thrown away because of the cap since creation.
    qint64 discardedBytes() const { return discardedBytes_; }
    // For a new stream.
    void reset() {
        discarding_ = false;
        offset_ = 0;
    }

private:
    template <typename Source> std::optional<QByteArray> take(Source &source);

    qsizetype cap_;
    qsizetype offset_ = 0; // bytes at the buffer's front already read
    bool discarding_ = false;
    qint64 discardedBytes_ = 0;
};
