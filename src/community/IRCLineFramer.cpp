/*
 * Holds received bytes and hands out complete CR LF lines; append drops the bytes already handed
 * out before adding new ones, and next resumes its search near where the last search stopped.
 */
#include "community/IRCLineFramer.h"

void IRCLineFramer::append(const QByteArray &bytes) {
    compact();
    buffer_.append(bytes);
}

std::optional<QByteArray> IRCLineFramer::next() {
    while (true) {
        const qsizetype end = buffer_.indexOf("\r\n", scanFrom_);
        if (end < 0) {
            // A CR at the very end may still be followed by its LF.
            scanFrom_ = std::max(start_, buffer_.size() - 1);
            return std::nullopt;
        }
        const qsizetype begin = start_;
        start_ = end + 2;
        scanFrom_ = start_;
        // An empty line, with CR LF right at start_, is skipped and the loop looks for the next
        // line.
        if (end > begin) return buffer_.mid(begin, end - begin);
    }
}

bool IRCLineFramer::overflowed() const {
    return pendingBytes() > kMaxPendingBytes;
}

void IRCLineFramer::clear() {
    buffer_.clear();
    start_ = 0;
    scanFrom_ = 0;
}

void IRCLineFramer::compact() {
    if (start_ == 0) return;
    buffer_.remove(0, start_);
    scanFrom_ -= start_;
    start_ = 0;
}
