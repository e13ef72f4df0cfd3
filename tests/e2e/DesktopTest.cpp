// The program on the desktop, on the test X server: a second copy brings the running program's window
// forward, Return and Escape pressed as real keys (XTEST) join a room and close a compose window, and the
// main window at its first size shows a message's text and its date with the time; the Delete key and
// Edit > Delete remove messages.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"
#include "support/TextContrast.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

// xdotool on the test X server; its output, trimmed, or none when it failed.
std::optional<QString> xdotool(const QStringList &arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kEventWaitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString focusedWindowName() {
    return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")}).value_or(QString());
}

// Gives the keyboard to the program's window of that title, as a click on it would.
bool focusWindow(const QString &title) {
    const auto found = xdotool(
        {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    if (!found || found->isEmpty()) return false;
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), found->split(u'\n').first()})
        .has_value();
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test X server";
        if (!xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs xdotool (scripts/setup installs it)";
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
    }
    std::unique_ptr<StandInProcess> standIn;
};

} // namespace

TEST_F(Desktop, ASecondCopyBringsTheRunningProgramsWindowForward) {
    auto aliceSession = MemberSession::started(kAlice, *standIn);
    auto brianSession = MemberSession::started(kBrian, *standIn);
    ASSERT_TRUE(aliceSession->logInTypingThePassword());
    ASSERT_TRUE(brianSession->logInTypingThePassword());
    ProgramDriver &alice = aliceSession->program();
    // The member works in Brian's program.
    ASSERT_TRUE(focusWindow(kBrian.mainWindow()));
    ASSERT_EQ(focusedWindowName(), kBrian.mainWindow());

    // Alice starts her program again: it hands over to the running copy and ends.
    QProcess second;
    second.setProcessEnvironment(alice.environment());
    second.start(QStringLiteral(ORVO_BINARY_DIR "/orvo"), {});
    ASSERT_TRUE(second.waitForFinished(kEventWaitMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(alice.waitFor([] { return focusedWindowName() == kAlice.mainWindow(); }, 10000))
        << focusedWindowName().toStdString();
}

TEST_F(Desktop, ReturnJoinsTheNamedRoomAndEscapeClosesTheComposeWindow) {
    auto aliceSession = MemberSession::started(kAlice, *standIn);
    ASSERT_TRUE(aliceSession->logInTypingThePassword());
    ProgramDriver &alice = aliceSession->program();

    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showChatRoom:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Chat Room")); }));
    ASSERT_TRUE(succeeded(alice.setText(QStringLiteral("ChatRoomWindow"), QStringLiteral("roomNameField"),
                                        QStringLiteral("Lobby"))));
    ASSERT_TRUE(focusWindow(QStringLiteral("Chat Room")));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(alice.waitFor(
        [&] {
            return alice.read(QStringLiteral("ChatRoomWindow"), QStringLiteral("statusTextField"))
                       .value(QLatin1String("value"))
                       .toString() == "Chatting in Lobby";
        },
        20000));

    // A compose window for Brian, from the pals outline; Escape closes it.
    ASSERT_TRUE(
        succeeded(alice.select(kAlice.mainWindow(), QStringLiteral("palsListView"), kBrian.displayName)));
    const QJsonObject composed = alice.trigger(QStringLiteral("sendQuickMessage:"), kAlice.mainWindow());
    ASSERT_TRUE(succeeded(composed)) << composed.value("error").toString().toStdString();
    const QString compose = QStringLiteral("Quick Message - %1").arg(kBrian.displayName);
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(compose); }));
    ASSERT_TRUE(focusWindow(compose));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(alice.waitFor([&] { return !alice.hasWindow(compose); }));
}

