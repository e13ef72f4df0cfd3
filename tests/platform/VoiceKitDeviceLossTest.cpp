#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/PulseConnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

QString pactl(const QStringList &args, bool *ok = nullptr) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    const bool finished = p.waitForFinished(5000);
    if (ok) *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool soundServerRuns() {
    bool ok = false;
    pactl({QStringLiteral("info")}, &ok);
    return ok;
}

// First column of the `pactl list short <what>` line whose column `column` equals value.
QString indexWhere(const QString &what, int column, const QString &value) {
    for (const QString &line : pactl({"list", "short", what}).split(QLatin1Char('\n')))
        if (line.section(QLatin1Char('\t'), column, column) == value)
            return line.section(QLatin1Char('\t'), 0, 0);
    return {};
}

// A null sink and a null source of the test's own, so killing their streams touches no other test.
struct ScopedDevices {
    QString sinkName = QStringLiteral("losssink_%1").arg(QCoreApplication::applicationPid());
    QString sourceName = QStringLiteral("losssource_%1").arg(QCoreApplication::applicationPid());
    QString sinkModule = pactl({"load-module", "module-null-sink", "sink_name=" + sinkName});
    QString sourceModule = pactl({"load-module", "module-null-source", "source_name=" + sourceName});
    QString sink = indexWhere(QStringLiteral("sinks"), 1, sinkName);
    QString source = indexWhere(QStringLiteral("sources"), 1, sourceName);
    ~ScopedDevices() {
        if (!sinkModule.isEmpty()) pactl({"unload-module", sinkModule});
        if (!sourceModule.isEmpty()) pactl({"unload-module", sourceModule});
    }
};

// What `pactl kill-sink-input` / `kill-source-output` do, for a pactl without them.
bool killStream(bool playback, uint32_t index) {
    const auto connection = voicekit::PulseConnection::connect("device loss test");
    if (!connection) return false;
    voicekit::PulseConnection::Lock lock(*connection);
    struct Result {
        voicekit::PulseConnection *connection;
        bool success = false;
    } result{connection.get()};
    const auto done = [](pa_context *, int success, void *u) {
        auto *r = static_cast<Result *>(u);
        r->success = success != 0;
        r->connection->signal();
    };
    pa_context *c = connection->context();
    connection->wait(playback ? pa_context_kill_sink_input(c, index, done, &result)
                              : pa_context_kill_source_output(c, index, done, &result));
    return result.success;
}

struct CountingTransport : voicekit::AudioTransport {
    std::atomic<int> recorded{0};
    std::atomic<int> played{0};
    void recordedFrame(const int16_t *, int) override { ++recorded; }
    void playoutFrame(int16_t *frame) override {
        std::fill(frame, frame + voicekit::kFrameSamples, int16_t(0));
        ++played;
    }
};

// One direction of the module, as the server sees it.
struct Direction {
    const char *name;
    bool (voicekit::PulseAudioDeviceModule::*start)();
    bool (voicekit::PulseAudioDeviceModule::*active)() const;
    std::atomic<int> CountingTransport::*frames;
    const char *streams; // the server's list of this direction's streams
    bool playback;
};

const Direction kDirections[] = {
    {"playout", &voicekit::PulseAudioDeviceModule::startPlayout, &voicekit::PulseAudioDeviceModule::playing,
     &CountingTransport::played, "sink-inputs", true},
    {"recording", &voicekit::PulseAudioDeviceModule::startRecording,
     &voicekit::PulseAudioDeviceModule::recording, &CountingTransport::recorded, "source-outputs", false},
};

bool framesFlow(const CountingTransport &transport, const Direction &d) {
    const int before = (transport.*d.frames).load();
    return QTest::qWaitFor([&] { return (transport.*d.frames).load() > before + 20; }, 3000);
}

} // namespace

