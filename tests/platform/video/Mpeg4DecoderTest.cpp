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

TEST(Mpeg4Decoder, DecodesWhatTheFfmpegCommandLineEncodedAtTheCallsSizeOnly) {
    QTemporaryDir folder;
    const Encoded theirs = encodeWithFfmpeg(QStringLiteral("320x240"), folder.path());
    ASSERT_EQ(theirs.frames.size(), 10);
    ASSERT_EQ(theirs.rgb.size(), 10 * 320 * 240 * 3);
    Mpeg4Decoder decoder;
    ASSERT_TRUE(decoder.isOpen());
    std::vector<std::uint8_t> shown(320 * 240 * 3);
    const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(decoder.decode(theirs.frames[i], target)) << "frame " << i;
        const auto *expected =
            reinterpret_cast<const std::uint8_t *>(theirs.rgb.constData()) + std::size_t(i) * shown.size();
        EXPECT_LT(meanDifference(shown.data(), expected, shown.size()), 6) << "frame " << i;
    }

    // Every member sends 320 by 240: a stream of another size, smaller or larger, makes no picture.
    for (const QString &size : {QStringLiteral("176x144"), QStringLiteral("1280x960")}) {
        const Encoded other = encodeWithFfmpeg(size, folder.path());
        ASSERT_EQ(other.frames.size(), 10) << size.toStdString();
        Mpeg4Decoder refusing;
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE(refusing.decode(other.frames[i], target)) << size.toStdString() << " frame " << i;
    }
}

// The picture is only made from a whole chain of frames: at the start and after a frame went missing
// the decoder skips frames until the next key frame, rather than showing a smear over a grey picture.
TEST(Mpeg4Decoder, WaitsForAKeyFrameAtTheStartAndAfterALoss) {
    QTemporaryDir folder;
    const Encoded theirs = encodeWithFfmpeg(QStringLiteral("320x240"), folder.path());
    ASSERT_EQ(theirs.frames.size(), 10);
    ASSERT_TRUE(Mpeg4Decoder::isKeyFrame(theirs.frames[0]));
    ASSERT_FALSE(Mpeg4Decoder::isKeyFrame(theirs.frames[1]));
    std::vector<std::uint8_t> shown(320 * 240 * 3);
    const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};

    Mpeg4Decoder late; // joins after the key frame
    EXPECT_TRUE(late.isWaitingForKeyFrame());
    for (int i = 1; i < 10; ++i)
        EXPECT_FALSE(late.decode(theirs.frames[i], target)) << "frame " << i;
    EXPECT_TRUE(late.decode(theirs.frames[0], target));

    Mpeg4Decoder decoder;
    EXPECT_TRUE(decoder.decode(theirs.frames[0], target));
    EXPECT_TRUE(decoder.decode(theirs.frames[1], target));
    decoder.frameLost(); // frame 2 was dropped on the way
    for (int i = 3; i < 10; ++i)
        EXPECT_FALSE(decoder.decode(theirs.frames[i], target)) << "frame " << i;
    EXPECT_TRUE(decoder.decode(theirs.frames[0], target));
    EXPECT_FALSE(decoder.isWaitingForKeyFrame());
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
