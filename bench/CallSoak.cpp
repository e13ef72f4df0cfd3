// A call that lasts, measured from the outside: the stand-in service and two or four copies of the real
// program, each on a loopback address of its own with a tone of its own for a microphone (swelling three
// times a second, as speech comes in syllables) and the test pattern for a camera, log in, sit idle for a
// while (the idle cost), then the first calls the others and the call runs for the time given. Every interval
// each program is sampled and printed as a row beside the machine's load average: its processor time (from
// /proc: all of its threads, and the call's cost as that less its idle cost), its resident memory, the
// pictures a second each of its remote slots showed over the time that really passed, and which of the
// others' tones its speaker plays.
//
// It fails when a slot shows fewer than two thirds of the camera's frames, when a member does not hear
// every other member's tone (a guest hears the others through the host's mix), when the call's cost
// passes its goal, when idle passes its goal, or when the memory grows more than 5% after the warm-up.
// With --report-cpu the processor and memory figures are printed but fail nothing (a short run on a busy
// machine). With --baresip (two programs) two baresip user agents make the same kind of call beside
// ours, and their processor time is sampled the same way.
//
// bench/call-soak.sh starts the test services and runs it; see there for the options.

#include "BaresipAgent.h"
#include "CpuMeter.h"
#include "ProcStat.h"
#include "SpeakerRecording.h"
#include "media/VideoDigitizer.h"
#include "support/E2EMember.h"
#include "support/MemberSession.h"
#include "support/SoundDevices.h"
#include "support/StandInProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// Exit codes: the checks failed, or the call could not be set up at all.
constexpr int kFailed = 1;
constexpr int kNoCall = 2;
// A slot fails below two thirds of the rate the camera makes.
constexpr double kCameraRate = VideoDigitizer::kFramesPerSecond;
constexpr double kSlowSlot = kCameraRate * 2 / 3;
// The camera of a member run with --slow-camera.
constexpr int kSlowCameraRate = 5;
constexpr int kListenMs = 1000;

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

struct Options {
    int programs = 4;
    double minutes = 60;
    int intervalSeconds = 30;
    int idleSeconds = 60;
    double warmUpMinutes = 5;
    double callGoal = 15;  // percent of a core for the call's work
    double idleGoal = 1;   // percent of a core logged in and idle
    double growthGoal = 5; // percent of resident memory after the warm-up
    bool reportCpu = false;
    bool baresip = false;
    int slowCamera = 0; // the member (1 to 4) whose camera is slow; 0 none
    int mute = 0;       // the member whose microphone is muted once the call runs; 0 none
};

// ---- our programs

struct SlotReading {
    qint64 pictures = 0; // shown
    qint64 frames = 0;   // received
    qint64 atNs = 0;
};

struct Member {
    int number = 0; // 1 to 4, as the options name them
    E2EMember who;
    int tone = 0;
    std::unique_ptr<SoundDevices> sound;
    std::unique_ptr<MemberSession> session;
    CpuMeter cpu;
    double idlePercent = 0;
    std::map<qint64, procstat::ThreadTime> callStart; // its threads when the call began
    std::vector<double> rss;
    std::map<qint64, SlotReading> lastPictures; // by the user ID the slot shows
    QStringList failures;

