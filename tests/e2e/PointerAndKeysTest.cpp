// The road from a member's choice to a command, walked with the window system's own pointer and keyboard
// (XTEST input on a display with a window manager), on a freshly started program whose main window is the
// active one: what a click or a key picks is what the toolbars and menus then act on.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kMain = kAlice.mainWindow();
const QString kPalsOutline = QStringLiteral("palsListView");

QString messageWindow(const E2EMember &member) {
    return QStringLiteral("Quick Message - %1").arg(member.displayName);
}

class PointerAndKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        ASSERT_TRUE(MemberSession::savePassword(kAlice));
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        RealInput::placeOn(display, options);
        session = std::make_unique<MemberSession>(kAlice, options);
        alice = &session->program();
        input = std::make_unique<RealInput>(display, *alice);
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInWithTheSavedPassword());
        ASSERT_TRUE(input->waitUntilActive(kMain));
        ASSERT_TRUE(alice->waitFor([&] { return hasRow(kPalsOutline, kBrian.displayName); }))
            << alice->output().toStdString();
    }

    bool hasRow(const QString &view, const QString &text) {
        for (const QJsonValue &row : alice->rows(kMain, view))
            if (row.toObject().value("text") == text) return true;
        return false;
    }
    bool enabled(const QString &window, const QString &widget) {
        return alice->read(window, widget).value("enabled").toBool();
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *alice = nullptr;
    std::unique_ptr<RealInput> input;
};

} // namespace

TEST_F(PointerAndKeys, AFirstClickOnAPalTurnsOnTheVideoChatToolbar) {
    ASSERT_TRUE(input->clickTab(kMain, QStringLiteral("Video Chat")));
    ASSERT_TRUE(alice->waitFor([&] {
        return alice->read(kMain, QStringLiteral("panelsTabView"), QStringLiteral("currentIndex"))
                   .value("value")
                   .toInt() == 2;
    }));
    ASSERT_TRUE(input->clickRow(kMain, kPalsOutline, kBrian.displayName));
    EXPECT_TRUE(alice->waitFor([&] { return enabled(kMain, QStringLiteral("sendMessageButton")); }, 5000))
        << "Send Message stayed off after a click on Brian";
    ASSERT_TRUE(input->click(kMain, QStringLiteral("sendMessageButton")));
    EXPECT_TRUE(alice->waitFor([&] { return alice->hasWindow(messageWindow(kBrian)); }))
        << "no compose window for Brian";
    EXPECT_TRUE(alice->quit());
}
