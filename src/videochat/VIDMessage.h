#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A JPEG video frame as the VID message of the peer link and the relay node link carries it:
// "name;count;width;height;length;" (count - 4 further fields before the length when count > 4), then
// exactly length bytes of JPEG.
struct VIDMessage {
    QString name;
    QByteArray jpeg;

    // None when a field is missing or the frame's length does not match what follows the header.
    static std::optional<VIDMessage> read(const QByteArray &data);
};