    ProgramDriver &program() { return session->program(); }
    void fail(const QString &what) {
        if (!failures.contains(what)) failures << what;
    }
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

// The user ID each remote slot shows, in slot order.
QList<qint64> slotUsers(ProgramDriver &program) {
    QList<qint64> users;
    for (const QJsonValue &p : participants(program))
        users << p.toObject().value(QLatin1String("userID")).toInteger();
    return users;
}

SlotReading readSlot(ProgramDriver &program, int slot, qint64 atNs) {
    const QJsonObject reply = program.send({{"cmd", "remoteVideo"}, {"slot", slot}});
    return {reply.value(QLatin1String("pictures")).toInteger(-1),
            reply.value(QLatin1String("frames")).toInteger(-1), atNs};
}

// Pictures a second each slot showed since the last reading (and frames it received), by the member the
// slot shows; a slot that shows too few fails the member.
QStringList readVideo(Member &m, const std::vector<std::unique_ptr<Member>> &members,
                      const QElapsedTimer &clock, bool &slow) {
    QStringList rates;
    const QList<qint64> users = slotUsers(m.program());
    if (users.size() != qsizetype(members.size()) - 1) {
        slow = true;
        m.fail(QStringLiteral("%1 of the others in the call").arg(users.size()));
    }
    for (int slot = 0; slot < users.size(); ++slot) {
        const SlotReading now = readSlot(m.program(), slot, clock.nsecsElapsed());
        const auto it = m.lastPictures.find(users[slot]);
        const auto from = std::find_if(members.begin(), members.end(),
                                       [&](const auto &o) { return o->who.userID == users[slot]; });
        const QString label = from == members.end() ? QStringLiteral("?") : QString::number((*from)->number);
        if (it != m.lastPictures.end() && now.pictures >= 0) {
            const double seconds = double(now.atNs - it->second.atNs) / 1e9;
            const double rate = seconds > 0 ? double(now.pictures - it->second.pictures) / seconds : 0;
            const double received = seconds > 0 ? double(now.frames - it->second.frames) / seconds : 0;
            rates << QStringLiteral("%1:%2/%3").arg(label).arg(rate, 0, 'f', 1).arg(received, 0, 'f', 1);
            if (rate < kSlowSlot) {
                slow = true;
                m.fail(
                    QStringLiteral("video from %1 below %2 a second").arg(label).arg(kSlowSlot, 0, 'f', 0));
            }
        } else {
            rates << label + QStringLiteral(":--/--");
        }
        m.lastPictures[users[slot]] = now;
    }
    return rates;
}

// Which of the others' tones each member's speaker plays, all heard over the same second.
std::vector<std::vector<int16_t>> listen(const QStringList &speakers) {
    std::vector<std::unique_ptr<SpeakerRecording>> recordings;
    for (const QString &speaker : speakers)
        recordings.push_back(std::make_unique<SpeakerRecording>(speaker));
    ProgramDriver::waitFor(
        [&] {
            return std::all_of(recordings.begin(), recordings.end(),
                               [](auto &r) { return r->collect(kListenMs); });
        },
        kListenMs + 10000);
    std::vector<std::vector<int16_t>> heard;
    for (auto &r : recordings)
        heard.push_back(r->samples());
    return heard;
}

QStringList readVoice(Member &m, const std::vector<int16_t> &samples,
                      const std::vector<std::unique_ptr<Member>> &members, bool &missing) {
    QStringList tones;
    for (const auto &other : members) {
        if (other.get() == &m) continue;
        const double clarity = SpeakerRecording::clarity(samples, other->tone);
        const bool heard = SpeakerRecording::hears(samples, other->tone);
        tones << QStringLiteral("%1:%2").arg(other->number).arg(clarity, 0, 'f', 2);
        if (!heard) {
            missing = true;
            m.fail(QStringLiteral("voice of %1 missing").arg(other->number));
        }
    }
    return tones;
}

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
    const QCommandLineOption reportCpu(
        QStringLiteral("report-cpu"),
        QStringLiteral("Print the processor and memory figures without failing on their goals."));
    const QCommandLineOption baresip(
        QStringLiteral("baresip"), QStringLiteral("Two programs, and two baresip user agents beside them."));
    const QCommandLineOption slowCamera(
        QStringLiteral("slow-camera"),
        QStringLiteral("Member n's camera makes %1 pictures a second (the soak should fail).")
            .arg(kSlowCameraRate),
        QStringLiteral("n"));
    const QCommandLineOption mute(
        QStringLiteral("mute"),
        QStringLiteral("Member n's microphone is muted once the call runs (the soak "
                       "should fail)."),
        QStringLiteral("n"));
    parser.addOptions({programs, minutes, interval, idle, warmUp, callGoal, idleGoal, reportCpu, baresip,
                       slowCamera, mute});
    parser.process(app);
    Options o;
    o.programs = parser.value(programs).toInt() == 2 ? 2 : 4;
    o.minutes = std::max(0.5, parser.value(minutes).toDouble());
    o.intervalSeconds = std::max(5, parser.value(interval).toInt());
    o.idleSeconds = std::max(10, parser.value(idle).toInt());
    o.warmUpMinutes = std::max(0.0, parser.value(warmUp).toDouble());
    o.callGoal = parser.value(callGoal).toDouble();
    o.idleGoal = parser.value(idleGoal).toDouble();
    o.reportCpu = parser.isSet(reportCpu);
    o.baresip = parser.isSet(baresip);
    if (o.baresip) o.programs = 2;
    o.slowCamera = std::clamp(parser.value(slowCamera).toInt(), 0, o.programs);
    o.mute = std::clamp(parser.value(mute).toInt(), 0, o.programs);
    return o;
}

