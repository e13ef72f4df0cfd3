// A call that lasts, measured from the outside: the stand-in service and two or four copies of the real
// program, each on a loopback address of its own with a tone for a microphone and the test pattern for a
// camera, log in, sit idle for a while (the idle cost), then the first calls the others and the call runs
// for the time given. Every interval each program's processor time (from /proc: all of its threads, and
// the call's cost as that less its idle cost), its resident memory, the pictures each of its remote slots
// received and the level of the voice it plays are sampled and printed as a row. It fails when a slot's
// video or the voice stops, when the call's cost passes its goal, when idle passes its goal, or when the
// memory grows more than 5% after the warm-up. With --baresip (two programs) two baresip user agents
// make the same kind of call beside ours, and their processor time is sampled the same way.
//
// bench/call-soak.sh starts the test services and runs it; see there for the options.

#include "support/E2EMember.h"
#include "support/MemberSession.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

// ---- /proc

double ticksPerSecond() {
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return ticks;
}

// user + system ticks of a stat line ("pid (name) state ..."); the name may hold spaces.
qint64 statTicks(const QByteArray &stat) {
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) return -1;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name: state is field 0, utime field 11, stime field 12.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ThreadTime {
    QString name;
    qint64 ticks = 0;
};

// Every thread of the process, by thread id.
std::map<qint64, ThreadTime> threadTimes(qint64 pid) {
    std::map<qint64, ThreadTime> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readAll(folder + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        const qint64 ticks = statTicks(stat);
        if (ticks < 0) continue;
        const QString name =
            QString::fromUtf8(readAll(folder + QLatin1Char('/') + tid + QStringLiteral("/comm"))).trimmed();
        threads[tid.toLongLong()] = {name, ticks};
    }
    return threads;
}

qint64 processTicks(qint64 pid) {
    return statTicks(readAll(QStringLiteral("/proc/%1/stat").arg(pid)));
}

