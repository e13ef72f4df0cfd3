// Holding Down through a pals outline of 1,500 pals: the selection moves down 300 rows of the main
// window's own outline and data source, the outline the window's first responder, and each move sets off
// what it does in the program: the card, the toolbar and menu checks (every routed menu item and toolbar
// button asks the main window) and the repaint, offscreen. Beside it the bare baseline: the same moves
// with the checks left out (nothing answers "validateToolbarButtons"). Printed per change: processor time
// of the interface thread (cpu_us, bare_us); the part of it spent in the checks, timed around each check
// pass (checks_us), and their share of it (share); and the interface thread's longest stall, from a key
// until the thread is idle again (stall_ms, bare_stall_ms). Rounds of the two take turns; cpu_us, bare_us
// and the stalls are the cheapest of five rounds, so that a busy machine costs neither side more than the
// other; the checks and their share are over all five.
//
//   ninja -C build PalsOutlineBench && QT_QPA_PLATFORM=offscreen build/bench/PalsOutlineBench
//
// Goal: share under 0.1.

#include "OwnHomeFolders.h"
#include "ThreadTime.h"

#include "application/AppController.h"
#include "application/MemberWindowOpener.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/PalsDataSource.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/WindowNotifications.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "ui/ToolbarButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScopeGuard>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>
#include <memory>

namespace {

constexpr int kGroups = 3;
constexpr int kPalsPerGroup = 500; // 1,500 pals
constexpr int kMoves = 300;
constexpr int kRounds = 5;

QApplication &application() {
    useOwnHomeFolders();
    static int argc = 1;
    static char name[] = "PalsOutlineBench";
    static char *argv[] = {name, nullptr};
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The card asks for a pal's profile after a pause no move leaves it; were it to ask, nothing listens.
    qputenv("ORVO_WEB_HOST", "127.0.0.1:9");
    // Never deleted: at exit the input devices it owns would outlive the registry they leave.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// A session of 1,500 pals, online or away, in three groups.
void fillSession(LoginSession &session) {
    session.reset();
    session.setUserName(QStringLiteral("bench"));
    session.setUserID(7);
    for (int g = 0; g < kGroups; ++g) {
        const PalGroupPtr group = PalGroup::groupWithGroupID(10 + g, QStringLiteral("Group %1").arg(g));
        session.addPalGroup(group);
        PalList pals;
        for (int i = 0; i < kPalsPerGroup; ++i) {
            const int id = 100000 + g * kPalsPerGroup + i;
            PalUserPtr pal = PalUser::userWithUserID(id, group->groupID(), QStringLiteral("Pal %1").arg(id));
            pal->setOnlineState(i % 3 ? 'a' : 'c');
            pals.append(pal);
        }
        session.addPals(pals);
    }
    session.setLoginState(LoginSession::Running);
}

// Processor time of this thread spent in the check passes since the last reading.
struct PassClock {
    QObject observer;
    double started = 0;
    double spent = 0;
};

// Takes the checks out of the toolbar-validation pass, or puts them back: the router's menu items and
// every toolbar button that checks itself, between two readings of the clock.
void setChecks(bool on, PassClock &clock) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QLatin1String(kValidateToolbarButtons);
    ActionRouter &router = ActionRouter::sharedRouter();
    center.removeObserver(&clock.observer);
    center.removeObserver(&router, name);
    QList<ToolbarButton *> buttons;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (ToolbarButton *button : top->findChildren<ToolbarButton *>()) {
            if (button->actionName().isEmpty() || button->target()) continue;
            center.removeObserver(button, name);
            buttons.append(button);
        }
    if (!on) return;
    // Observers hear a notification in the order they were added.
    center.addObserver(&clock.observer, name, nullptr,
                       [&clock](const Notification &) { clock.started = threadSeconds(); });
    center.addObserver(&router, name, nullptr, [&router](const Notification &) { router.validateActions(); });
    for (ToolbarButton *button : std::as_const(buttons))
        center.addObserver(button, name, nullptr,
                           [button](const Notification &) { button->validateToolbarButton(); });
    center.addObserver(&clock.observer, name, nullptr,
                       [&clock](const Notification &) { clock.spent += threadSeconds() - clock.started; });
}

// The menus ask it whether the program has its windows; the moves open none.
struct NoMemberWindows final : MemberWindowOpener {
    void showProfile(qint32, const QString &, const QString &, quint16, const QString &, bool,
                     bool) override {}
    void sendMessage(qint32, const QString &, const QString &, quint16, const QString &, bool,
                     const std::optional<QVariantMap> &, const QString &) override {}
    void sendVMail() override {}
    void showQMOptimizerWindow() override {}
    void disposeProfileWindows() override {}
    void disposeMessageWindows() override {}
    void resetAwaysMessageSentCache() override {}
};

struct Round {
    double cpu = 0;          // seconds, all moves
    double longestStall = 0; // seconds
    double checks = 0;       // seconds in the check passes, all moves
};

// Down from the first pal, kMoves times, as auto-repeat sends it.
Round holdDown(DWKOutlineView &outline, PassClock &clock) {
    outline.scrollToTop();
    outline.selectRow(1);
    QCoreApplication::processEvents();
    Round round;
    clock.spent = 0;
    const double start = threadSeconds();
    QElapsedTimer stall;
    for (int move = 0; move < kMoves; ++move) {
        stall.start();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&outline, &down);
        QCoreApplication::processEvents();
        round.longestStall = std::max(round.longestStall, double(stall.nsecsElapsed()) / 1e9);
    }
    round.cpu = threadSeconds() - start;
    round.checks = clock.spent;
    return round;
}

