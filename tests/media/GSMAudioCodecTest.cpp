/*
 * Checks the GSM codec's framing and how well it keeps a signal. One frame is 320 bytes of 16-bit
 * PCM (160 samples), which encodes to 33 bytes, and partial frames are dropped both when encoding
 * and when decoding. A 440 Hz tone at 8 kHz must come back through a round trip still dominant. A
 * frame that lacks the codec's mark is handled two ways: decoding a whole clip puts silence in its
 * place, while decoding frame by frame stops at it.
 */
#include "media/GSMAudioCodec.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

namespace {
// Two bytes per sample in the machine's byte order, the layout the codec is fed.
QByteArray bytesOf(const std::vector<int16_t> &samples) {
    return QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2));
}
std::vector<int16_t> samplesOf(const QByteArray &bytes) {
    // Integer division drops an odd trailing byte.
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}
} // namespace

TEST(GSMAudioCodec, CodesWholeFramesOnly) {
    const auto codec = GSMAudioCodec::codec();
    ASSERT_TRUE(codec);
    const QByteArray silence(650, '\0');
    const struct {
        qsizetype pcm;
        qsizetype gsm;
    } encodings[] = {{319, 0}, {320, 33}, {650, 66}};
    for (const auto &c : encodings)
        EXPECT_EQ(codec->encodeData(silence.left(c.pcm)).size(), c.gsm) << c.pcm;
    const QByteArray clip = codec->encodeData(silence);
    EXPECT_EQ(codec->decodeData(clip + "tail")->size(), 640); // 70 bytes: two frames, the rest ignored
    // Empty input decodes to an engaged, empty result rather than a failure.
    const auto empty = codec->decodeData(QByteArray());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(GSMAudioCodec, ATonesSurvivesTheRoundTripAndADamagedFrameIsSilenced) {
    const auto encoder = GSMAudioCodec::codec();
    const auto decoder = GSMAudioCodec::codec();
    const auto tone440 = tone::sine(440.0, 8000, 8000);
    const QByteArray clip = encoder->encodeData(bytesOf(tone440));
    // 8000 samples / 160 per frame = 50 frames of 33 bytes.
    ASSERT_EQ(clip.size(), 50 * 33); // a second is 1650 bytes
    const auto decoded = decoder->decodeData(clip);
    ASSERT_TRUE(decoded);
    const auto heard = samplesOf(*decoded);
    ASSERT_EQ(heard.size(), tone440.size());
    EXPECT_GT(tone::power(heard, 440.0, 8000), 20 * tone::power(heard, 1000.0, 8000));
    EXPECT_GT(tone::rms(heard), 0.5 * tone::rms(tone440));

    // Every frame begins with the codec's mark; a frame without it is refused. A whole clip keeps its
    // length and every other frame, the damaged one silent.
    QByteArray damaged = clip;
    // Byte 33 × 25 = 825 is the first byte of frame 25, counting from 0.
    damaged[33 * 25] = '\0';
    const auto kept = GSMAudioCodec::codec()->decodeData(damaged);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), decoded->size());
    // Frames 0 to 24 match the clean decode, frame 25 becomes 320 zero bytes, and the tone is
    // still there from frame 26 on.
    EXPECT_EQ(kept->left(25 * 320), decoded->left(25 * 320));
    EXPECT_EQ(kept->mid(25 * 320, 320), QByteArray(320, '\0'));
    const auto after = samplesOf(kept->mid(26 * 320));
    EXPECT_GT(tone::rms(after), 0.5 * tone::rms(tone440));
    EXPECT_GT(tone::power(after, 440.0, 8000), 20 * tone::power(after, 1000.0, 8000));
    QByteArray out(640, 'x');
    // Decoding frame by frame stops at it, the frame before written.
    EXPECT_FALSE(decoder->decodeBytes(damaged.constData() + 33 * 24, out.data(), 2));
    EXPECT_NE(out.left(320), QByteArray(320, 'x'));
    EXPECT_EQ(out.mid(320), QByteArray(320, 'x'));
}
