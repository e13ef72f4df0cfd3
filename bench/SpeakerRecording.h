#pragma once

#include "media/ToneAnalysis.h"

#include <QProcess>
#include <QTest>
#include <cmath>
#include <cstring>
#include <vector>

// What a sink of the test sound server plays, recorded from its monitor as 16 kHz mono: several run
// side by side, so every listener of a call is heard over the same second.
class SpeakerRecording {
public:
    static constexpr int kRate = 16000;

    explicit SpeakerRecording(const QString &sink) {
        // A short latency, so the monitor hands over what plays as it plays.
        recorder_.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                         QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                         QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                         QStringLiteral("--latency-msec=20")});
    }
    ~SpeakerRecording() {
        recorder_.kill();
        recorder_.waitForFinished(2000);
    }
    SpeakerRecording(const SpeakerRecording &) = delete;
    SpeakerRecording &operator=(const SpeakerRecording &) = delete;

    // Reads what came so far; true once the milliseconds are in (or the recorder ended).
    bool collect(int milliseconds) {
        bytes_ += recorder_.readAllStandardOutput();
        return bytes_.size() >= qint64(kRate) * 2 * milliseconds / 1000 ||
               recorder_.state() == QProcess::NotRunning;
    }
    std::vector<int16_t> samples() const {
        std::vector<int16_t> samples(size_t(bytes_.size() / 2));
        std::memcpy(samples.data(), bytes_.constData(), samples.size() * 2);
        return samples;
    }

    // How clearly a tone stands out of what played: its amplitude over the whole sound's root mean
    // square; 0 when it is below a whisper. The amplitude is read over blocks of 100 ms (Hann windowed,
    // so tones 110 Hz apart do not leak into each other) and their powers averaged: a voice relayed with a
    // gap or a jump of phase now and then still counts by the time it plays, which one reading over the
    // whole second would cancel out. Three equal tones give each about 0.8, one alone 1.4; a tone that is
    // not there gives next to nothing.
    static double clarity(const std::vector<int16_t> &samples, double frequency) {
        constexpr size_t kBlock = kRate / 10;
        const double rms = tone::rms(samples);
        double power = 0;
        size_t blocks = 0;
        std::vector<int16_t> block(kBlock);
        for (size_t start = 0; start + kBlock <= samples.size(); start += kBlock, ++blocks) {
            for (size_t i = 0; i < kBlock; ++i)
                block[i] = int16_t(samples[start + i] * 0.5 * (1 - std::cos(2 * M_PI * double(i) / kBlock)));
            power += tone::power(block, frequency, kRate);
        }
        // The window halves a tone's amplitude.
        const double amplitude = blocks ? 2 * std::sqrt(power / double(blocks)) / 0.5 : 0;
        return amplitude > 50 && rms > 0 ? amplitude / rms : 0;
    }
    // Heard: at least a fifth of the sound.
    static bool hears(const std::vector<int16_t> &samples, double frequency) {
        return clarity(samples, frequency) >= 0.2;
    }

private:
    QProcess recorder_;
    QByteArray bytes_;
};
