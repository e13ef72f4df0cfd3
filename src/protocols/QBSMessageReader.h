#pragma once

#include "protocols/MessageFramer.h"
#include "protocols/QBSMessage.h"

#include <QByteArray>
#include <optional>

// Cuts a directory server's messages off the stream of received bytes. Every message, a member list
// included, ends at the first "<ET>": a list is read to its terminator first and only then inflated, so
// a damaged list costs only itself and the message after it is read at once. A list's text is bounded
// at kMaxListText bytes; a stream that does not inflate within it (damaged, cut at an "<ET>" inside its
// compressed bytes, or larger) gives an empty list with the counts still read. Messages past their
// bound and frames shorter than a command and its ";" are dropped, and the reader finds the next one.
class QBSMessageReader {
public:
    static constexpr char kTerminator[] = "<ET>";
    static constexpr qsizetype kMaxMessageBytes = 1024 * 1024;
    // The inflated text of a member list fits in this many bytes, or the list is empty.
    static constexpr qsizetype kMaxListText = 163840;

    QBSMessageReader();

    void append(const QByteArray &bytes);
    // The next complete message; nullopt until one is complete.
    std::optional<QBSMessage> next();
    // Forgets what an earlier connection left unread.
    void reset();

    // Bytes thrown away since creation (oversized messages, short frames).
    qint64 droppedBytes() const { return framer_.discardedBytes() + droppedShort_; }

    // A list message's data (after the command's ";"): its two counts and its text.
    static QBSMessage readList(const QByteArray &command, const QByteArray &data);

private:
    MessageFramer framer_;
    qint64 droppedShort_ = 0;
};
