#include "support/SoundDevices.h"

#include "media/ToneAnalysis.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <optional>
#include <vector>

namespace {
constexpr int kRate = 16000;
// The bound of a wait for the sound server or its programs: far more than a busy machine needs, spent only
// when one never answers.
constexpr int kPatienceMs = 30000;

// Runs pactl; its standard output, or nothing when it failed.
std::optional<QString> pactl(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(kPatienceMs) || process.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

SoundDevices::SoundDevices(const QString &name, int toneFrequency, Tone tone) {
    const QString prefix = QStringLiteral("e2e%1_%2").arg(QCoreApplication::applicationPid()).arg(name);
    microphone_ = prefix + QStringLiteral("_mic");
    speaker_ = prefix + QStringLiteral("_speaker");
    const QString toneSink = prefix + QStringLiteral("_tone");
    // The sound server's own sine source hands out two seconds at a time; a tone played into a sink of
    // its own and taken from that sink's monitor comes as steadily as a microphone's sound. A monitor is
    // no microphone to the program, so it is remapped into an ordinary source.
    QList<QStringList> modules = {
        {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + speaker_},
        {QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + toneSink},
        {QStringLiteral("module-sine"), QStringLiteral("sink=") + toneSink,
         QStringLiteral("frequency=%1").arg(toneFrequency)},
        {QStringLiteral("module-remap-source"),
         QStringLiteral("master=") + toneSink + QStringLiteral(".monitor"),
         QStringLiteral("source_name=") + microphone_},
    };
    if (tone == Tone::Syllables) modules.removeAt(2); // sox plays the tone instead
    for (const QStringList &module : modules) {
        const auto index = pactl(QStringList{QStringLiteral("load-module")} + module);
        if (!index) return;
        modules_.prepend(*index); // unloaded in the reverse order
    }
    if (tone != Tone::Syllables) return;
    player_ = std::make_unique<QProcess>();
    player_->start(QStringLiteral("sox"),
                   {QStringLiteral("-q"), QStringLiteral("-n"), QStringLiteral("-r"),
                    QStringLiteral("%1").arg(kRate), QStringLiteral("-c"), QStringLiteral("1"),
                    QStringLiteral("-t"), QStringLiteral("pulseaudio"), toneSink, QStringLiteral("synth"),
                    QStringLiteral("86400"), QStringLiteral("sine"), QString::number(toneFrequency),
                    QStringLiteral("tremolo"), QStringLiteral("3"), QStringLiteral("100"),
                    QStringLiteral("vol"), QStringLiteral("0.25")});
    player_->waitForStarted(kPatienceMs);
}

SoundDevices::~SoundDevices() {
    if (player_) {
        player_->kill();
        player_->waitForFinished(2000);
    }
    for (const QString &module : std::as_const(modules_))
        pactl({QStringLiteral("unload-module"), module});
}

bool SoundDevices::setMicrophoneMuted(bool muted) const {
    return pactl({QStringLiteral("set-source-mute"), microphone_, QString::number(muted ? 1 : 0)})
        .has_value();
}

bool SoundDevices::speakerPlays(double frequency, int milliseconds) const {
    QProcess recorder;
    // A short latency, so the monitor hands over what plays as it plays.
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + speaker_ + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20")});
    if (!recorder.waitForStarted(kPatienceMs)) return false;
    const qint64 wanted = qint64(kRate) * 2 * milliseconds / 1000;
    QByteArray bytes;
    const bool recorded = QTest::qWaitFor(
        [&] {
            bytes += recorder.readAllStandardOutput();
            return bytes.size() >= wanted || recorder.state() == QProcess::NotRunning;
        },
        milliseconds + kPatienceMs);
    recorder.kill();
    recorder.waitForFinished(2000);
    if (!recorded) return false;
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    const double rms = tone::rms(samples);
    const double power = tone::power(samples, frequency, kRate);
    // A sine's power at its frequency is half its mean square; noise and other tones give far less.
    return rms > 50 && power > 0.2 * rms * rms;
}
