// The try-out command on a small screen with a window manager: each program's windows lie wholly on the
// screen, the first member's to the left of the second's, titled with their member; also the main windows,
// each wider than half the screen, which then overlap. Menus and pop-up lists are no windows of the
// keeper's: they stay where they open, with their own titles.
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Placed {
    QString id;
    QRect frame;
};

// The visible windows whose titles start with the member's name, with their frames.
QList<Placed> windowsOf(const WindowManagerDisplay &display, const QString &member) {
    QList<Placed> found;
    const QString ids = display.run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^%1: ").arg(member)});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        found.append({id, display.frameGeometry(id)});
    return found;
}

QString describe(const QList<Placed> &windows) {
    QStringList parts;
    for (const Placed &w : windows)
        parts << QStringLiteral("%1 at %2,%3 %4x%5")
                     .arg(w.id)
                     .arg(w.frame.x())
                     .arg(w.frame.y())
                     .arg(w.frame.width())
                     .arg(w.frame.height());
    return parts.join(QStringLiteral("; "));
}

// Waits until both members' windows are placed: each wholly on the screen, the first member's left of the
// second's, and each in its half where it fits there.
testing::AssertionResult placedSideBySide(const WindowManagerDisplay &display) {
    const QRect screen = display.screen();
    const int half = screen.width() / 2;
    QList<Placed> alice, brian;
    const auto placed = [&] {
        alice = windowsOf(display, QStringLiteral("alice"));
        brian = windowsOf(display, QStringLiteral("brian"));
        if (alice.isEmpty() || brian.isEmpty()) return false;
        for (const Placed &w : alice)
            if (!screen.contains(w.frame) || (w.frame.width() <= half && w.frame.right() >= half))
                return false;
        for (const Placed &w : brian)
            if (!screen.contains(w.frame) || (w.frame.width() <= half && w.frame.left() < half)) return false;
        return alice.first().frame.left() < brian.first().frame.left();
    };
    if (QTest::qWaitFor(placed, kEventWaitMs)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "alice: " << describe(alice).toStdString() << "\nbrian: " << describe(brian).toStdString();
}

// The try-out's window keeper, as it keeps each program's windows: commands after its set-up.
testing::AssertionResult keepWindows(QProcess &keeper, const WindowManagerDisplay &display,
                                     const QString &commands) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    keeper.setProcessEnvironment(environment);
    keeper.setWorkingDirectory(QStringLiteral(ORVO_SOURCE_DIR));
    keeper.setProcessChannelMode(QProcess::MergedChannels);
    keeper.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral(". scripts/try-windows.sh && measure_screen && { %1; }").arg(commands)});
    if (keeper.waitForStarted(kEventWaitMs)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window keeper did not start";
}

// A pop-up window of the program (a menu, a list) as the X server has it.
struct PopUp {
    QString id;
    QString title;
    QRect rect;
    bool operator==(const PopUp &) const = default;
};

// The program's visible windows that the window manager does not manage (override-redirect).
QList<PopUp> popUpsOf(const WindowManagerDisplay &display, qint64 pid) {
    QList<PopUp> found;
    const QString ids =
        display.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString info = display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (!info.contains(QLatin1String("Override Redirect State: yes"))) continue;
        const QString title =
            display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed();
        found.append({id, title, display.geometry(id)});
    }
    return found;
}

std::string describe(const QList<PopUp> &popUps) {
    QStringList parts;
    for (const PopUp &p : popUps)
        parts << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                     .arg(p.id, p.title)
                     .arg(p.rect.x())
                     .arg(p.rect.y())
                     .arg(p.rect.width())
                     .arg(p.rect.height());
    return parts.join(QStringLiteral("; ")).toStdString();
}

} // namespace

TEST(TryPlacement, EachProgramsWindowsLieWhollyOnASmallScreen) {
    WindowManagerDisplay display(QSize(1024, 768));
    ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
    QProcess tryOut;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ORVO_BUILD_DIR"), QStringLiteral(ORVO_BINARY_DIR));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tryOut.setProcessEnvironment(environment);
    tryOut.setProcessChannelMode(QProcess::MergedChannels);
    tryOut.start(QStringLiteral(ORVO_SOURCE_DIR "/scripts/try"), {QStringLiteral("--no-build")});
    ASSERT_TRUE(tryOut.waitForStarted(kEventWaitMs));

    // Each program's first window, once the window manager framed it and the try-out placed it.
    EXPECT_TRUE(placedSideBySide(display)) << tryOut.readAll().toStdString();
    tryOut.terminate();
    EXPECT_TRUE(tryOut.waitForFinished(kEventWaitMs));
}