TEST(VoiceKitDeviceLossTest, AStreamTheServerKillsCountsAsStoppedAndStartsAfresh) {
    if (!soundServerRuns()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    ScopedDevices devices;
    ASSERT_FALSE(devices.sink.isEmpty());
    ASSERT_FALSE(devices.source.isEmpty());
    CountingTransport transport;
    voicekit::PulseAudioDeviceModule module;
    ASSERT_TRUE(module.initialize());
    module.setTransport(&transport);
    ASSERT_TRUE(module.setDevices(devices.source.toUInt(), devices.sink.toUInt()));

    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        const QString device = d.playback ? devices.sink : devices.source;
        ASSERT_TRUE((module.*d.start)());
        ASSERT_TRUE(framesFlow(transport, d));
        const QString stream = indexWhere(QString::fromLatin1(d.streams), 1, device);
        ASSERT_FALSE(stream.isEmpty());
        ASSERT_TRUE(killStream(d.playback, stream.toUInt()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(module.*d.active)(); }, 2000));

        ASSERT_TRUE((module.*d.start)());
        EXPECT_TRUE((module.*d.active)());
        EXPECT_TRUE(framesFlow(transport, d));
        EXPECT_FALSE(indexWhere(QString::fromLatin1(d.streams), 1, device).isEmpty());
    }
    // The other direction kept running through each kill.
    EXPECT_TRUE(module.playing());
    EXPECT_TRUE(module.recording());
    module.stopPlayout();
    module.stopRecording();
    EXPECT_FALSE(module.playing() || module.recording());
    module.setTransport(nullptr);
}

namespace {
// A sound server of the test's own, which it can take away and bring back.
class PrivateServer {
public:
    PrivateServer() {
        socket_ = dir_.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("rt")));
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // the shared server holds its bus name
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~PrivateServer() { stop(); }
    QString address() const { return QStringLiteral("unix:") + socket_; }
    bool start() {
        process_.start(
            QStringLiteral("pulseaudio"),
            {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--log-target=stderr",
             "--log-level=error", "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
             "--load=module-null-sink sink_name=privsink", "--load=module-null-source source_name=privmic"});
        return process_.waitForStarted(3000) && QTest::qWaitFor([&] { return serverAnswers(); }, 5000);
    }
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    bool serverAnswers() const {
        QProcess p;
        p.start(QStringLiteral("pactl"), {"-s", address(), "info"});
        return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
};

// Points the module's connections at another server for the test's length.
struct ScopedServerAddress {
    QByteArray saved = qgetenv("PULSE_SERVER");
    bool had = qEnvironmentVariableIsSet("PULSE_SERVER");
    explicit ScopedServerAddress(const QString &address) { qputenv("PULSE_SERVER", address.toUtf8()); }
    ~ScopedServerAddress() {
        if (had)
            qputenv("PULSE_SERVER", saved);
        else
            qunsetenv("PULSE_SERVER");
    }
};
} // namespace

TEST(VoiceKitDeviceLossTest, LosingTheSoundServerStopsBothStreamsAndTheNextStartReconnects) {
    if (!soundServerRuns()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    PrivateServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start a private sound server";
    ScopedServerAddress address(server.address());
    CountingTransport transport;
    voicekit::PulseAudioDeviceModule module;
    ASSERT_TRUE(module.initialize());
    module.setTransport(&transport);
    for (const Direction &d : kDirections) {
        ASSERT_TRUE((module.*d.start)());
        ASSERT_TRUE(framesFlow(transport, d)) << d.name;
    }

    server.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !module.playing() && !module.recording(); }, 2000));
    for (const Direction &d : kDirections)
        EXPECT_FALSE((module.*d.start)()) << d.name; // nobody answers yet

    ASSERT_TRUE(server.start());
    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE((module.*d.start)());
        EXPECT_TRUE(framesFlow(transport, d));
    }
    module.stopPlayout();
    module.stopRecording();
    module.setTransport(nullptr);
}
