#pragma once

#include <QByteArray>
#include <optional>

// The binary MPEG-4 frame message: "VM4", the sender's user ID as a little-endian signed 32-bit
// integer, the frame bytes and "<E>". Nothing in the frame is escaped.
class VM4Codec {
public:
    struct Frame {
        qint32 userID = 0;
        QByteArray frame;
    };

    // The whole message, terminator included.
    static QByteArray encode(qint32 userID, const QByteArray &frame);
    // The data after the command; none when it holds fewer than 5 bytes.
    static std::optional<Frame> decode(const QByteArray &data);
};
