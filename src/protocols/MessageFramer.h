#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Cuts the messages of a line protocol off a stream of received bytes: bytes go in as they arrive,
// whole messages come out in order, without their terminator. What waits for its terminator is
// bounded: a message longer than the cap is thrown away up to its terminator without holding more
// than the cap and the start of a terminator, so the stream stays in step, and isDiscarding() tells a reader
// that would rather drop a peer that sends such a thing. Every protocol reader frames its stream with one of
// these.
class MessageFramer {
public:
    // logPrefix names the protocol in the log line about a dropped message.
    MessageFramer(QByteArray terminator, qsizetype cap, QString logPrefix);

    void append(const QByteArray &bytes);
    // The next complete message; nullopt when none is buffered.
    std::optional<QByteArray> next();
    // For a new stream.
    void clear();

    // True while a message over the cap is being skipped.
    bool isDiscarding() const { return discarding_; }
    // Bytes thrown away because of the cap since creation.
    qint64 discardedBytes() const { return discardedBytes_; }
    // Bytes received and not yet handed out.
    qsizetype pendingBytes() const { return buffer_.size() - start_; }
    qsizetype cap() const { return cap_; }

private:
    void compact();
    void dropOversized(qsizetype length);

    QByteArray terminator_;
    qsizetype cap_;
    QString logPrefix_;
    QByteArray buffer_;
    qsizetype start_ = 0;    // first byte not yet handed out
    qsizetype scanFrom_ = 0; // no terminator starts before this offset
    bool discarding_ = false;
    qint64 discardedBytes_ = 0;
};
