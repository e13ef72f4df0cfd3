/*
 * Runs the optimizer window over real message boxes and records, at every progress report, the
 * fraction shown and whether Start was enabled. A run reports fixed fractions up to 1.0, keeps
 * Start disabled until the last report and leaves the boxes' messages in place. Before login,
 * Start only opens an explaining message box. Ending the session during a run stops the worker,
 * which lets go of the old inbox, and a later session can run again; destroying the controller
 * mid-run must not wait out the worker's pause.
 */
#include "messages/windows/QMOptimizerWindowController.h"
#include "support/EventWait.h"

#include "support/MessageBoxesFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>

namespace {

using namespace std::chrono_literals;

// Visible message boxes anywhere in the application, used to find the explaining sheet and to
// close any left over.
QList<QMessageBox *> openBoxes() {
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) boxes << box;
    return boxes;
}

// A button that is gone counts as disabled and is not clicked, so a missing one fails the check instead of
// the test program.
bool isEnabled(const QAbstractButton *button) {
    return button && button->isEnabled();
}
void click(QAbstractButton *button) {
    if (button) button->click();
}
QString textOf(const QLabel *label) {
    // A missing label gives a non-empty marker, so an isEmpty check on it fails.
    return label ? label->text() : QStringLiteral("(gone)");
}

class OptimizerWindow : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        controller = std::make_unique<QMOptimizerWindowController>(
            QMOptimizerWindowController::Options{.reportPause = 20ms});
        controller->showWindow();
        // The controller is the context object, so this recorder goes with it; startEnabled[i] is
        // Start's state when shown[i] arrived.
        QObject::connect(controller.get(), &QMOptimizerWindowController::progressShown, controller.get(),
                         [this](const QMOptimizerProgress &p) {
                             shown << p.progress;
                             startEnabled << isEnabled(controller->startButton());
                         });
    }
    void TearDown() override {
        // The controller goes first, so its worker stops before leftover boxes close and the
        // fixture ends the session.
        controller.reset();
        for (QMessageBox *box : openBoxes())
            box->close();
        // Lets the closes take effect before the fixture's own teardown.
        QApplication::processEvents();
        MessageBoxesFixture::TearDown();
    }
    bool waitForTheEnd() {
        // A run counts as over at its 1.0 report, which a stopped run sends too; waits up to 30
        // seconds.
        return QTest::qWaitFor([this] { return !shown.isEmpty() && shown.last() == 1.0; }, 30000);
    }

    std::unique_ptr<QMOptimizerWindowController> controller;
    QList<double> shown;
    QList<bool> startEnabled;
};

TEST_F(OptimizerWindow, BeforeLoginStartOnlyExplainsInASheet) {
    // Authenticating still counts as not logged in when Start is clicked.
    session->setLoginState(LoginSession::Authenticating);
    click(controller->startButton());
    QApplication::processEvents();
    const QList<QMessageBox *> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(
        boxes.first()->text().startsWith(QStringLiteral("Login Required for Optimization\n\nThe QM ")));
    EXPECT_EQ(boxes.first()->parentWidget(), controller->window());
    EXPECT_TRUE(isEnabled(controller->startButton()));
    EXPECT_FALSE(controller->isRunning());
    // Gives a run that wrongly started time to report before checking that nothing was shown.
    QTest::qWait(100);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(OptimizerWindow, ARunShowsEachStepAndOnlyTheLastEnablesStartAgain) {
    for (int i = 0; i < 20; ++i)
        receive(100 + i, QStringLiteral("Sender"), QStringLiteral("Subject %1").arg(i), 60,
                quickmessage::Normal, redPicture());
    // Trims the box to 5 messages, the count the run must leave unchanged.
    while (inbox().messages().size() > 5)
        inbox().deleteMessage(*inbox().messages().first());

    click(controller->startButton());
    EXPECT_FALSE(isEnabled(controller->startButton()));
    ASSERT_TRUE(waitForTheEnd());
    // Eight steps of one eighth, then 0.99 and 1.0, ten reports in all.
    EXPECT_EQ(shown, (QList<double>{0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.99, 1.0}));
    EXPECT_EQ(startEnabled,
              (QList<bool>{false, false, false, false, false, false, false, false, false, true}));
    const QProgressBar *bar = controller->progressIndicator();
    EXPECT_TRUE(bar && bar->value() == 0);
    EXPECT_TRUE(textOf(controller->progressText()).isEmpty());
    EXPECT_TRUE(textOf(controller->inboxText()).startsWith(QStringLiteral("Original size = ")));
    EXPECT_TRUE(textOf(controller->totalText()).startsWith(QStringLiteral("Total saved ")));
    EXPECT_EQ(inbox().messages().size(), 5);

    // And again.
    shown.clear();
    click(controller->startButton());
    EXPECT_TRUE(waitForTheEnd());
}

// The session ends while the worker compacts: its boxes close under the worker, which stops there, so the
// next session's boxes are the only ones on the files; the window says why and is ready again.
TEST_F(OptimizerWindow, ASessionEndingMidRunStopsItAndTheNextSessionRunsAgain) {
    receive(100, QStringLiteral("Sender"), QStringLiteral("Hello"), 60, quickmessage::Normal, redPicture());
    std::weak_ptr<QMManager> inboxHeld = session->inbox();
    QList<QString> steps;
    bool ended = false;
    QObject::connect(controller.get(), &QMOptimizerWindowController::progressShown, controller.get(),
                     [&](const QMOptimizerProgress &p) {
                         steps << p.text;
                         // ended makes the session end just once, at the second report.
                         if (p.progress == 0.125 && !ended) {
                             ended = true;
                             session->closeQMDatabases();
                             session->setLoginState(LoginSession::NoSession);
                         }
                     });
    click(controller->startButton());
    ASSERT_TRUE(waitForTheEnd());
    // Stopped at the next file the worker came to, without the last two reports of a whole run.
    EXPECT_FALSE(shown.contains(0.99));
    EXPECT_EQ(steps.last(), QStringLiteral("Optimization stopped: you are no longer logged in."));
    EXPECT_TRUE(isEnabled(controller->startButton()));
    // The worker must drop its hold on the old inbox, or this weak pointer never expires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inboxHeld.expired(); }, 30000));

    session->setLoginState(LoginSession::Running);
    session->openQMDatabases();
    ASSERT_TRUE(session->inbox());
    ASSERT_EQ(inbox().messages().size(), 1);
    shown.clear();
    click(controller->startButton());
    ASSERT_TRUE(waitForTheEnd());
    // The new session's run is whole again, with all ten reports.
    EXPECT_EQ(shown.size(), 10);
    // The message's text survives the run.
    EXPECT_EQ(inbox().getTextForMessage(*inbox().messages().first()), QStringLiteral("Hello body"));
}

TEST_F(OptimizerWindow, ClosingTheControllerMidRunStopsTheWorker) {
    // With a two-minute pause, a close that waited for it would overrun kEventWaitMs.
    controller = std::make_unique<QMOptimizerWindowController>(
        QMOptimizerWindowController::Options{.reportPause = 120s});
    click(controller->startButton());
    QElapsedTimer timer;
    timer.start();
    controller.reset();
    EXPECT_LT(timer.elapsed(), kEventWaitMs) << "the close waited for the worker's pause";
}

} // namespace
