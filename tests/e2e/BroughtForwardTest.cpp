// A window the member minimised through the window manager comes back when the member chooses it from the
// Window menu with the real pointer: shown, no longer hidden, and the active window. So does a MyPlace
// minimised while its password is being checked, once the check lets the member in.
#include "support/MemberSession.h"
#include "support/RealInput.h"
#include "support/StandInProcess.h"
#include "support/WindowManagerDisplay.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kMain = kAlice.mainWindow();
const QString kMyPlace = QStringLiteral("MyPlace");

// Leaves no password of the place in the test keyring.
void forgetPassword(const QString &account) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("clear"), QStringLiteral("service"), QStringLiteral("MyPlace"),
                QStringLiteral("account"), account});
    tool.waitForFinished(kEventWaitMs);
}

class BroughtForward : public testing::Test {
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
        // She brings the other window forward, as a click on its title bar does, before she opens its menu:
        // right after the window manager minimises a window, the first click in the other one reached no
        // widget of the program about half the time (a second click opened the menu).
        ASSERT_TRUE(input->activate(road.chosenIn));
        ASSERT_TRUE(input->chooseFromMenu(road.chosenIn, QStringLiteral("Window"), road.item));
        EXPECT_TRUE(ProgramDriver::waitFor([&] { return shownByTheWindowManager(id); }))
            << "still minimised after Window > " << road.item.toStdString();
        EXPECT_TRUE(input->waitUntilActive(road.minimised));
    }
    EXPECT_TRUE(session->program().quit());
}

// Alice goes to Brian's place from his profile and types its password; while the service checks it she
// minimises the place, and it comes back once she is let in.
TEST_F(BroughtForward, AMyPlaceMinimisedDuringItsPasswordCheckComesBackWhenLetIn) {
    ASSERT_TRUE(standIn->control(
        {{"cmd", "editMyPlace"}, {"login", kBrian.login}, {"name", "Brian's Den"}, {"password", "sesame"}}));
    const QString account = QString::number(kBrian.userID); // his place's ID
    forgetPassword(account);
    ProgramDriver &alice = session->program();
    const QString outline = QStringLiteral("palsListView");
    ASSERT_TRUE(alice.waitFor([&] {
        for (const QJsonValue &row : alice.rows(kMain, outline))
            if (row.toObject().value("text") == kBrian.displayName) return true;
        return false;
    }));
    ASSERT_TRUE(input->clickRow(kMain, outline, kBrian.displayName));
    ASSERT_TRUE(input->chooseFromMenu(kMain, QStringLiteral("Pals"), QStringLiteral("View Profile")));
    const QString profile = QStringLiteral("Profile - %1").arg(kBrian.displayName);
    ASSERT_TRUE(input->activate(profile));
    ASSERT_TRUE(alice.waitFor(
        [&] { return alice.read(profile, QStringLiteral("gotoMyPlaceButton")).value("enabled").toBool(); }));
    ASSERT_TRUE(input->click(profile, QStringLiteral("gotoMyPlaceButton")));
    const QString sheet = QStringLiteral("MyPlace Password");
    ASSERT_TRUE(input->activate(sheet)) << alice.output().toStdString();

    ASSERT_TRUE(standIn->control({{"cmd", "holdReply"}, {"script", "authenticateMyPlace"}}));
    ASSERT_TRUE(input->click(sheet, QStringLiteral("passwordField")));
    ASSERT_TRUE(input->type(QStringLiteral("sesame")));
    ASSERT_TRUE(input->click(sheet, QStringLiteral("acceptPasswordButton")));
    ASSERT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "authenticateMyPlace" && line.value("held").toBool();
    })) << standIn->logText().toStdString();
    const QString id = windowID(kMyPlace);
    ASSERT_FALSE(id.isEmpty());
    display.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
    ASSERT_TRUE(ProgramDriver::waitFor([&] { return !shownByTheWindowManager(id); }))
        << "the window manager did not minimise it";

    ASSERT_TRUE(standIn->control({{"cmd", "releaseReply"}, {"script", "authenticateMyPlace"}}));
    EXPECT_TRUE(alice.waitFor([&] {
        return alice.read(kMyPlace, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value("value")
            .toString()
            .contains("You have joined Brian's Den");
    })) << alice.output().toStdString();
    EXPECT_TRUE(ProgramDriver::waitFor([&] { return shownByTheWindowManager(id); }))
        << "still minimised after the place let her in";
    EXPECT_TRUE(input->waitUntilActive(kMyPlace));
    forgetPassword(account);
    EXPECT_TRUE(alice.quit());
}
