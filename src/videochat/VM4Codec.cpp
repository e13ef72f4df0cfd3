/*
 * Builds and parses the VM4 frame message. decode takes the bytes after the command and keeps
 * every byte after the 4-byte ID as the frame.
 */
#include "videochat/VM4Codec.h"

#include <QtEndian>

QByteArray VM4Codec::encode(qint32 userID, const QByteArray &frame) {
    QByteArray message;
    message.reserve(3 + 4 + frame.size() + 3);
    message.append("VM4", 3);
    char id[4];
    qToLittleEndian<qint32>(userID, id);
    message.append(id, 4);
    message.append(frame);
    message.append("<E>", 3);
    return message;
}

std::optional<VM4Codec::Frame> VM4Codec::decode(const QByteArray &data) {
    // At least one frame byte must follow the 4-byte ID.
    if (data.size() < 5) return std::nullopt;
    Frame frame;
    frame.userID = qFromLittleEndian<qint32>(data.constData());
    frame.frame = data.mid(4);
    return frame;
}
