// A window the member minimised through the window manager comes back when the member chooses it from the
// Window menu with the real pointer: shown, no longer hidden, and the active window.
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kMain = kAlice.mainWindow();
const QString kMyPlace = QStringLiteral("MyPlace");

class BroughtForward : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{kAlice.onService()});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        ASSERT_TRUE(MemberSession::savePassword(kAlice));
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        RealInput::placeOn(display, options);
        session = std::make_unique<MemberSession>(kAlice, options);
        input = std::make_unique<RealInput>(display, session->program());
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInWithTheSavedPassword());
        ASSERT_TRUE(input->waitUntilActive(kMain));
    }

    // The window's X ID, once it is the only one with that title on the display.
    QString windowID(const QString &title) {
        QStringList found;
        ProgramDriver::waitFor([&] { return (found = display.windowsNamed(title)).size() == 1; });
        return found.size() == 1 ? found.first() : QString();
    }
    // Whether the window manager shows the window: mapped, and not in its hidden (minimised) state.
    bool shownByTheWindowManager(const QString &id) {
        const QString state = display.run(QStringLiteral("xprop"),
                                          {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
        const QString map = display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        return !state.isNull() && !state.contains(QLatin1String("_NET_WM_STATE_HIDDEN")) &&
               map.contains(QLatin1String("IsViewable"));
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    std::unique_ptr<RealInput> input;
};

} // namespace

TEST_F(BroughtForward, AMinimisedWindowComesBackActiveFromTheWindowMenu) {
    ASSERT_TRUE(input->chooseFromMenu(kMain, QStringLiteral("Window"), kMyPlace));
    ASSERT_TRUE(input->waitUntilActive(kMyPlace));
    const struct {
        QString minimised;
        QString chosenIn;
        QString item;
    } roads[] = {
        {kMyPlace, kMain, kMyPlace},
        {kMain, kMyPlace, QStringLiteral("Main Window")},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.minimised.toStdString());
        const QString id = windowID(road.minimised);
        ASSERT_FALSE(id.isEmpty());
        display.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
        ASSERT_TRUE(ProgramDriver::waitFor([&] { return !shownByTheWindowManager(id); }))
            << "the window manager did not minimise it";
        ASSERT_TRUE(input->chooseFromMenu(road.chosenIn, QStringLiteral("Window"), road.item));
        EXPECT_TRUE(ProgramDriver::waitFor([&] { return shownByTheWindowManager(id); }))
            << "still minimised after Window > " << road.item.toStdString();
        EXPECT_TRUE(input->waitUntilActive(road.minimised));
    }
    EXPECT_TRUE(session->program().quit());
}
