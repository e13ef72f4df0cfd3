// Two members, each in a program of their own, open the Community tab, join the chat room of their
// directory server with the tab's Join Chat button and talk there; a picture of the chat over the tab is
// kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

// Gives the "value" field of the read reply as text; a failed read or a missing field yields an
// empty string, so the comparisons below fail rather than abort.
QString textOf(ProgramDriver &program, const QString &window, const QString &widget,
               const QString &property = {}) {
    return program.read(window, widget, property).value("value").toString();
}

QString transcript(ProgramDriver &program, const QString &window) {
    return textOf(program, window, QStringLiteral("directoryChatTranscript"), QStringLiteral("plainText"));
}

// Counts pixels whose gray level, on the 0 to 255 scale of qGray, is under 100: a plain white crop
// gives 0, while lines of dark text give many.
int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    return dark;
}

class DirectoryChatRoom : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{kAlice.onService(), kBrian.onService()});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot return a value; a
    // failed login is recorded but the session is still returned, and the test goes on. It waits
    // until the service has seen the member's directoryLogin on the directory connection.
    std::unique_ptr<MemberSession> logIn(const E2EMember &member) {
        auto session = MemberSession::started(member, *standIn);
        EXPECT_TRUE(
            session->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory"));
        return session;
    }

    // Opens the Community tab and clicks Join Chat once the directory server said it has a chat room.
    static testing::AssertionResult join(ProgramDriver &program, const E2EMember &member) {
        // Returns an AssertionResult so that the caller's ASSERT_TRUE prints which step failed.
        const QString main = member.mainWindow();
        if (!succeeded(program.trigger(QStringLiteral("showCommunity:"), main)))
            return testing::AssertionFailure() << "no Community tab";
        // The button is read until it is enabled, for up to 20000 ms; the program's output is
        // attached when it never is.
        if (!program.waitFor(
                [&] {
                    return program.read(main, QStringLiteral("joinChatButton")).value("enabled").toBool();
                },
                20000))
            return testing::AssertionFailure() << "Join Chat stayed off\n" << program.output().toStdString();
        const QJsonObject clicked = program.click(main, QStringLiteral("joinChatButton"));
        if (!succeeded(clicked))
            return testing::AssertionFailure() << clicked.value("error").toString().toStdString();
        // Only a status beginning "Chatting in " counts as being in the room; on timeout the
        // access text and program output explain why.
        if (!program.waitFor(
                [&] {
                    return textOf(program, main, QStringLiteral("directoryChatStatus"))
                        .startsWith("Chatting in ");
                },
                20000))
            return testing::AssertionFailure()
                   << "not in the room: "
                   << textOf(program, main, QStringLiteral("directoryChatAccess")).toStdString() << "\n"
                   << program.output().toStdString();
        return testing::AssertionSuccess();
    }

    std::unique_ptr<StandInProcess> standIn;
};

} // namespace