// Each thread's share (by name) of the processor time the program took since the threads were read.
void printThreads(Member &m, const std::map<qint64, procstat::ThreadTime> &since, const char *during) {
    const std::map<qint64, procstat::ThreadTime> now = procstat::threadTimes(m.program().processId());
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

struct Peer {
    std::unique_ptr<SoundDevices> sound;
    std::unique_ptr<BaresipAgent> agent;
    int tone = 0;
    CpuMeter cpu;
};

// Two baresip user agents calling each other beside ours; empty when they did not get into a call.
std::vector<Peer> startBaresip() {
    std::vector<Peer> peers(2);
    const int tones[] = {880, 990};
    const char *names[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        peers[i].tone = tones[i];
        peers[i].sound = std::make_unique<SoundDevices>(QStringLiteral("baresip_%1").arg(names[i]), tones[i],
                                                        SoundDevices::Tone::Syllables);
        if (!peers[i].sound->isReady()) return {};
        peers[i].agent =
            std::make_unique<BaresipAgent>(QLatin1String(names[i]), QStringLiteral("127.0.0.%1").arg(21 + i),
                                           5061 + i, peers[i].sound->microphone(), peers[i].sound->speaker());
    }
    BaresipAgent &caller = *peers[0].agent;
    BaresipAgent &callee = *peers[1].agent;
    if (!callee.start() || (QTest::qWait(2000), !caller.start(callee.uri()))) {
        out() << "baresip did not start" << Qt::endl;
        return {};
    }
    if (!ProgramDriver::waitFor([&] { return caller.isInCall() && callee.isInCall(); }, 30000)) {
        out() << "the baresip call did not take\ncaller:\n"
              << caller.output().right(4000) << "\ncallee:\n"
              << callee.output().right(4000) << Qt::endl;
        return {};
    }
    return peers;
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
        return kNoCall;
    }

    std::vector<std::unique_ptr<Member>> members;
    const int tones[] = {440, 550, 660, 770};
    for (int i = 0; i < callers.size(); ++i) {
        auto m = std::make_unique<Member>();
        m->number = i + 1;
        m->who = callers[i];
        m->tone = tones[i];
        m->sound = std::make_unique<SoundDevices>(m->who.login, m->tone, SoundDevices::Tone::Syllables);
        if (!m->sound->isReady() || !MemberSession::savePassword(m->who)) {
            out() << "no sound devices or keyring for " << m->who.login << Qt::endl;
            return kNoCall;
        }
        ProgramDriver::Options options = MemberSession::optionsFor(m->who, standIn);
        options.defaults.insert(QStringLiteral("audioInputDevice"), m->sound->microphone());
        options.defaults.insert(QStringLiteral("audioOutputDevice"), m->sound->speaker());
        options.defaults.insert(QStringLiteral("highQualityVideo"), true);
        if (i > 0) options.defaults.insert(QStringLiteral("autoAcceptCalls ") + m->who.login, true);
        if (m->number == o.slowCamera)
            options.environment.insert(QStringLiteral("ORVO_CAMERA"),
                                       QStringLiteral("lavfi:%1").arg(kSlowCameraRate));
        m->session = std::make_unique<MemberSession>(m->who, options);
        if (!m->session->start() || !m->session->logInWithTheSavedPassword()) {
            out() << m->who.login << " did not log in\n" << m->program().output() << Qt::endl;
            return kNoCall;
        }
        members.push_back(std::move(m));
    }

    // Logged in and idle.
    QTest::qWait(10000); // log-in work settles
    for (auto &m : members) {
        m->cpu.start(m->program().processId());
        m->callStart = procstat::threadTimes(m->program().processId());
    }
    out() << "idle for " << o.idleSeconds << " s, load " << procstat::loadAverage() << Qt::endl;
    QTest::qWait(o.idleSeconds * 1000);
    for (auto &m : members) {
        m->idlePercent = m->cpu.sample();
        out() << QStringLiteral("%1 idle: %2% of a core\n").arg(m->who.login).arg(m->idlePercent, 0, 'f', 2);
        if (m->idlePercent > o.idleGoal && !o.reportCpu) m->fail(QStringLiteral("idle above its goal"));
    }
    out() << "load " << procstat::loadAverage() << "\n";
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
            return kNoCall;
        }
    }
    // A guest is linked to the host alone and hears of the other guests through it.
    const int others = int(members.size()) - 1;
    for (auto &m : members)
        if (!ProgramDriver::waitFor([&] { return participants(m->program()).size() == others; }, 60000)) {
            out() << m->who.login << " never saw everybody in the call\n"
                  << m->program().output() << Qt::endl;
            return kNoCall;
        }

    std::vector<Peer> peers;
    if (o.baresip && (peers = startBaresip()).empty()) return kNoCall;

    // The call.
    QTest::qWait(5000);
    if (o.mute) members[std::size_t(o.mute - 1)]->sound->setMicrophoneMuted(true);
    QElapsedTimer clock;
    clock.start();
    for (auto &m : members) {
        m->callStart = procstat::threadTimes(m->program().processId());
        m->cpu.start(m->program().processId());
        bool ignored = false;
        readVideo(*m, members, clock, ignored);
    }
    for (Peer &p : peers)
        p.cpu.start(p.agent->processId());
    out() << QStringLiteral(
                 "%1 programs in a call for %2 minutes, a sample every %3 s; call goal %4% of a core, "
                 "idle goal %5%%6; a slot fails below %7 pictures a second\n")
                 .arg(members.size())
                 .arg(o.minutes)
                 .arg(o.intervalSeconds)
                 .arg(o.callGoal)
                 .arg(o.idleGoal)
                 .arg(o.reportCpu ? QStringLiteral(" (reported, not checked)") : QString())
                 .arg(kSlowSlot, 0, 'f', 0);
    out() << "video: pictures a second shown/received from each other member; voice: how clearly each other "
             "member's tone "
             "plays (its amplitude over the sound's root mean square; heard from 0.20)\n";
    out() << QStringLiteral("%1 %2 %3 %4 %5  %6 %7  %8\n")
                 .arg(QStringLiteral("min"), 6)
                 .arg(QStringLiteral("member"), -7)
                 .arg(QStringLiteral("cpu%"), 6)
                 .arg(QStringLiteral("call%"), 6)
                 .arg(QStringLiteral("rssMB"), 7)
                 .arg(QStringLiteral("video"), -35)
                 .arg(QStringLiteral("voice"), -20)
                 .arg(QStringLiteral("load 1/5/15 min"));
    out().flush();
    const qint64 end = qint64(o.minutes * 60000);
    std::vector<double> warmUpRss(members.size(), 0);
    while (clock.elapsed() < end) {
        QTest::qWait(o.intervalSeconds * 1000);
        const double minute = double(clock.elapsed()) / 60000;
        QStringList speakers;
        for (auto &m : members)
            speakers << m->sound->speaker();
        for (Peer &p : peers)
            speakers << p.sound->speaker();
        const std::vector<std::vector<int16_t>> heard = listen(speakers);
        const QString load = procstat::loadAverage();
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member &m = *members[i];
            if (!m.program().isRunning()) {
                out() << m.who.login << " ended\n" << m.program().output() << Qt::endl;
                return kFailed;
            }
            const double cpu = m.cpu.sample();
            const double rss = procstat::residentMB(m.program().processId());
            m.rss.push_back(rss);
            if (minute <= o.warmUpMinutes || warmUpRss[i] == 0) warmUpRss[i] = rss;
            bool slow = false;
            bool missing = false;
            const QStringList video = readVideo(m, members, clock, slow);
            const QStringList voice = readVoice(m, heard[i], members, missing);
            out() << QStringLiteral("%1 %2 %3 %4 %5  %6 %7  %8%9%10\n")
                         .arg(minute, 6, 'f', 1)
                         .arg(m.who.login, -7)
                         .arg(cpu, 6, 'f', 1)
                         .arg(cpu - m.idlePercent, 6, 'f', 1)
                         .arg(rss, 7, 'f', 1)
                         .arg(video.join(QLatin1Char(' ')), -35)
                         .arg(voice.join(QLatin1Char(' ')), -20)
                         .arg(load)
                         .arg(slow ? QStringLiteral("  VIDEO SLOW") : QString())
                         .arg(missing ? QStringLiteral("  VOICE MISSING") : QString());
        }
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Peer &p = peers[i];
            const double clarity = SpeakerRecording::clarity(heard[members.size() + i], peers[1 - i].tone);
            out() << QStringLiteral("%1 %2 %3 %4 %5  %6 %7  %8\n")
                         .arg(minute, 6, 'f', 1)
                         .arg(QStringLiteral("baresip%1").arg(i == 0 ? 'a' : 'b'), -7)
                         .arg(p.cpu.sample(), 6, 'f', 1)
                         .arg(QString(), 6)
                         .arg(procstat::residentMB(p.agent->processId()), 7, 'f', 1)
                         .arg(QString(), -35)
                         .arg(QString::number(clarity, 'f', 2), -20)
                         .arg(load);
            if (!p.agent->isRunning()) out() << "baresip ended\n" << p.agent->output() << Qt::endl;
        }
        out().flush();
    }

    out() << "\nsummary (load " << procstat::loadAverage() << ")\n";
    int failures = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        Member &m = *members[i];
        const double mean = m.cpu.overall() - m.idlePercent;
        const double growth = warmUpRss[i] > 0 ? 100.0 * (m.rss.back() - warmUpRss[i]) / warmUpRss[i] : 0;
        if (!o.reportCpu && mean > o.callGoal) m.fail(QStringLiteral("call above its goal"));
        if (!o.reportCpu && growth > o.growthGoal) m.fail(QStringLiteral("memory grew"));
        failures += int(m.failures.size());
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
                     .arg(m.failures.isEmpty()
                              ? QString()
                              : QStringLiteral(" FAILED: ") + m.failures.join(QStringLiteral("; ")));
        printThreads(m, m.callStart, "during the call");
    }
    if (!peers.empty()) {
        // Beside the peer each process counts whole: the peer has no idle cost to take off.
        const double peer = (peers[0].cpu.overall() + peers[1].cpu.overall()) / 2;
        double ours = 0;
        for (auto &m : members)
            ours += m->cpu.overall() / double(members.size());
        const bool dearer = !o.reportCpu && ours > peer;
        failures += dearer;
        out() << QStringLiteral("beside baresip: ours %1% of a core a program, baresip %2% a process, "
                                "baresip %3x ours%4\n")
                     .arg(ours, 0, 'f', 1)
                     .arg(peer, 0, 'f', 1)
                     .arg(ours > 0 ? peer / ours : 0, 0, 'f', 2)
                     .arg(dearer ? QStringLiteral(" FAILED: ours costs more") : QString());
    }
    out() << (failures ? "FAILED\n" : "passed\n");
    out().flush();
    for (auto &m : members)
        m->program().quit();
    return failures ? kFailed : 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return run(parse(app));
}
