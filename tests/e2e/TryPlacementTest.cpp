// The try-out command on a small screen with a window manager: each program's windows lie wholly on the
// screen, the first member's to the left of the second's, titled with their member; also the main windows,
// each wider than half the screen, which then overlap.
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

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
    // The try-out's window keeper, as it keeps each program's windows.
    QProcess keeper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    keeper.setProcessEnvironment(environment);
    keeper.setWorkingDirectory(QStringLiteral(ORVO_SOURCE_DIR));
    keeper.setProcessChannelMode(QProcess::MergedChannels);
    keeper.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral(". scripts/try-windows.sh && measure_screen && "
                                 "{ keep_windows alice %1 0 & keep_windows brian %2 \"$HALF\" & wait; }")
                      .arg(sessions[0]->program().processId())
                      .arg(sessions[1]->program().processId())});
    ASSERT_TRUE(keeper.waitForStarted(kEventWaitMs));
    EXPECT_TRUE(placedSideBySide(display)) << keeper.readAll().toStdString();
    for (auto &session : sessions)
        EXPECT_TRUE(session->program().quit());
    EXPECT_TRUE(keeper.waitForFinished(kEventWaitMs)) << "the keeper ends with its programs";
}
