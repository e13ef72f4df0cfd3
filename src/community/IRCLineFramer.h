#pragma once

#include <QByteArray>
#include <optional>

// Cuts received bytes into lines ended by CR LF. A lone CR or LF ends nothing; empty lines are
// skipped. The part of a line still waiting for its CR LF is capped so a peer that never ends a
// line cannot make the buffer grow without bound.
class IRCLineFramer {
public:
    static constexpr qsizetype kMaxPendingBytes = 64 * 1024;

    void append(const QByteArray &bytes);
    // The next complete line without its terminator; nullopt when none is buffered.
    std::optional<QByteArray> next();
    // True when the unterminated rest is longer than kMaxPendingBytes.
    bool overflowed() const;
    qsizetype pendingBytes() const { return buffer_.size() - start_; }
    void clear();

private:
    void compact();

    QByteArray buffer_;
    qsizetype start_ = 0;    // first byte not yet handed out
    qsizetype scanFrom_ = 0; // no CR LF starts before this offset
};
