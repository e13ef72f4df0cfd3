// The call's MPEG-4 encoder, read back by ffprobe and by our own decoder.
#include "platform/video/Mpeg4Encoder.h"
#include "VideoTools.h"
#include "platform/video/Mpeg4Decoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace videotools;

TEST(Mpeg4Encoder, ARawStreamOfItsFramesIsMpeg4WithAKeyFrameEveryThirtyAndNoBFrames) {
    Mpeg4Encoder encoder;
    ASSERT_TRUE(encoder.isOpen());
    QByteArray stream;
    constexpr int kFrames = 65;
    for (int i = 0; i < kFrames; ++i) {
        const auto picture = movingPicture(i);
        // encode takes 320 by 240 RGB with a 960-byte stride and must return each frame's bytes
        // from the same call; an empty result means the encoder held the frame back.
        const QByteArray frame = encoder.encode(picture.data(), 320 * 3);
        ASSERT_FALSE(frame.isEmpty()) << "frame " << i << " came out late or not at all";
        EXPECT_LT(frame.size(), 65536);
        stream += frame;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ours.m4v"));
    ASSERT_TRUE(writeFile(path, stream));

    bool ok = false;
    // The frames written end to end form a raw MPEG-4 stream, which ffprobe reads as m4v and
    // describes as JSON with one entry per frame.
    const QByteArray json =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("m4v"),
             QStringLiteral("-show_streams"), QStringLiteral("-show_frames"), QStringLiteral("-of"),
             QStringLiteral("json"), path},
            &ok);
    ASSERT_TRUE(ok) << "ffprobe refused the stream";
    const QJsonObject probe = QJsonDocument::fromJson(json).object();
    const QJsonObject stream0 = probe.value("streams").toArray().at(0).toObject();
    EXPECT_EQ(stream0.value("codec_name").toString(), "mpeg4");
    EXPECT_EQ(stream0.value("width").toInt(), 320);
    EXPECT_EQ(stream0.value("height").toInt(), 240);
    EXPECT_EQ(stream0.value("pix_fmt").toString(), "yuv420p");
    const QJsonArray frames = probe.value("frames").toArray();
    ASSERT_EQ(frames.size(), kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const QString type = frames.at(i).toObject().value("pict_type").toString();
        EXPECT_EQ(type, i % 30 == 0 ? "I" : "P") << "frame " << i;
    }
}

TEST(Mpeg4Encoder, ADecoderThatJoinsLateStartsAtTheNextKeyFrame) {
    Mpeg4Encoder encoder;
    Mpeg4Decoder late;
    std::vector<std::uint8_t> shown(320 * 240 * 3);
    const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};
    for (int i = 0; i < 31; ++i) {
        const auto picture = movingPicture(i);
        const QByteArray frame = encoder.encode(picture.data(), 320 * 3);
        if (i < 10) continue; // the member joined after these
        const bool decoded = late.decode(frame, target);
        // Frames 10 to 29 are P frames built on earlier frames this decoder never saw, so only
        // frame 30, the next key frame, decodes.
        if (i < 30) {
            EXPECT_FALSE(decoded) << "frame " << i << " refers to frames this decoder never had";
        } else {
            ASSERT_TRUE(decoded) << "the key frame alone is enough to start";
            EXPECT_LT(meanDifference(shown.data(), picture.data(), shown.size()), 12);
        }
    }
}

TEST(Mpeg4Encoder, TakesPicturesBlueFirstAsTheCallHandsThem) {
    Mpeg4Encoder encoder;
    Mpeg4Decoder decoder;
    const auto picture = movingPicture(3);
    std::vector<std::uint8_t> bgr = picture;
    // Swapping bytes 0 and 2 of each triple turns RGB into BGR; p + 2 < size keeps the last triple
    // inside the buffer.
    for (std::size_t p = 0; p + 2 < bgr.size(); p += 3)
        std::swap(bgr[p], bgr[p + 2]);
    std::vector<std::uint8_t> shown(320 * 240 * 3);
    const FrameScaler::Target target{shown.data(), 320, 240, 320 * 3, FrameScaler::Layout::RGB24};
    // Order::BGR tells the encoder the first byte is blue. Decoding back to RGB24 and matching the
    // original RGB shows red and blue kept their places, since the bars hold strongly red and blue
    // colours.
    ASSERT_TRUE(decoder.decode(encoder.encode(bgr.data(), 320 * 3, Mpeg4Encoder::Order::BGR), target));
    EXPECT_LT(meanDifference(shown.data(), picture.data(), shown.size()), 12)
        << "red and blue where they were";
}