TEST(TryPlacement, MainWindowsWiderThanHalfTheScreenOverlapWhollyOnIt) {
    WindowManagerDisplay display(QSize(1024, 768));
    ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
    const E2EMember &alice = e2emembers::alice;
    const E2EMember &brian = e2emembers::brian;
    StandInProcess standIn({alice.onService({brian.login}), brian.onService({alice.login})});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    std::vector<std::unique_ptr<MemberSession>> sessions;
    for (const E2EMember *member : {&alice, &brian}) {
        ProgramDriver::Options options = MemberSession::optionsFor(*member, standIn);
        options.environment.insert(QStringLiteral("DISPLAY"), display.display());
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        sessions.push_back(std::make_unique<MemberSession>(*member, options));
        ASSERT_TRUE(sessions.back()->start());
        ASSERT_TRUE(sessions.back()->logInTypingThePassword());
    }
    QProcess keeper;
    ASSERT_TRUE(keepWindows(keeper, display,
                            QStringLiteral("keep_windows alice %1 0 & keep_windows brian %2 \"$HALF\" & wait")
                                .arg(sessions[0]->program().processId())
                                .arg(sessions[1]->program().processId())));
    EXPECT_TRUE(placedSideBySide(display)) << keeper.readAll().toStdString();
    for (auto &session : sessions)
        EXPECT_TRUE(session->program().quit());
    EXPECT_TRUE(keeper.waitForFinished(kEventWaitMs)) << "the keeper ends with its programs";
}

TEST(TryPlacement, MenusAndPopUpListsStayWhereTheyOpenWithTheirTitles) {
    WindowManagerDisplay display(QSize(1024, 768));
    ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
    const E2EMember &alice = e2emembers::alice;
    StandInProcess standIn({alice.onService()});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    ProgramDriver::Options options = MemberSession::optionsFor(alice, standIn);
    RealInput::placeOn(display, options);
    MemberSession session(alice, options);
    ProgramDriver &program = session.program();
    RealInput input(display, program);
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.logInTypingThePassword());
    ASSERT_TRUE(input.waitUntilActive(alice.mainWindow()));
    QProcess keeper;
    ASSERT_TRUE(
        keepWindows(keeper, display, QStringLiteral("keep_windows alice %1 0").arg(program.processId())));
    // The keeper has the main window once it carries the member's name.
    ASSERT_TRUE(ProgramDriver::waitFor([&] {
        return !display.windowsNamed(QStringLiteral("alice: ") + alice.mainWindow()).isEmpty();
    })) << keeper.readAll().toStdString();

    const struct {
        const char *what;
        std::function<testing::AssertionResult()> open;
        QJsonObject opener; // what the pop-up opens from, as the driver locates it
    } popUps[] = {
        {"the Window menu",
         [&] { return input.clickMenuTitle(alice.mainWindow(), QStringLiteral("Window")); },
         {{"window", alice.mainWindow()}, {"menu", "Window"}}},
        {"the online-state list",
         [&] { return input.click(alice.mainWindow(), QStringLiteral("statePopUpButton")); },
         {{"window", alice.mainWindow()}, {"widget", "statePopUpButton"}}},
    };
    for (const auto &popUp : popUps) {
        SCOPED_TRACE(popUp.what);
        const QRect opener = input.locate(popUp.opener);
        ASSERT_FALSE(opener.isEmpty());
        ASSERT_TRUE(popUp.open());
        QList<PopUp> opened;
        ASSERT_TRUE(ProgramDriver::waitFor([&] {
            return (opened = popUpsOf(display, program.processId())).size() == 1;
        })) << describe(opened);
        // It opens against what it opens from: below a menu title, over or below the pop-up button.
        const QRect at = opened.first().rect;
        EXPECT_TRUE(at.left() <= opener.right() && at.right() >= opener.left() &&
                    at.top() <= opener.bottom() + 4 && at.bottom() >= opener.top())
            << describe(opened);
        // The keeper looks at the program's windows several times a second: for three seconds the pop-up
        // keeps its place and its title.
        QElapsedTimer open;
        open.start();
        QList<PopUp> now = opened;
        while (open.elapsed() < 3000 && now == opened) {
            QTest::qWait(100);
            now = popUpsOf(display, program.processId());
        }
        EXPECT_EQ(now, opened) << "opened as " << describe(opened) << ", now " << describe(now);
        ASSERT_TRUE(input.key(QStringLiteral("Escape")));
        ASSERT_TRUE(ProgramDriver::waitFor([&] { return popUpsOf(display, program.processId()).isEmpty(); }));
    }
    EXPECT_TRUE(program.quit());
    EXPECT_TRUE(keeper.waitForFinished(kEventWaitMs)) << "the keeper ends with its program";
}
