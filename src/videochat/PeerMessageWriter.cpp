/*
 * Builds each outgoing link message as bytes: a three-letter command, ';'-separated fields and the
 * "<E>" terminator. Each name, address, reason and chat line passes through clean first, so no
 * text field can add a field or end the message early; numbers are written in decimal. SYN and ADD
 * repeat one fixed block of fields for each member; VID puts the JPEG bytes after a header of
 * bounded length.
 */
#include "videochat/PeerMessageWriter.h"

#include "foundation/OrvoUtils.h"
#include "videochat/JPEGFrames.h"

namespace {
QByteArray utf8(const QString &text) {
    return text.toUtf8();
}
QByteArray number(qint64 value) {
    return QByteArray::number(value);
}
constexpr char kEnd[] = "<E>";
} // namespace

// Case-sensitive: "a;b<E>" becomes "a:b<e>", while "<e>" already in the text is left alone.
QString PeerMessageWriter::clean(const QString &text) {
    QString cleaned = text;
    cleaned.replace(QLatin1Char(';'), QLatin1Char(':'));
    cleaned.replace(QStringLiteral("<E>"), QStringLiteral("<e>"));
    return cleaned;
}

// The same mode word goes into INI, SYN and ADD.
QString PeerMessageWriter::mode(bool highQuality) {
    return highQuality ? QStringLiteral("MP4") : QStringLiteral("YES");
}

QByteArray PeerMessageWriter::ini(const QString &name, bool highQuality, const QString &localAddress,
                                  quint16 basePort, qint32 userID) {
    return "INI;" + utf8(clean(name)) + ";;0;320;240;" + utf8(mode(highQuality)) + ';' +
           utf8(clean(localAddress)) + ';' + number(basePort) + ';' + number(userID) + kEnd;
}

QByteArray PeerMessageWriter::syn(const Member &host, bool highQuality, const QList<Member> &others) {
    const QByteArray videoMode = utf8(mode(highQuality));
    // The count includes the host: with two others the message begins "SYN;3;11;".
    QByteArray message = "SYN;" + number(1 + others.size()) + ";11;";
    // The host's block is marked 1 and TRUE, each other member's 0 and FALSE; every block ends
    // with ';'.
    message += utf8(clean(host.name)) + ";;12:00;" + utf8(clean(host.address)) + ";1;320;240;" + videoMode +
               ';' + number(host.basePort) + ";TRUE;" + number(host.userID) + ';';
    for (const Member &m : others)
        message += utf8(clean(m.name)) + ";;12:00;" + utf8(clean(m.address)) + ";0;320;240;" + videoMode +
                   ';' + number(m.basePort) + ";FALSE;" + number(m.userID) + ';';
    return message + kEnd;
}

QByteArray PeerMessageWriter::add(const Member &m, bool highQuality) {
    return "ADD;" + utf8(clean(m.name)) + ";;12:00;" + utf8(clean(m.address)) + ";0;320;240;" +
           utf8(mode(highQuality)) + ';' + number(m.basePort) + ';' + number(m.userID) + ';' + kEnd;
}

QByteArray PeerMessageWriter::rem(const QString &name, const QString &reason, qint32 userID) {
    return "REM;" + utf8(clean(name)) + ";0;" + utf8(clean(reason)) + ';' + number(userID) + kEnd;
}

QByteArray PeerMessageWriter::ssy(const QString &name, qint32 userID) {
    return "SSY;" + utf8(clean(name)) + ';' + number(userID) + ';' + kEnd;
}

QByteArray PeerMessageWriter::esy(const QString &name, qint32 userID) {
    return "ESY;" + utf8(clean(name)) + ';' + number(userID) + ';' + kEnd;
}

QByteArray PeerMessageWriter::kck(const QString &name, const QString &reason, qint32 userID) {
    return "KCK;" + utf8(clean(name)) + ';' + utf8(clean(reason)) + ';' + number(userID) + kEnd;
}

QByteArray PeerMessageWriter::txt(const QString &text, const QString &from) {
    return "TXT;1;" + utf8(clean(from)) + ';' + utf8(clean(text)) + kEnd;
}

QByteArray PeerMessageWriter::vid(const QByteArray &jpeg, const QString &name) {
    const QSize size = jpegSize(jpeg);
    // For a 320 x 240 JPEG of 5000 bytes the tail is ";4;320;240;5000;", 16 bytes, leaving 234 for
    // the name.
    const QByteArray tail = ";4;" + number(size.width()) + ';' + number(size.height()) + ';' +
                            number(static_cast<quint32>(jpeg.size())) + ';';
    // The header is "VID;" + name + tail, at most 254 bytes; cut the name on a character boundary.
    const qsizetype room = 254 - 4 - tail.size();
    // A tail that fills the room leaves an empty name rather than a negative length.
    const QByteArray nameBytes =
        utf8(orvoutils::truncateToUTF8Length(clean(name), std::max<qsizetype>(0, room)));
    return "VID;" + nameBytes + tail + jpeg + kEnd;
}

QSize PeerMessageWriter::jpegSize(const QByteArray &jpeg) {
    // GetJPEGImageSize gives 320 x 240 when no frame header is found, so a header always carries a
    // size.
    return GetJPEGImageSize(jpeg).toSize();
}
