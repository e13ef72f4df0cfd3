#include "support/SoundDevices.h"

#include "media/ToneAnalysis.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <vector>

namespace {
constexpr int kRate = 16000;

// Runs pactl; its standard output, or nothing when it failed.
QString pactl(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

SoundDevices::SoundDevices(const QString &name, int toneFrequency) {
    const QString prefix = QStringLiteral("e2e%1_%2").arg(QCoreApplication::applicationPid()).arg(name);
    microphone_ = prefix + QStringLiteral("_mic");
    speaker_ = prefix + QStringLiteral("_speaker");
    const QString sink = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                QStringLiteral("sink_name=") + speaker_});
    if (!sink.isEmpty()) modules_ << sink;
    const QString source = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                  QStringLiteral("source_name=") + microphone_,
                                  QStringLiteral("frequency=%1").arg(toneFrequency)});
    if (!source.isEmpty()) modules_ << source;
}

SoundDevices::~SoundDevices() {
    for (const QString &module : std::as_const(modules_))
        pactl({QStringLiteral("unload-module"), module});
}

bool SoundDevices::speakerPlays(double frequency, int milliseconds) const {
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + speaker_ + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1")});
    if (!recorder.waitForStarted(5000)) return false;
    const qint64 wanted = qint64(kRate) * 2 * milliseconds / 1000;
    QByteArray bytes;
    const bool recorded = QTest::qWaitFor(
        [&] {
            bytes += recorder.readAllStandardOutput();
            return bytes.size() >= wanted || recorder.state() == QProcess::NotRunning;
        },
        milliseconds + 5000);
    recorder.kill();
    recorder.waitForFinished(2000);
    if (!recorded) return false;
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    const double rms = tone::rms(samples);
    // A sine's power at its frequency is half its mean square; noise and other tones give far less.
    return rms > 50 && tone::power(samples, frequency, kRate) > 0.2 * rms * rms;
}
