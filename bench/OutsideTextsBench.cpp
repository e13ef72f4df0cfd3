// Texts from outside at their worst where a member waits for them to show, beside the same steps with an
// ordinary text, in one run: Alice's program (the real one, driven as the end-to-end tests drive it) on the
// stand-in service, each step timed in the processor time of its interface thread from the member's action
// until what it brings shows, which other work of a busy machine does not add to. The steps: a pal's card
// and full profile (a pal whose location is 200,000 characters with a direction override left open and
// who has twenty thousand interests, or one with a short location and two), a message of the directory
// server in a box (as long as one may be, or a line), and a quick message read (one word as long as a
// message may be, in a 24-point font, or a line). Each round picks pals not picked before, so the card
// fetches their profiles; the figures are the cheapest of the rounds, the ordinary and the outside steps
// taking turns. Printed per step: outside_ms, ordinary_ms and x_ordinary (outside_ms as a multiple of
// ordinary_ms).
//
//   inside the test services (. scripts/test-services.sh && start_test_services), as the end-to-end tests:
//   ninja -C build OutsideTextsBench orvo orvo-standin && build/bench/OutsideTextsBench
//
// Goal: outside_ms under 200 for every step.

#include "foundation/OrvoUtils.h"
#include "support/DriverChecks.h"
#include "support/MainThreadCpu.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <limits>
#include <memory>

namespace {

using orvoutils::OutsideText;

constexpr int kRounds = 3;
constexpr int kLength = 200000;
constexpr int kInterests = 20000;
const E2EMember &kAlice = e2emembers::alice;
const QString kMain = kAlice.mainWindow();
const QString kProfileWindow = QStringLiteral("ProfileWindow");
const QString kFont = QStringLiteral("DejaVu Sans");
const QString kHostile = QString::fromUtf16(u"\u202E\u0007");
const QString kOrdinaryLocation = QStringLiteral("Harbour");
const QString kOutsideLocation = QStringLiteral("Loc") + kHostile + QString(kLength, u'l');

// The pals of a round: one with the ordinary profile, one with the outside one.
E2EMember pal(bool outside, int round) {
    const QString login = QStringLiteral("%1%2").arg(outside ? "hosty" : "plain").arg(round);
    return {login, login + QStringLiteral("-secret"), (outside ? 1100 : 1200) + round,
            QStringLiteral("%1 %2").arg(outside ? "Hosty" : "Plain").arg(round), QString()};
}
QString locationShown(bool outside) {
    return outside ? orvoutils::cleanUpOutsideText(kOutsideLocation, OutsideText::OneLine)
                   : kOrdinaryLocation;
}

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "OutsideTextsBench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The stand-in with Alice and the pals of every round, each pal's profile set through the service's scripts
// as any member sets one, and Alice's program logged in; made once.
struct Program {
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> alice;
    QString failure;