double residentMB(qint64 pid) {
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Processor time of a process as a share of one core between two readings.
struct CpuMeter {
    qint64 pid = 0;
    qint64 ticks = 0;
    qint64 nanoseconds = 0;
    QElapsedTimer clock;

    void start(qint64 processId) {
        pid = processId;
        clock.start();
        ticks = processTicks(pid);
        nanoseconds = 0;
    }
    // Percent of a core since the last reading.
    double sample() {
        const qint64 nowTicks = processTicks(pid);
        const qint64 nowNs = clock.nsecsElapsed();
        const double seconds = double(nowNs - nanoseconds) / 1e9;
        const double percent =
            seconds > 0 ? 100.0 * double(nowTicks - ticks) / ticksPerSecond() / seconds : 0;
        ticks = nowTicks;
        nanoseconds = nowNs;
        return percent;
    }
};

// ---- our programs

struct Member {
    E2EMember who;
    int tone = 0;
    std::unique_ptr<SoundDevices> sound;
    std::unique_ptr<MemberSession> session;
    CpuMeter cpu;
    double idlePercent = 0;
    std::map<qint64, ThreadTime> callStart; // its threads when the call began
    std::vector<double> rss;
    std::vector<double> callPercent;
    std::vector<double> cpuPercent; // the whole program
    std::map<int, qint64> pictures; // per slot, at the last sample
    QString failure;

    ProgramDriver &program() { return session->program(); }
};

bool succeeded(const QJsonObject &reply) {
    return reply.value(QLatin1String("ok")).toBool();
}

QJsonArray participants(ProgramDriver &program) {
    return program.send({{"cmd", "call"}}).value(QLatin1String("participants")).toArray();
}

int linkedParticipants(ProgramDriver &program) {
    int linked = 0;
    for (const QJsonValue &p : participants(program))
        linked += p.toObject().value(QLatin1String("linked")).toBool();
    return linked;
}

qint64 slotPictures(ProgramDriver &program, int slot) {
    const QJsonObject reply = program.send({{"cmd", "remoteVideo"}, {"slot", slot}});
    return reply.value(QLatin1String("pictures")).toInteger(-1);
}

// The loudest the voice of each participant with a channel played over a few readings (0 to 9): a
// single reading may fall between two words, or on a tone's quiet moment.
std::map<qint64, int> voiceLevels(ProgramDriver &program) {
    std::map<qint64, int> levels;
    for (int reading = 0; reading < 5; ++reading) {
        for (const QJsonValue &value :
             program.send({{"cmd", "voice"}}).value(QLatin1String("participants")).toArray()) {
            const QJsonObject p = value.toObject();
            if (p.value(QLatin1String("channel")).toInt(-1) < 0) continue;
            int &level = levels[p.value(QLatin1String("userID")).toInteger()];
            level = std::max(level, p.value(QLatin1String("level")).toInt());
        }
        QTest::qWait(100);
    }
    return levels;
}

// ---- the peer: two baresip user agents calling each other directly

class Baresip {
public:
    Baresip(const QString &name, const QString &address, int port, int tone)
        : name_(name)
        , address_(address)
        , port_(port)
        , tone_(tone) {}
    ~Baresip() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString uri() const { return QStringLiteral("sip:%1@%2:%3").arg(name_, address_).arg(port_); }
    // Video: H.264 at 320 x 240, 15 frames a second and about 150 kbit/s from the same test pattern as
    // our camera; voice: PCMU from a tone; the picture goes to a display that shows nothing, the voice to
    // a player that plays nothing, each at its own pace. The tone source makes only 48 kHz stereo: at
    // any other source format it fails to start and the callee answers 486 Busy Here.
    bool start(const QString &dial = {}) {
        if (!folder_.isValid()) return false;
        const QString config =
            QStringLiteral("poll_method\tepoll\n"
                           "net_interface\t%1\n"
                           "sip_listen\t%1:%2\n"
                           "audio_player\taubridge,nowhere\n"
                           "audio_source\tausine,%3\n"
                           "ausrc_srate\t48000\nausrc_channels\t2\n"
                           "audio_alert\taubridge,nowhere\n"
                           "video_source\tavformat,lavfi,testsrc=size=320x240:rate=15,format=yuv420p\n"
                           "video_display\tfakevideo,nil\n"
                           "video_size\t320x240\nvideo_bitrate\t150000\nvideo_fps\t15.00\n"
                           "rtp_tos\t0\n"
                           "module_path\t/usr/lib/baresip/modules\n"
                           "module\tg711.so\nmodule\tavcodec.so\nmodule\tavformat.so\n"
                           "module\tfakevideo.so\nmodule\tausine.so\nmodule\taubridge.so\n"
                           "module_app\taccount.so\nmodule_app\tmenu.so\n")
                .arg(address_)
                .arg(port_)
                .arg(tone_);
        const QString account =
            QStringLiteral("<%1>;regint=0;answermode=auto;audio_codecs=PCMU;video_codecs=H264\n").arg(uri());
        QFile configFile(folder_.filePath(QStringLiteral("config")));
        QFile accountsFile(folder_.filePath(QStringLiteral("accounts")));
        if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0 ||
            !accountsFile.open(QIODevice::WriteOnly) || accountsFile.write(account.toUtf8()) < 0)
            return false;
        configFile.close();
        accountsFile.close();
        QStringList arguments{QStringLiteral("-f"), folder_.path()};
        if (!dial.isEmpty()) arguments << QStringLiteral("-e") << QStringLiteral("/dial ") + dial;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(folder_.filePath(QStringLiteral("output.log")));
        process_.start(QStringLiteral("baresip"), arguments);
        return process_.waitForStarted(10000);
    }
    qint64 processId() const { return process_.processId(); }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    bool isInCall() const { return output().contains(QLatin1String("Call established")); }
    QString output() const {
        return QString::fromUtf8(readAll(folder_.filePath(QStringLiteral("output.log"))));
    }

private:
    QString name_;
    QString address_;
    int port_;
    int tone_;
    QTemporaryDir folder_;
    QProcess process_;
};