TEST_F(Desktop, AtItsFirstSizeTheMainWindowShowsAMessagesTextAndDateWithTimeAndDeleteRemovesIt) {
    auto aliceSession = MemberSession::started(kAlice, *standIn);
    auto brianSession = MemberSession::started(kBrian, *standIn);
    ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    ASSERT_TRUE(brianSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();
    const QString subject =
        QStringLiteral("A subject long enough to push everything beside it out of the pane's width");
    const auto inboxRows = [&] {
        return alice.rows(kAlice.mainWindow(), QStringLiteral("inboxTable")).size();
    };
    for (const QString &title : {subject, subject + QStringLiteral(", again")})
        ASSERT_TRUE(succeeded(brian.send({{"cmd", "sendQuickMessage"},
                                          {"userID", kAlice.userID},
                                          {"name", kAlice.displayName},
                                          {"subject", title},
                                          {"body", "First line of the message\nand its second line"}})));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showQuickMessages:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor([&] { return inboxRows() == 2; }, 30000));
    ASSERT_TRUE(
        succeeded(alice.select(kAlice.mainWindow(), QStringLiteral("inboxTable"), kBrian.displayName)));

    const QJsonObject window =
        alice.read(kAlice.mainWindow(), QStringLiteral("panelsTabView"), QStringLiteral("objectName"));
    const QJsonObject text =
        alice.read(kAlice.mainWindow(), QStringLiteral("messageTextView"), QStringLiteral("plainText"));
    ASSERT_TRUE(succeeded(text));
    EXPECT_TRUE(text.value("value").toString().contains("second line"));
    // The text view lies inside the pane, wide and tall enough to read two lines.
    const QJsonObject pane = window.value("geometry").toObject();
    const QJsonObject view = text.value("geometry").toObject();
    EXPECT_LE(view.value("x").toInt() + view.value("width").toInt(),
              pane.value("x").toInt() + pane.value("width").toInt());
    EXPECT_LE(view.value("y").toInt() + view.value("height").toInt(),
              pane.value("y").toInt() + pane.value("height").toInt());
    EXPECT_GE(view.value("width").toInt(), 160);
    EXPECT_GE(view.value("height").toInt(), 40);
    // The date with its time.
    const QString date =
        alice.read(kAlice.mainWindow(), QStringLiteral("dateField")).value(QLatin1String("value")).toString();
    EXPECT_TRUE(date.contains(QLatin1Char(':'))) << date.toStdString();

    const QString shot =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")) +
        QStringLiteral("/main-window-first-size-message.png");
    const QJsonObject saved = alice.screenshot(kAlice.mainWindow(), shot);
    ASSERT_TRUE(succeeded(saved));
    // The window's first size: 860 wide, or wider where its panes need more room.
    EXPECT_GE(saved.value("width").toInt(), 860) << "the window's first size";
    // Both lines of the text are drawn inside the view, and the date with them; no label is cut short.
    const QImage picture(shot);
    const auto area = [](const QJsonObject &read, int inset) {
        const QJsonObject g = read.value("geometry").toObject();
        return QRect(g.value("x").toInt(), g.value("y").toInt(), g.value("width").toInt(),
                     g.value("height").toInt())
            .adjusted(inset, inset, -inset, -inset);
    };
    EXPECT_GE(textcontrast::linesDrawn(picture, area(text, 3)), 2) << shot.toStdString();
    EXPECT_EQ(textcontrast::linesDrawn(picture,
                                       area(alice.read(kAlice.mainWindow(), QStringLiteral("dateField")), 0)),
              1);
    const QJsonObject clipped = alice.send({{"cmd", "clippedLabels"}, {"window", kAlice.mainWindow()}});
    EXPECT_EQ(clipped.value("labels").toArray(), QJsonArray())
        << QJsonDocument(clipped.value("labels").toArray()).toJson().toStdString();

    // The Delete key, pressed where the inbox has the keyboard, deletes the selected message; Edit > Delete
    // in the window's own menu bar the one selected after it.
    ASSERT_TRUE(focusWindow(kAlice.mainWindow()));
    ASSERT_TRUE(
        succeeded(alice.select(kAlice.mainWindow(), QStringLiteral("inboxTable"), kBrian.displayName)));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Delete")}));
    EXPECT_TRUE(alice.waitFor([&] { return inboxRows() == 1; }));
    const QJsonObject chosen =
        alice.send({{"cmd", "menu"}, {"window", kAlice.mainWindow()}, {"menu", "Edit"}, {"item", "Delete"}});
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return inboxRows() == 0; }));
}
