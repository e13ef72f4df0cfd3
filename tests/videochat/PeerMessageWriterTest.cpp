/*
 * These tests check each static builder of PeerMessageWriter against the exact bytes it must
 * produce: fields joined by ';' and closed by "<E>". Free text has ';' turned into ':' and "<E>"
 * turned into "<e>", so it can neither split a field nor end the message. Names are written as
 * UTF-8. The VID header is kept under a byte limit by shortening the name. jpegSize reads the size
 * from a frame header and falls back to 320 x 240 when it finds none.
 */
#include "videochat/PeerMessageWriter.h"

#include <gtest/gtest.h>

TEST(PeerMessageWriter, WritesEachMessageAsPeersExpect) {
    using W = PeerMessageWriter;
    // A Member's name, address, base port and ID show up in its SYN and ADD blocks, for example
    // the host's 2000 and 7.
    const W::Member host{QStringLiteral("Host"), QStringLiteral("10.0.0.1"), 2000, 7};
    const W::Member other{QStringLiteral("Ann"), QStringLiteral("10.0.0.2"), 2010, 8};
    // In these cases a true flag writes MP4 and false writes YES. The SYN count is the host plus
    // the others, and the host's block carries TRUE while the others carry FALSE.
    const struct {
        QByteArray written;
        QByteArray expected;
    } cases[] = {
        {W::ini(QStringLiteral("Bob"), true, QStringLiteral("192.168.1.5"), 2000, 42),
         "INI;Bob;;0;320;240;MP4;192.168.1.5;2000;42<E>"},
        {W::ini(QStringLiteral("Bob"), false, QStringLiteral("1.2.3.4"), 2000, 42),
         "INI;Bob;;0;320;240;YES;1.2.3.4;2000;42<E>"},
        {W::syn(host, true, {}), "SYN;1;11;Host;;12:00;10.0.0.1;1;320;240;MP4;2000;TRUE;7;<E>"},
        {W::syn(host, false, {other}), "SYN;2;11;Host;;12:00;10.0.0.1;1;320;240;YES;2000;TRUE;7;Ann;;12:00;"
                                       "10.0.0.2;0;320;240;YES;2010;FALSE;8;<E>"},
        {W::add(other, true), "ADD;Ann;;12:00;10.0.0.2;0;320;240;MP4;2010;8;<E>"},
        {W::rem(QStringLiteral("Ann"), QString(), 8), "REM;Ann;0;;8<E>"},
        {W::ssy(QStringLiteral("Ann"), 8), "SSY;Ann;8;<E>"},
        {W::esy(QStringLiteral("Ann"), 8), "ESY;Ann;8;<E>"},
        {W::kck(QStringLiteral("Ann"), QStringLiteral("bye"), 8), "KCK;Ann;bye;8<E>"},
        {W::txt(QStringLiteral("hello"), QStringLiteral("Ann")), "TXT;1;Ann;hello<E>"},
        {W::vid("JPEG", QStringLiteral("Ann")), "VID;Ann;4;320;240;4;JPEG<E>"},
        // Names, reasons and texts can neither split a field nor end the message.
        {W::txt(QStringLiteral("a;b<E>c"), QStringLiteral("x<E>;y")), "TXT;1;x<e>:y;a:b<e>c<E>"},
        {W::rem(QStringLiteral("A<E>"), QStringLiteral("r;<E>"), 1), "REM;A<e>;0;r:<e>;1<E>"},
        {W::ini(QStringLiteral("Zo\u00eb"), true, QString(), 1, 2), "INI;Zo\xc3\xab;;0;320;240;MP4;;1;2<E>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(c.written, c.expected);
    }
}

TEST(PeerMessageWriter, CutsALongNameSoTheVideoHeaderFits) {
    // 300 copies of a two-byte UTF-8 character make a 600-byte name, far beyond what fits in front
    // of the frame.
    const QByteArray message = PeerMessageWriter::vid("J", QString(300, QChar(0x00e9))); // 2 bytes each
    const qsizetype header = message.indexOf("J<E>");
    EXPECT_LE(header, 254);
    EXPECT_TRUE(message.startsWith("VID;\xc3\xa9"));
    EXPECT_TRUE(message.mid(0, header).endsWith(";4;320;240;1;"));
    // The name is cut on a character boundary: a cut through the middle of a two-byte sequence
    // would decode to a replacement character.
    EXPECT_FALSE(QString::fromUtf8(message.left(header)).contains(QChar::ReplacementCharacter));
}

TEST(PeerMessageWriter, ReadsTheSizeFromTheJpegFrameHeader) {
    // SOI, an APP0 segment, then SOF0 with height 0x00F0 and width 0x0140... here 100 x 50.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x04"
                          "ab"
                          "\xFF\xC0\x00\x11\x08\x00\x32\x00\x64\x03",
                          19);
    // The bytes 0x00 0x32 give a height of 50 and 0x00 0x64 a width of 100.
    EXPECT_EQ(PeerMessageWriter::jpegSize(jpeg), QSize(100, 50));
    EXPECT_EQ(PeerMessageWriter::jpegSize("not a jpeg"), QSize(320, 240));
    // Twelve bytes end right after the frame header's length field (2 for SOI, 6 for APP0, 2 for
    // the marker, 2 for the length), before the height and width.
    EXPECT_EQ(PeerMessageWriter::jpegSize(jpeg.left(12)), QSize(320, 240)); // cut short
}