void HoldingDownThroughPals(benchmark::State &state) {
    application();
    LoginSession session;
    fillSession(session);
    ASPScriptsController web({.session = session, .http = *HTTPClient::sharedInstance()});
    NoMemberWindows memberWindows;
    MemberWindowOpener::setSharedInstance(&memberWindows);
    AppController app;
    MainWindowController *controller = MainWindowController::sharedInstance();
    const auto disposeWindow = qScopeGuard([] { MainWindowController::dispose(); });
    controller->showWindow();
    QWidget *window = controller->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    DWKOutlineView *outline = controller->palsListView();
    // A group expands as it first shows; those below the first are shown expanded by scrolling down.
    QCoreApplication::processEvents();
    outline->expandAll();
    QCoreApplication::processEvents();
    controller->window()->makeFirstResponder(outline);
    if (outline->numberOfRows() < kGroups * kPalsPerGroup)
        return state.SkipWithError("the outline does not show every pal");
    if (!controller->isPalsOutlineFocused())
        return state.SkipWithError("the outline is not the first responder");

    PassClock clock;
    for (auto _ : state) {
        constexpr double kNone = std::numeric_limits<double>::max();
        Round checked{kNone, kNone, 0};
        Round bare{kNone, kNone, 0};
        double checkedCpu = 0;
        double checks = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (const bool on : {true, false}) {
                setChecks(on, clock);
                const Round r = holdDown(*outline, clock);
                Round &best = on ? checked : bare;
                best.cpu = std::min(best.cpu, r.cpu);
                best.longestStall = std::min(best.longestStall, r.longestStall);
                if (on) {
                    checkedCpu += r.cpu;
                    checks += r.checks;
                }
            }
        }
        setChecks(true, clock);
        if (PalsDataSource::palOf(controller->selectedItem()) == nullptr)
            return state.SkipWithError("the moves left no pal selected");
        state.counters["cpu_us"] = checked.cpu / kMoves * 1e6;
        state.counters["bare_us"] = bare.cpu / kMoves * 1e6;
        state.counters["checks_us"] = checks / (kRounds * kMoves) * 1e6;
        state.counters["share"] = checks / checkedCpu;
        state.counters["stall_ms"] = checked.longestStall * 1e3;
        state.counters["bare_stall_ms"] = bare.longestStall * 1e3;
    }
}
BENCHMARK(HoldingDownThroughPals)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