struct Options {
    int programs = 4;
    double minutes = 60;
    int intervalSeconds = 30;
    int idleSeconds = 60;
    double warmUpMinutes = 5;
    double callGoal = 15;  // percent of a core for the call's work
    double idleGoal = 1;   // percent of a core logged in and idle
    double growthGoal = 5; // percent of resident memory after the warm-up
    bool baresip = false;
};

Options parse(const QCoreApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Soaks a call of real programs on the stand-in service."));
    parser.addHelpOption();
    const QCommandLineOption programs(QStringLiteral("programs"), QStringLiteral("2 or 4 (default 4)."),
                                      QStringLiteral("n"), QStringLiteral("4"));
    const QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("Length of the call (60)."),
                                     QStringLiteral("m"), QStringLiteral("60"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Seconds between samples (30)."), QStringLiteral("s"),
                                      QStringLiteral("30"));
    const QCommandLineOption idle(QStringLiteral("idle"),
                                  QStringLiteral("Seconds idle before the call (60)."), QStringLiteral("s"),
                                  QStringLiteral("60"));
    const QCommandLineOption warmUp(QStringLiteral("warm-up"),
                                    QStringLiteral("Minutes of the call before memory growth counts (5)."),
                                    QStringLiteral("m"), QStringLiteral("5"));
    const QCommandLineOption callGoal(QStringLiteral("call-goal"),
                                      QStringLiteral("Percent of a core the call's work may take (15)."),
                                      QStringLiteral("percent"), QStringLiteral("15"));
    const QCommandLineOption idleGoal(QStringLiteral("idle-goal"),
                                      QStringLiteral("Percent of a core logged in and idle may take (1)."),
                                      QStringLiteral("percent"), QStringLiteral("1"));
    const QCommandLineOption baresip(
        QStringLiteral("baresip"), QStringLiteral("Two programs, and two baresip user agents beside them."));
    parser.addOptions({programs, minutes, interval, idle, warmUp, callGoal, idleGoal, baresip});
    parser.process(app);
    Options o;
    o.programs = parser.value(programs).toInt() == 2 ? 2 : 4;
    o.minutes = std::max(0.5, parser.value(minutes).toDouble());
    o.intervalSeconds = std::max(5, parser.value(interval).toInt());
    o.idleSeconds = std::max(10, parser.value(idle).toInt());
    o.warmUpMinutes = std::max(0.0, parser.value(warmUp).toDouble());
    o.callGoal = parser.value(callGoal).toDouble();
    o.idleGoal = parser.value(idleGoal).toDouble();
    o.baresip = parser.isSet(baresip);
    if (o.baresip) o.programs = 2;
    return o;
}

// Each thread's share (by name) of the processor time the program took since the threads were read.
void printThreads(Member &m, const std::map<qint64, ThreadTime> &since, const char *during) {
    const std::map<qint64, ThreadTime> now = threadTimes(m.program().processId());
    std::map<QString, qint64> byName;
    qint64 total = 0;
    for (const auto &[tid, thread] : now) {
        const auto before = since.find(tid);
        const qint64 ticks = thread.ticks - (before == since.end() ? 0 : before->second.ticks);
        byName[thread.name] += ticks;
        total += ticks;
    }
    std::vector<std::pair<qint64, QString>> sorted;
    for (const auto &[name, ticks] : byName)
        sorted.emplace_back(ticks, name);
    std::sort(sorted.rbegin(), sorted.rend());
    out() << m.who.login << ": threads " << during << ", share of the program's time\n";
    for (const auto &[ticks, name] : sorted)
        if (ticks > 0)
            out() << QStringLiteral("  %1 %2%\n")
                         .arg(name, -18)
                         .arg(100.0 * double(ticks) / double(std::max<qint64>(1, total)), 5, 'f', 1);
}

