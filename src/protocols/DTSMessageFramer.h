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

    // The next complete message without its terminator, consumed from the buffer; nullopt when none
    // is complete yet.
    std::optional<QByteArray> next(QByteArray &buffer);
    std::optional<QByteArray> next(TCPSocket &socket);

    // True while an oversized message is being skipped.
    bool isDiscarding() const { return discarding_; }
    // Bytes thrown away because of the cap since creation.
    qint64 discardedBytes() const { return discardedBytes_; }
    void reset() { discarding_ = false; }

private:
    template <typename Source> std::optional<QByteArray> take(Source &source);

    qsizetype cap_;
    bool discarding_ = false;
    qint64 discardedBytes_ = 0;
};
