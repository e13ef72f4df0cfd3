#include "../media/ToneAnalysis.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/voicekit/UdpSocket.h"
#include "platform/voicekit/VoiceKit.h"
#include "support/FreePortPair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

// ffmpeg as an independent RTP peer: what our channel sends and receives is plain RTP anyone can speak.
using namespace voicekit;

namespace {

// The bound of a wait for ffmpeg: far more than a busy machine needs, spent only when it never comes.
constexpr int kPatienceMs = 60000;
// A 10 ms frame of PCMU: a byte a sample at 8 kHz.
constexpr int kPcmuFrameBytes = 80;

class VoiceKitInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_EQ(kit.init(), 0);
    }
    ExternalAudioDeviceModule *device = new ExternalAudioDeviceModule;
    VoiceKit kit{std::unique_ptr<AudioDeviceModule>(device)};
};

} // namespace

TEST_F(VoiceKitInterop, PlaysAPcmuStreamSentByFfmpeg) {
    const uint16_t port = freePortPair();
    const int ch = kit.createChannel();
    ASSERT_EQ(kit.setSendIP(ch, "127.0.0.1"), 0);
    ASSERT_EQ(kit.setSendPort(ch, freePortPair()), 0);
    ASSERT_EQ(kit.setRecPort(ch, port, nullptr, nullptr), 0);
    ASSERT_EQ(kit.startListen(ch), 0);
    ASSERT_EQ(kit.startPlayout(ch), 0);

    // Two and a half seconds in packets of 10 ms (80 samples at 8 kHz), sent as fast as they play.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                            "sine=frequency=1000:sample_rate=8000:samples_per_frame=80", "-t",
                                            "2.5", "-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1", "-f",
                                            "rtp", QStringLiteral("rtp://127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(ffmpeg.waitForStarted(kPatienceMs));

    // The speaker is pulled as the stream comes rather than by the clock, so that neither a slow start of
    // ffmpeg nor a stall of either side leaves holes in what is heard: a frame is pulled once the packet
    // after it has arrived, so it is in the channel by then.
    const auto framesArrived = [&] {
        CallStatistics statistics;
        kit.getRTCPStatistics(ch, statistics);
        return statistics.bytesReceived / kPcmuFrameBytes;
    };
    // The second second of the stream: well after start-up, before ffmpeg stops.
    constexpr int kFirstFrame = 100, kEndFrame = 200;
    std::vector<int16_t> heard;
    QElapsedTimer clock;
    clock.start();
    for (int pulled = 0; pulled < kEndFrame && clock.elapsed() < kPatienceMs;) {
        if (pulled + 1 >= framesArrived()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::vector<int16_t> out(kFrameSamples);
        device->pullPlayout(out.data());
        if (pulled++ >= kFirstFrame) heard.insert(heard.end(), out.begin(), out.end());
    }
    ffmpeg.waitForFinished(kPatienceMs);
    ASSERT_EQ(heard.size(), size_t((kEndFrame - kFirstFrame) * kFrameSamples))
        << "the stream stopped after " << framesArrived() << " frames";
    EXPECT_GT(tone::power(heard, 1000.0, kSampleRate), 1e6);
    EXPECT_LT(tone::power(heard, 700.0, kSampleRate), tone::power(heard, 1000.0, kSampleRate) / 100);
}

TEST_F(VoiceKitInterop, FfmpegReceivesOurPcmuStreamFromAnSdpFile) {
    QTemporaryDir dir;
    const uint16_t ffmpegPort = freePortPair();
    const QString sdp = dir.filePath(QStringLiteral("voice.sdp"));
    const QString raw = dir.filePath(QStringLiteral("voice.raw"));
    QFile file(sdp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=voice\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                              "m=audio %1 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
                   .arg(ffmpegPort)
                   .toLatin1());
    file.close();

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file,udp,rtp", "-i", sdp,
                  "-t", "2", "-f", "s16le", "-ar", "16000", "-ac", "1", "-y", raw});
    ASSERT_TRUE(ffmpeg.waitForStarted(kPatienceMs));

    const int ch = kit.createChannel();
    ASSERT_EQ(kit.setSendIP(ch, "127.0.0.1"), 0);
    ASSERT_EQ(kit.setSendPort(ch, ffmpegPort), 0);
    ASSERT_EQ(kit.setRecPort(ch, freePortPair(), nullptr, nullptr), 0);
    ASSERT_EQ(kit.startListen(ch), 0);
    ASSERT_EQ(kit.startSend(ch), 0);

    auto next = std::chrono::steady_clock::now();
    // Until ffmpeg has the two seconds it asked for, however late it starts listening.
    for (int f = 0; f < kPatienceMs / 10 && ffmpeg.state() != QProcess::NotRunning; ++f) {
        const auto frame = tone::sine(800.0, kSampleRate, kFrameSamples, 8000.0, f * kFrameSamples);
        device->pushRecorded(frame.data());
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        ffmpeg.waitForFinished(0);
    }
    ffmpeg.waitForFinished(kPatienceMs);
    ASSERT_EQ(ffmpeg.state(), QProcess::NotRunning) << "ffmpeg received no stream";
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();

    QFile out(raw);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    ASSERT_GE(samples.size(), size_t(kSampleRate));
    const std::vector<int16_t> tail(samples.end() - kSampleRate, samples.end());
    EXPECT_GT(tone::power(tail, 800.0, kSampleRate), 1e6);
    EXPECT_LT(tone::power(tail, 1200.0, kSampleRate), tone::power(tail, 800.0, kSampleRate) / 100);
}
