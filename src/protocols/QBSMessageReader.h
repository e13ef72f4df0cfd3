#pragma once

#include "protocols/QBSMessage.h"

#include <QByteArray>
#include <memory>
#include <optional>

class InflateStream;

// Cuts a directory server's messages off the front of a byte buffer. Messages end with "<ET>"; a member
// list carries a zlib stream, which is inflated as it arrives and ends where the stream says, so "<ET>"
// bytes inside the compressed data never cut it. Messages and lists past their bounds, frames shorter
// than a command and its ";", and damaged lists are dropped, and the reader finds the next message.
class QBSMessageReader {
public:
    static constexpr char kTerminator[] = "<ET>";
    static constexpr qsizetype kMaxMessageBytes = 1024 * 1024;
    // Bound on a list's inflated text and on its compressed bytes.
    static constexpr qsizetype kMaxListBytes = 4 * 1024 * 1024;

    QBSMessageReader();
    ~QBSMessageReader();
    QBSMessageReader(const QBSMessageReader &) = delete;
    QBSMessageReader &operator=(const QBSMessageReader &) = delete;

    // The next complete message, consumed from the buffer; nullopt until one is complete.
    std::optional<QBSMessage> next(QByteArray &buffer);
    // Forgets a message begun on an earlier connection.
    void reset();

    // Bytes thrown away since creation (oversized messages, short frames, bytes after a list).
    qint64 droppedBytes() const { return droppedBytes_; }

private:
    enum class Step { Message, Waiting, Skipped };
    Step startList(QByteArray &buffer);
    std::optional<QBSMessage> continueList(QByteArray &buffer);
    std::optional<QBSMessage> plainMessage(QByteArray &buffer, qsizetype end);
    QBSMessage finishList(std::optional<QByteArray> text);
    void drop(QByteArray &buffer, qsizetype n);
    void dropThroughTerminator(QByteArray &buffer, qsizetype from);

    struct List {
        QByteArray command;
        int onlineCount = 0;
        int listedCount = 0;
        qsizetype streamStart = 0; // where the stream begins in the buffer
        qsizetype fed = 0;         // stream bytes given to the inflater
        std::unique_ptr<InflateStream> inflater;
    };
    std::optional<List> list_;
    bool discarding_ = false;
    qint64 droppedBytes_ = 0;
};