    Program() {
        application();
        QList<StandInProcess::Member> members;
        QStringList pals;
        for (int round = 0; round < kRounds; ++round)
            for (const bool outside : {false, true}) {
                members << pal(outside, round).onService({kAlice.login});
                pals << pal(outside, round).login;
            }
        members << kAlice.onService(pals);
        standIn = std::make_unique<StandInProcess>(members);
        if (!standIn->start()) {
            failure = QStringLiteral("the stand-in did not start: ") + standIn->diagnostics();
            return;
        }
        for (int round = 0; round < kRounds; ++round)
            for (const bool outside : {false, true})
                if (!setProfile(pal(outside, round), outside)) {
                    failure = QStringLiteral("no profile for ") + pal(outside, round).login;
                    return;
                }
        alice = std::make_unique<MemberSession>(kAlice, MemberSession::optionsFor(kAlice, *standIn));
        if (!alice->start() ||
            !alice->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory"))
            failure = QStringLiteral("Alice did not log in: ") + alice->program().output().right(2000);
    }

    bool setProfile(const E2EMember &member, bool outside) const {
        QList<QPair<QString, QString>> profile{
            {QStringLiteral("strLocation"), outside ? kOutsideLocation : kOrdinaryLocation},
            {QStringLiteral("strInterest1"), QStringLiteral("Jazz")},
            {QStringLiteral("blnProfileEnabled"), QStringLiteral("YES")}};
        for (int i = 2; i <= (outside ? kInterests : 2); ++i)
            profile.append({QStringLiteral("strInterest%1").arg(i), QStringLiteral("Topic %1").arg(i)});
        return webscripts::succeeds(
            standIn->webHost(),
            webscripts::sessionOf(standIn->webHost(), member.login, member.password, member.userID),
            QStringLiteral("updateProfile"), profile);
    }

    ProgramDriver &driver() { return alice->program(); }
    QString valueOf(const QString &window, const QString &widget, const QString &property = {}) {
        return driver().read(window, widget, property).value("value").toString();
    }
    // The processor time Alice's interface thread worked from the action until what it brings shows; a
    // negative time when either failed.
    double millisecondsOf(const std::function<bool()> &action, const std::function<bool()> &shown) {
        const qint64 pid = driver().processId();
        const double before = mainthreadcpu::milliseconds(pid);
        if (!action() || !driver().waitFor(shown)) return -1;
        return mainthreadcpu::milliseconds(pid) - before;
    }
};

Program &program() {
    static Program made;
    return made;
}

// One step of a round, with the ordinary text or the outside one: what it took, or a negative time.
using Step = std::function<double(Program &, bool outside, int round)>;

double card(Program &p, bool outside, int round) {
    return p.millisecondsOf(
        [&] {
            return succeeded(
                p.driver().select(kMain, QStringLiteral("palsListView"), pal(outside, round).displayName));
        },
        [&] {
            return p.valueOf(kMain, QStringLiteral("miniProfileLocationTextField")) == locationShown(outside);
        });
}

double fullProfile(Program &p, bool outside, int round) {
    if (card(p, outside, round) < 0) return -1;
    const double ms = p.millisecondsOf(
        [&] { return succeeded(p.driver().trigger(QStringLiteral("showFullProfile:"), kMain)); },
        [&] {
            return p.valueOf(kProfileWindow, QStringLiteral("locationTextField")) == locationShown(outside);
        });
    p.driver().send(
        {{"cmd", "menu"}, {"window", kProfileWindow}, {"menu", "Window"}, {"item", "Close Window"}});
    p.driver().waitFor(
        [&] { return !succeeded(p.driver().read(kProfileWindow, QStringLiteral("locationTextField"))); });
    return ms;
}

double serverMessage(Program &p, bool outside, int round) {
    const QString head = QStringLiteral("Note %1 %2").arg(round).arg(outside);
    const QJsonValue note =
        outside ? QJsonValue(QJsonArray{
                      head + u' ', QJsonObject{{"text", QStringLiteral("m") + kHostile}, {"times", kLength}}})
                : QJsonValue(head + QStringLiteral(": maintenance at noon."));
    const auto boxShows = [&] {
        for (const QJsonValue &box : p.driver().messageBoxes())
            if (box.toObject().value("text").toString().contains(head)) return true;
        return false;
    };
    const double ms = p.millisecondsOf(
        [&] {
            return p.standIn->control({{"cmd", "directory"}, {"send", "MSG"}, {"note", note}});
        },
        boxShows);
    p.driver().answer(QStringLiteral("OK"), head);
    p.driver().waitFor([&] { return !boxShows(); });
    return ms;
}

double quickMessageRead(Program &p, bool outside, int round) {
    const E2EMember from = pal(outside, round);
    const QString subject = QStringLiteral("Message %1 %2").arg(round).arg(outside);
    const QString body = outside ? QString(32767, u'W') : QStringLiteral("See you at noon.");
    const qsizetype before = p.driver().rows(kMain, QStringLiteral("inboxTable")).size();
    if (!webscripts::succeeds(
            p.standIn->webHost(),
            webscripts::sessionOf(p.standIn->webHost(), from.login, from.password, from.userID),
            QStringLiteral("sendQM"),
            {{QStringLiteral("lngToUserID"), QString::number(kAlice.userID)},
             {QStringLiteral("intQMType"), QStringLiteral("0")},
             {QStringLiteral("strSubject"), subject},
             {QStringLiteral("strBody"), body},
             {QStringLiteral("strFontName"), kFont},
             {QStringLiteral("intFontSize"), QStringLiteral("24")}}) ||
        !p.driver().waitFor(
            [&] { return p.driver().rows(kMain, QStringLiteral("inboxTable")).size() > before; }))
        return -1;
    return p.millisecondsOf(
        [&] { return succeeded(p.driver().select(kMain, QStringLiteral("inboxTable"), subject)); },
        [&] {
            return p.valueOf(kMain, QStringLiteral("messageTextView"), QStringLiteral("plainText"))
                .startsWith(body.left(10));
        });
}

void Outside(benchmark::State &state, const char *tab, Step step) {
    Program &p = program();
    if (!p.failure.isEmpty()) {
        state.SkipWithError(qPrintable(p.failure));
        return;
    }
    if (!succeeded(p.driver().trigger(QLatin1String(tab), kMain))) {
        state.SkipWithError("the tab did not show");
        return;
    }
    double outside = std::numeric_limits<double>::max();
    double ordinary = std::numeric_limits<double>::max();
    int round = 0;
    for (auto _ : state) {
        const double plain = step(p, false, round);
        const double worst = step(p, true, round);
        if (plain < 0 || worst < 0) {
            state.SkipWithError("a step did not show what it brings");
            return;
        }
        ordinary = std::min(ordinary, plain);
        outside = std::min(outside, worst);
        state.SetIterationTime(worst / 1000);
        ++round;
    }
    state.counters["outside_ms"] = outside;
    state.counters["ordinary_ms"] = ordinary;
    state.counters["x_ordinary"] = outside / std::max(ordinary, 0.1);
}

} // namespace

BENCHMARK_CAPTURE(Outside, card, "showCommunity:", card)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Outside, full_profile, "showCommunity:", fullProfile)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Outside, server_message, "showCommunity:", serverMessage)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Outside, quick_message_read, "showQuickMessages:", quickMessageRead)
    ->UseManualTime()
    ->Iterations(kRounds)
    ->Unit(benchmark::kMillisecond);
