#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Builds the text messages of the peer data link, byte for byte as peers expect them. Names,
// reasons, texts and addresses have ";" replaced by ":" and "<E>" by "<e>", so no field can end a
// message early or run into the next field.
class PeerMessageWriter {
public:
    // One member as the membership messages describe it.
    struct Member {
        QString name;
        QString address;
        quint16 basePort = 0;
        qint32 userID = 0;
    };

    static QString clean(const QString &text);
    // "MP4" for MPEG-4 video, "YES" for JPEG video.
    static QString mode(bool highQuality);

    static QByteArray ini(const QString &name, bool highQuality, const QString &localAddress,
                          quint16 basePort, qint32 userID);
    // The host block, then one block per other linked participant.
    static QByteArray syn(const Member &host, bool highQuality, const QList<Member> &others);
    static QByteArray add(const Member &member, bool highQuality);
    static QByteArray rem(const QString &name, const QString &reason, qint32 userID);
    static QByteArray ssy(const QString &name, qint32 userID);
    static QByteArray esy(const QString &name, qint32 userID);
    static QByteArray kck(const QString &name, const QString &reason, qint32 userID);
    static QByteArray txt(const QString &text, const QString &from);
    // The header holds at most 254 characters; a longer name is cut to fit.
    static QByteArray vid(const QByteArray &jpeg, const QString &name);

    // Width and height from the JPEG's frame header; 320 x 240 when it tells nothing.
    static QSize jpegSize(const QByteArray &jpeg);
};