TEST_F(DirectoryChatRoom, BothMembersJoinThroughTheCommunityTabAndExchangeALine) {
    auto aliceSession = logIn(kAlice);
    auto brianSession = logIn(kBrian);
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();
    const QString aliceMain = kAlice.mainWindow();
    const QString brianMain = kBrian.mainWindow();

    // Alice joins first, then Brian; each join waits for its own program's status.
    ASSERT_TRUE(join(alice, kAlice));
    ASSERT_TRUE(join(brian, kBrian));
    // "2 Users" in Alice's count shows that her room has also seen Brian arrive.
    EXPECT_TRUE(alice.waitFor(
        [&] { return textOf(alice, aliceMain, QStringLiteral("directoryChatUserCount")) == "2 Users"; },
        20000))
        << transcript(alice, aliceMain).toStdString();
    // While the member is in the room, the join button reads "Leave Chat"; Brian later leaves with
    // this same button.
    EXPECT_EQ(textOf(alice, aliceMain, QStringLiteral("joinChatButton")), "Leave Chat");

    ASSERT_TRUE(succeeded(
        alice.setText(aliceMain, QStringLiteral("directoryChatEntry"), QStringLiteral("hello Brian"))));
    ASSERT_TRUE(succeeded(alice.pressReturn(aliceMain, QStringLiteral("directoryChatEntry"))));
    // Each line reaches the other member prefixed by the sender's display name and a colon.
    EXPECT_TRUE(brian.waitFor([&] { return transcript(brian, brianMain).contains("Alice: hello Brian"); }))
        << transcript(brian, brianMain).toStdString();
    ASSERT_TRUE(succeeded(
        brian.setText(brianMain, QStringLiteral("directoryChatEntry"), QStringLiteral("hi Alice"))));
    ASSERT_TRUE(succeeded(brian.pressReturn(brianMain, QStringLiteral("directoryChatEntry"))));
    EXPECT_TRUE(alice.waitFor([&] { return transcript(alice, aliceMain).contains("Brian: hi Alice"); }))
        << transcript(alice, aliceMain).toStdString();

    // The chat lies over the lower part of the tab, under the member views, its lines readable once it has
    // faded in.
    EXPECT_TRUE(alice.waitFor([&] {
        // The screenshot waits until the overlay stops fading, so that half-transparent text does
        // not lower the dark-pixel count below.
        return !alice.read(aliceMain, QStringLiteral("directoryChatOverlay"), QStringLiteral("fading"))
                    .value("value")
                    .toBool();
    }));
    const QString shot = screenshotPath(QStringLiteral("DirectoryChatOverlay.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(aliceMain, shot)));
    const QJsonObject overlay =
        alice.read(aliceMain, QStringLiteral("directoryChatOverlay"), QStringLiteral("objectName"))
            .value("geometry")
            .toObject();
    const QJsonObject members =
        alice.read(aliceMain, QStringLiteral("directoryTabView"), QStringLiteral("objectName"))
            .value("geometry")
            .toObject();
    // The overlay's top must be at or below the member views' bottom edge: with those views at y
    // 40 and height 300, the overlay's y must be at least 340.
    EXPECT_GT(overlay.value("y").toInt(), members.value("y").toInt() + members.value("height").toInt() - 1);
    const QJsonObject g =
        alice.read(aliceMain, QStringLiteral("directoryChatTranscript"), QStringLiteral("objectName"))
            .value("geometry")
            .toObject();
    // The crop uses the transcript's reported geometry directly as image coordinates.
    const QImage lines = QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(),
                                           g.value("width").toInt(), g.value("height").toInt());
    // More than 30 dark pixels inside the transcript's rectangle is taken as readable text having
    // been drawn.
    EXPECT_GT(darkPixels(lines), 30);

    // A right-click on Brian, in the room and among the members, offers the member commands, which act on
    // him.
    QJsonObject chosen = alice.send({{"cmd", "contextMenu"},
                                     {"window", aliceMain},
                                     {"view", "directoryChatTable"},
                                     {"row", kBrian.displayName},
                                     {"item", "Send Quick Message"}});
    // The context menu acts on Brian's row in the chat table; success shows as his compose window
    // opening.
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Quick Message - Brian")); }))
        << alice.output().toStdString();
    // The same command is sent on the gallery view, and only its reply is checked.
    chosen = alice.send({{"cmd", "contextMenu"},
                         {"window", aliceMain},
                         {"view", "galleryViewBrowser"},
                         {"row", kBrian.displayName},
                         {"item", "View Profile"}});
    EXPECT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();

    // Brian leaves with the same button; Alice's room says so.
    ASSERT_TRUE(succeeded(brian.click(brianMain, QStringLiteral("joinChatButton"))));
    // Alice's transcript must report Brian's departure, which shows that leaving reaches the other
    // members.
    EXPECT_TRUE(alice.waitFor([&] {
        return transcript(alice, aliceMain).contains("Brian has left the room");
    })) << transcript(alice, aliceMain).toStdString();
    // After leaving, Brian's button must read "Join Chat" again.
    EXPECT_TRUE(brian.waitFor(
        [&] { return textOf(brian, brianMain, QStringLiteral("joinChatButton")) == "Join Chat"; }));
    // Both programs must quit cleanly at the end of the test.
    EXPECT_TRUE(alice.quit());
    EXPECT_TRUE(brian.quit());
}
