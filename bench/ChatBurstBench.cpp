// A chat server's burst of 5,000 lines of 2,000 characters (a link and a smile in each) into the room window
// the member is in, offscreen, as fast as the window takes them: the longest turn of the window's thread
// (its own processor time between two ticks of a timer due every 5 ms, which other work of a busy machine
// does not add to) from the first line until the last shows; and the same for a burst of lines of 40
// characters, of which the window takes more at a time. Each figure is the cheapest of three bursts.
//
//   ninja -C build ChatBurstBench && QT_QPA_PLATFORM=offscreen build/bench/ChatBurstBench
//
// Goal: longest_turn_ms under 100 for either.

#include "community/CameraPresence.h"
#include "community/IRCController.h"
#include "community/windows/ChatBurst.h"
#include "community/windows/ChatRoomWindowController.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "support/FakeIRCServer.h"

#include "BenchApplication.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>

namespace {

// The burst asks nothing of the camera.
class NoCamera final : public CameraPresence {
public:
    bool hasCamera() const override { return false; }
};

// The longest turn of the room window while it takes in a burst of lines of that length; a negative time
// when the burst did not show.
double longestTurnMs(int characters) {
    ensureBenchApplication<QApplication>("ChatBurstBench");
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
    LoginSession session;
    session.setUserName(QStringLiteral("ann"));
    session.setUserID(42);
    session.setDisplayName(QStringLiteral("Ann Lee"));
    session.setLoginState(LoginSession::Running);
    FakeIRCServer server;
    if (!server.listen()) return -1;
    const NoCamera camera;
    auto *client = new IRCController({.session = session, .camera = camera});
    client->setupServerIPAddress(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tok"));
    double turn = -1;
    {
        ChatRoomWindowController window;
        window.showChatRoom();
        window.join(QStringLiteral("abc"), QStringLiteral("k"), QStringLiteral("The ABC Room"));
        ChatBurst burst(server, QStringLiteral("abc"), characters);
        if (server.waitForLine("JOIN #abc k")) {
            burst.enter();
            QTextEdit *view = window.chatTextView();
            if (QTest::qWaitFor([&] { return window.nameForUserID(7) == "Bob"; }, kEventWaitMs) && view &&
                burst.send(*view))
                turn = burst.worstTurnMs();
        }
    }
    IRCController::dispose();
    return turn;
}

void Burst(benchmark::State &state, int characters) {
    double longest = std::numeric_limits<double>::max();
    for (auto _ : state) {
        const double turn = longestTurnMs(characters);
        if (turn < 0) {
            state.SkipWithError("the burst did not show");
            return;
        }
        longest = std::min(longest, turn);
        state.SetIterationTime(turn / 1000);
    }
    state.counters["longest_turn_ms"] = longest;
}

} // namespace

BENCHMARK_CAPTURE(Burst, long_lines, ChatBurst::kCharacters)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Burst, short_lines, 40)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