int run(const Options &o) {
    const QList<E2EMember> everyone = {
        {QStringLiteral("soak1"), QStringLiteral("soak1-secret"), 5001, QStringLiteral("Soak One"),
         QStringLiteral("127.0.0.11")},
        {QStringLiteral("soak2"), QStringLiteral("soak2-secret"), 5002, QStringLiteral("Soak Two"),
         QStringLiteral("127.0.0.12")},
        {QStringLiteral("soak3"), QStringLiteral("soak3-secret"), 5003, QStringLiteral("Soak Three"),
         QStringLiteral("127.0.0.13")},
        {QStringLiteral("soak4"), QStringLiteral("soak4-secret"), 5004, QStringLiteral("Soak Four"),
         QStringLiteral("127.0.0.14")},
    };
    const QList<E2EMember> callers = everyone.mid(0, o.programs);
    QList<StandInProcess::Member> accounts;
    for (const E2EMember &m : callers) {
        QStringList pals;
        for (const E2EMember &other : callers)
            if (other.login != m.login) pals << other.login;
        accounts << m.onService(pals);
    }
    StandInProcess standIn(accounts);
    if (!standIn.start(false)) {
        out() << "the stand-in did not start: " << standIn.diagnostics() << Qt::endl;
        return 2;
    }

    std::vector<std::unique_ptr<Member>> members;
    const int tones[] = {440, 550, 660, 770};
    for (int i = 0; i < callers.size(); ++i) {
        auto m = std::make_unique<Member>();
        m->who = callers[i];
        m->tone = tones[i];
        m->sound = std::make_unique<SoundDevices>(m->who.login, m->tone);
        if (!m->sound->isReady() || !MemberSession::savePassword(m->who)) {
            out() << "no sound devices or keyring for " << m->who.login << Qt::endl;
            return 2;
        }
        ProgramDriver::Options options = MemberSession::optionsFor(m->who, standIn);
        options.defaults.insert(QStringLiteral("audioInputDevice"), m->sound->microphone());
        options.defaults.insert(QStringLiteral("audioOutputDevice"), m->sound->speaker());
        options.defaults.insert(QStringLiteral("highQualityVideo"), true);
        if (i > 0) options.defaults.insert(QStringLiteral("autoAcceptCalls ") + m->who.login, true);
        m->session = std::make_unique<MemberSession>(m->who, options);
        if (!m->session->start() || !m->session->logInWithTheSavedPassword()) {
            out() << m->who.login << " did not log in\n" << m->program().output() << Qt::endl;
            return 2;
        }
        members.push_back(std::move(m));
    }

    // Logged in and idle.
    QTest::qWait(10000); // log-in work settles
    for (auto &m : members) {
        m->cpu.start(m->program().processId());
        m->callStart = threadTimes(m->program().processId());
    }
    out() << "idle for " << o.idleSeconds << " s" << Qt::endl;
    QTest::qWait(o.idleSeconds * 1000);
    int failures = 0;
    for (auto &m : members) {
        m->idlePercent = m->cpu.sample();
        out() << QStringLiteral("%1 idle: %2% of a core\n").arg(m->who.login).arg(m->idlePercent, 0, 'f', 2);
        if (m->idlePercent > o.idleGoal) ++failures, m->failure += QStringLiteral(" idle above its goal;");
    }
    printThreads(*members.front(), members.front()->callStart, "while idle");

    // The first calls the others, one after another.
    Member &host = *members.front();
    const QString hostWindow = host.who.mainWindow();
    for (std::size_t i = 1; i < members.size(); ++i) {
        const bool selected = succeeded(
            host.program().select(hostWindow, QStringLiteral("palsListView"), members[i]->who.displayName));
        const bool invited =
            selected && succeeded(host.program().trigger(QStringLiteral("sendVideoChatInvitation:"),
                                                         hostWindow, QStringLiteral("Invite to VideoChat")));
        if (!invited ||
            !ProgramDriver::waitFor([&] { return linkedParticipants(host.program()) == int(i); }, 60000)) {
            out() << "the call did not take " << members[i]->who.login << "\n"
                  << host.program().output() << Qt::endl;
            return 2;
        }
    }
    // A guest is linked to the host alone and hears of the other guests through it.
    const int others = int(members.size()) - 1;
    for (auto &m : members)
        if (!ProgramDriver::waitFor([&] { return participants(m->program()).size() == others; }, 60000)) {
            out() << m->who.login << " never saw everybody in the call\n"
                  << m->program().output() << Qt::endl;
            return 2;
        }

    std::unique_ptr<Baresip> caller, callee;
    CpuMeter callerCpu, calleeCpu, callerWhole, calleeWhole;
    if (o.baresip) {
        callee = std::make_unique<Baresip>(QStringLiteral("b"), QStringLiteral("127.0.0.22"), 5062, 660);
        caller = std::make_unique<Baresip>(QStringLiteral("a"), QStringLiteral("127.0.0.21"), 5061, 440);
        if (!callee->start() || (QTest::qWait(2000), !caller->start(callee->uri()))) {
            out() << "baresip did not start" << Qt::endl;
            return 2;
        }
        if (!ProgramDriver::waitFor([&] { return caller->isInCall() && callee->isInCall(); }, 30000)) {
            out() << "the baresip call did not take\ncaller:\n"
                  << caller->output().right(4000) << "\ncallee:\n"
                  << callee->output().right(4000) << Qt::endl;
            return 2;
        }
    }

    // The call.
    QTest::qWait(5000);
    for (auto &m : members) {
        m->callStart = threadTimes(m->program().processId());
        m->cpu.sample();
        for (int slot = 0; slot < others; ++slot)
            m->pictures[slot] = slotPictures(m->program(), slot);
    }
    if (o.baresip) {
        callerCpu.start(caller->processId());
        calleeCpu.start(callee->processId());
        callerWhole.start(caller->processId());
        calleeWhole.start(callee->processId());
    }
    out() << QStringLiteral(
                 "%1 programs in a call for %2 minutes, a sample every %3 s; call goal %4% of a core, "
                 "idle goal %5%\n")
                 .arg(members.size())
                 .arg(o.minutes)
                 .arg(o.intervalSeconds)
                 .arg(o.callGoal)
                 .arg(o.idleGoal);
    out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                 .arg(QStringLiteral("min"), 6)
                 .arg(QStringLiteral("member"), -7)
                 .arg(QStringLiteral("cpu%"), 6)
                 .arg(QStringLiteral("call%"), 6)
                 .arg(QStringLiteral("rssMB"), 7)
                 .arg(QStringLiteral("fps per slot"), -18)
                 .arg(QStringLiteral("voice per participant"));
    out().flush();
    QElapsedTimer clock;
    clock.start();
    const qint64 end = qint64(o.minutes * 60000);
    double warmUpRss[4] = {0, 0, 0, 0};
    while (clock.elapsed() < end) {
        QTest::qWait(o.intervalSeconds * 1000);
        const double minute = double(clock.elapsed()) / 60000;
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member &m = *members[i];
            if (!m.program().isRunning()) {
                out() << m.who.login << " ended\n" << m.program().output() << Qt::endl;
                return 1;
            }
            const double cpu = m.cpu.sample();
            const double callCost = cpu - m.idlePercent;
            const double rss = residentMB(m.program().processId());
            m.rss.push_back(rss);
            m.callPercent.push_back(callCost);
            m.cpuPercent.push_back(cpu);
            if (minute <= o.warmUpMinutes || warmUpRss[i] == 0) warmUpRss[i] = rss;
            QStringList fps;
            bool stopped = false;
            for (int slot = 0; slot < others; ++slot) {
                const qint64 pictures = slotPictures(m.program(), slot);
                const double rate = double(pictures - m.pictures[slot]) / o.intervalSeconds;
                m.pictures[slot] = pictures;
                fps << QString::number(rate, 'f', 1);
                stopped = stopped || rate <= 0;
            }
            QStringList voice;
            bool silent = false;
            const std::map<qint64, int> levels = voiceLevels(m.program());
            for (const auto &[userID, level] : levels) {
                voice << QString::number(level);
                silent = silent || level == 0;
            }
            silent = silent || levels.empty();
            out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8\n")
                         .arg(minute, 6, 'f', 1)
                         .arg(m.who.login, -7)
                         .arg(cpu, 6, 'f', 1)
                         .arg(callCost, 6, 'f', 1)
                         .arg(rss, 7, 'f', 1)
                         .arg(fps.join(QLatin1Char(' ')), -18)
                         .arg(voice.join(QLatin1Char(' ')))
                         .arg(stopped ? QStringLiteral("  VIDEO STOPPED") : QString())
                         .append(silent ? QStringLiteral("  VOICE STOPPED") : QString());
            if (stopped && !m.failure.contains(QLatin1String("video")))
                ++failures, m.failure += QStringLiteral(" video stopped;");
            if (silent && !m.failure.contains(QLatin1String("voice")))
                ++failures, m.failure += QStringLiteral(" voice stopped;");
        }
        if (o.baresip) {
            out() << QStringLiteral("%1 %2 %3\n")
                         .arg(minute, 6, 'f', 1)
                         .arg(QStringLiteral("baresip"), -7)
                         .arg(QStringLiteral("%1 %2 (caller, callee)")
                                  .arg(callerCpu.sample(), 0, 'f', 1)
                                  .arg(calleeCpu.sample(), 0, 'f', 1));
            if (!caller->isRunning() || !callee->isRunning())
                out() << "baresip ended\n" << caller->output() << Qt::endl;
        }
        out().flush();
    }

    out() << "\nsummary\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        Member &m = *members[i];
        double sum = 0;
        for (double c : m.callPercent)
            sum += c;
        const double mean = m.callPercent.empty() ? 0 : sum / double(m.callPercent.size());
        const double growth = warmUpRss[i] > 0 ? 100.0 * (m.rss.back() - warmUpRss[i]) / warmUpRss[i] : 0;
        if (mean > o.callGoal) ++failures, m.failure += QStringLiteral(" call above its goal;");
        if (growth > o.growthGoal) ++failures, m.failure += QStringLiteral(" memory grew;");
        out() << QStringLiteral(
                     "%1: idle %2%, call %3% of a core on average (goal %4%), memory %5 MB after the "
                     "warm-up, %6 MB at the end (%7%)%8\n")
                     .arg(m.who.login)
                     .arg(m.idlePercent, 0, 'f', 2)
                     .arg(mean, 0, 'f', 1)
                     .arg(o.callGoal)
                     .arg(warmUpRss[i], 0, 'f', 1)
                     .arg(m.rss.empty() ? 0 : m.rss.back(), 0, 'f', 1)
                     .arg(growth, 0, 'f', 1)
                     .arg(m.failure.isEmpty() ? QString() : QStringLiteral(" FAILED:") + m.failure);
        printThreads(m, m.callStart, "during the call");
    }
    if (o.baresip) {
        // Beside the peer each process counts whole: the peer has no idle cost to take off.
        const double peer = (callerWhole.sample() + calleeWhole.sample()) / 2;
        double ours = 0;
        for (auto &m : members)
            ours += m->cpuPercent.empty() ? 0
                                          : std::accumulate(m->cpuPercent.begin(), m->cpuPercent.end(), 0.0) /
                                                double(m->cpuPercent.size()) / double(members.size());
        const bool dearer = ours > peer;
        failures += dearer;
        out() << QStringLiteral("beside baresip: ours %1% of a core a program, baresip %2% a process%3\n")
                     .arg(ours, 0, 'f', 1)
                     .arg(peer, 0, 'f', 1)
                     .arg(dearer ? QStringLiteral(" FAILED: ours costs more") : QString());
    }
    out() << (failures ? "FAILED\n" : "passed\n");
    out().flush();
    for (auto &m : members)
        m->program().quit();
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return run(parse(app));
}
