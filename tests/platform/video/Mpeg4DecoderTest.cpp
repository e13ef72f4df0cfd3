// A member's MPEG-4 decoder fed frames that the ffmpeg command line encoded.
#include "platform/video/Mpeg4Decoder.h"
#include "VideoTools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace videotools;

namespace {

// The frames of a raw MPEG-4 stream as a sender hands them over: each picture from its start code on,
// the stream headers going with the picture that follows them.
QList<QByteArray> framesOf(const QByteArray &stream) {
    QList<QByteArray> frames;
    qsizetype start = 0;
    qsizetype search = 0;
    while (true) {
        const qsizetype picture = stream.indexOf(QByteArray("\x00\x00\x01\xB6", 4), search);
        if (picture < 0) break;
        const qsizetype next = stream.indexOf(QByteArray("\x00\x00\x01\xB6", 4), picture + 4);
        // Headers before the next picture belong to it.
        qsizetype end = next < 0 ? stream.size() : next;
        if (next >= 0) {
            const qsizetype header = stream.lastIndexOf(QByteArray("\x00\x00\x01\xB0", 4), next);
            if (header > picture) end = header;
        }
        frames.append(stream.mid(start, end - start));
        start = end;
        search = picture + 4;
        if (next < 0) break;
    }
    return frames;
}

struct Encoded {
    QList<QByteArray> frames;
    QByteArray rgb; // ffmpeg's own decoding of them, frame after frame
};

// Ten frames of the test pattern encoded by ffmpeg at the size given, and what ffmpeg decodes them to
// at 320 by 240.
Encoded encodeWithFfmpeg(const QString &size, const QString &folder) {
    const QString path = folder + QStringLiteral("/theirs.m4v");
    bool ok = false;
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"),
         QStringLiteral("error"),
         QStringLiteral("-y"),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("testsrc=size=%1:rate=15").arg(size),
         QStringLiteral("-frames:v"),
         QStringLiteral("10"),
         QStringLiteral("-c:v"),
         QStringLiteral("mpeg4"),
         QStringLiteral("-bf"),
         QStringLiteral("0"),
         QStringLiteral("-g"),
         QStringLiteral("30"),
         QStringLiteral("-b:v"),
         QStringLiteral("262144"),
         QStringLiteral("-f"),
         QStringLiteral("m4v"),
         path},
        &ok);
    if (!ok) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    Encoded encoded{framesOf(file.readAll()), {}};
    encoded.rgb = run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                       QStringLiteral("m4v"), QStringLiteral("-i"), path, QStringLiteral("-s"),
                       QStringLiteral("320x240"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    return encoded;
}

} // namespace

TEST(Mpeg4Decoder, DecodesWhatTheFfmpegCommandLineEncodedAtItsOwnSize) {
    QTemporaryDir folder;
    // 320 by 240 as peers send, and a size that is not the call's: the picture is read with the
    // decoder's own size and format and scaled to the target.
    for (const QString &size : {QStringLiteral("320x240"), QStringLiteral("176x144")}) {
        const Encoded theirs = encodeWithFfmpeg(size, folder.path());
        ASSERT_EQ(theirs.frames.size(), 10) << size.toStdString();
        ASSERT_EQ(theirs.rgb.size(), 10 * 320 * 240 * 3) << size.toStdString();
        Mpeg4Decoder decoder;
        ASSERT_TRUE(decoder.isOpen());
        std::vector<std::uint8_t> shown(320 * 240 * 3);
        const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(decoder.decode(theirs.frames[i], target)) << size.toStdString() << " frame " << i;
            const auto *expected = reinterpret_cast<const std::uint8_t *>(theirs.rgb.constData()) +
                                   std::size_t(i) * shown.size();
            EXPECT_LT(meanDifference(shown.data(), expected, shown.size()), 6)
                << size.toStdString() << " frame " << i;
        }
    }
}

TEST(Mpeg4Decoder, DropsDamagedFramesAndGoesOn) {
    QTemporaryDir folder;
    const Encoded theirs = encodeWithFfmpeg(QStringLiteral("320x240"), folder.path());
    ASSERT_EQ(theirs.frames.size(), 10);
    Mpeg4Decoder decoder;
    std::vector<std::uint8_t> shown(320 * 240 * 3, 7);
    const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};
    // Before any stream header nothing is a picture, whatever the bytes.
    for (const QByteArray &junk : {QByteArray("\x00\x00\x01\xB6", 4), QByteArray(5000, '\xFF'),
                                   QByteArray("\x00\x00\x01\xB0\x01\x00\x00\x01\xB5", 9)})
        EXPECT_FALSE(decoder.decode(junk, target));
    EXPECT_EQ(shown[0], 7) << "a refused frame leaves the picture alone";
    EXPECT_TRUE(decoder.decode(theirs.frames[0], target)) << "the decoder still starts at a key frame";
    EXPECT_TRUE(decoder.decode(theirs.frames[1], target));
    EXPECT_FALSE(decoder.decode(QByteArray(), target));
}
