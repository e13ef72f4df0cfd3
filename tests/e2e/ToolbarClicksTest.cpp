// The toolbars' member commands under a member's pointer: a member picked with a click in one of the
// Community tab's views, in the directory chat or in the pals outline, then a click on a toolbar's Send
// Message or View Profile, opens the window for that member; the buttons stay on, and the command acts on
// the view the member last chose, not on what another view keeps selected.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// Alice's program receives every click and read; Brian and Carol are logged in only so that they
// show up in her views and chat.
const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const E2EMember &kCarol = e2emembers::carol;
// The title of Alice's main window, which takes every toolbar click and every selection.
const QString kMain = kAlice.mainWindow();

// The title the quick message window must carry: clickOpens waits for it, and the Carol checks use
// it to show that no window opened for the member not chosen.
QString messageWindow(const E2EMember &member) {
    return QStringLiteral("Quick Message - %1").arg(member.displayName);
}
QString profileWindow(const E2EMember &member) {
    return QStringLiteral("Profile - %1").arg(member.displayName);
}

class ToolbarClicks : public ::testing::Test {
protected:
    void SetUp() override {
        // Alice is given the other two's logins and each of them Alice's, so Brian and Carol can
        // appear in her pals outline.
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login, kCarol.login}), kBrian.onService({kAlice.login}),
            kCarol.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        // The order fixes the sessions' places: sessions[0] is Alice, sessions[1] Brian and
        // sessions.back() Carol, and the tests look them up that way. A failed login stops SetUp
        // before the next member starts.
        for (const E2EMember *member : {&kAlice, &kBrian, &kCarol}) {
            sessions.push_back(MemberSession::started(*member, *standIn));
            ASSERT_TRUE(sessions.back()->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"),
                                                                   "directory"));
        }
        // The pointer lives only as long as the first session in sessions.
        alice = &sessions.front()->program();
    }

    // Reads the widget's "enabled" flag; a reply without that flag counts as off.
    bool enabled(const QString &window, const char *name) {
        return alice->read(window, QLatin1String(name)).value("enabled").toBool();
    }
    // Matches a row's text exactly, in Alice's main window only.
    bool hasRow(const QString &view, const QString &text) {
        for (const QJsonValue &row : alice->rows(kMain, view))
            if (row.toObject().value("text") == text) return true;
        return false;
    }
    // Closes every window of the program but the main one, as the member's Close Window does.
    void closeOthers() {
        // Windows are closed by title, so closing back to one window keeps a later hasWindow from
        // finding a window left over from an earlier click.
        for (const QJsonValue &value : alice->windows()) {
            const QString title = value.toObject().value("title").toString();
            if (title != kMain) alice->trigger(QStringLiteral("performClose:"), title);
        }
        alice->waitFor([&] { return alice->windows().size() == 1; });
    }
    // A click on the toolbar's button opens the window, and the member buttons stay on.
    void clickOpens(const char *button, const QString &window) {
        // Adds the button's name to every failure reported inside.
        SCOPED_TRACE(button);
        const QJsonObject clicked = alice->click(kMain, QLatin1String(button));
        // Because this is a void helper, an ASSERT failure here returns only from clickOpens, and
        // the test goes on with its next step.
        ASSERT_TRUE(succeeded(clicked)) << clicked.value("error").toString().toStdString();
        EXPECT_TRUE(alice->waitFor([&] { return alice->hasWindow(window); }))
            << "no window " << window.toStdString() << "\n"
            << alice->output().toStdString();
        // Both member buttons are checked after every click, not just the one clicked.
        for (const char *name : {"sendMessageButton", "viewProfileButton"})
            EXPECT_TRUE(enabled(kMain, name)) << name << " turned off after the click";
        // Runs even when an EXPECT above failed, so the next click starts from the main window
        // alone.
        closeOthers();
    }

    std::unique_ptr<StandInProcess> standIn;
    std::vector<std::unique_ptr<MemberSession>> sessions;
    ProgramDriver *alice = nullptr;
};

} // namespace

TEST_F(ToolbarClicks, TheCommunityToolbarActsOnTheMemberClickedInEachView) {
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showCommunity:"), kMain)));
    // The three Community views, each reached by its own style button.
    const struct {
        const char *style; // the button that shows the view
        const char *view;
    } views[] = {{"galleryStyleButton", "galleryViewBrowser"},
                 {"listStyleButton", "directoryTableView"},
                 {"detailedStyleButton", "detailedDirectoryTableView"}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        const QString view = QLatin1String(v.view);
        // The style button is clicked again on every poll until Brian's row shows, because the
        // view may not list him yet when it first appears.
        ASSERT_TRUE(alice->waitFor([&] {
            alice->click(kMain, QLatin1String(v.style));
            return hasRow(view, kBrian.displayName);
        })) << alice->output().toStdString();
        const QJsonObject picked = alice->select(kMain, view, kBrian.displayName);
        ASSERT_TRUE(succeeded(picked)) << picked.value("error").toString().toStdString();
        // The buttons come on some time after the selection, so the test waits for them before it
        // clicks.
        ASSERT_TRUE(alice->waitFor([&] { return enabled(kMain, "sendMessageButton"); }));
        clickOpens("sendMessageButton", messageWindow(kBrian));
        clickOpens("viewProfileButton", profileWindow(kBrian));
        // Checked only once per view, after both windows have been opened and closed.
        EXPECT_TRUE(enabled(kMain, "inviteVideoChatButton"));
    }
    EXPECT_TRUE(alice->quit());
}

TEST_F(ToolbarClicks, AMemberClickedInTheListGoesBeforeTheOneSelectedInTheDirectoryChat) {
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showCommunity:"), kMain)));
    ASSERT_TRUE(alice->waitFor([&] { return enabled(kMain, "joinChatButton"); }))
        << alice->output().toStdString();
    // Alice joins first, then Carol, so Alice's chat table gets Carol's row once Carol is in the
    // room.
    ASSERT_TRUE(succeeded(alice->click(kMain, QStringLiteral("joinChatButton"))));
    // sessions.back() is Carol, going by the order SetUp starts them in.
    ProgramDriver &carol = sessions.back()->program();
    const QString carolMain = kCarol.mainWindow();
    ASSERT_TRUE(succeeded(carol.trigger(QStringLiteral("showCommunity:"), carolMain)));
    ASSERT_TRUE(carol.waitFor(
        [&] { return carol.read(carolMain, QStringLiteral("joinChatButton")).value("enabled").toBool(); }));
    ASSERT_TRUE(succeeded(carol.click(carolMain, QStringLiteral("joinChatButton"))));
    const QString chatTable = QStringLiteral("directoryChatTable");
    ASSERT_TRUE(alice->waitFor([&] { return hasRow(chatTable, kCarol.displayName); }))
        << alice->output().toStdString();

    // Carol picked in the chat, then Brian in the list: the toolbar acts on Brian.
    ASSERT_TRUE(succeeded(alice->select(kMain, chatTable, kCarol.displayName)));
    const QString list = QStringLiteral("directoryTableView");
    ASSERT_TRUE(alice->waitFor([&] {
        alice->click(kMain, QStringLiteral("listStyleButton"));
        return hasRow(list, kBrian.displayName);
    }));
    // The later choice, in the list, must win over Carol still selected in the chat table.
    ASSERT_TRUE(succeeded(alice->select(kMain, list, kBrian.displayName)));
    clickOpens("sendMessageButton", messageWindow(kBrian));
    clickOpens("viewProfileButton", profileWindow(kBrian));
    // clickOpens has already closed every other window, so these checks only catch a window for
    // Carol that opened after that close.
    EXPECT_FALSE(alice->hasWindow(messageWindow(kCarol)));
    EXPECT_FALSE(alice->hasWindow(profileWindow(kCarol)));

    // And back in the chat: Carol again.
    ASSERT_TRUE(succeeded(alice->select(kMain, chatTable, kCarol.displayName)));
    // Choosing in the chat again moves the toolbar back to Carol.
    clickOpens("sendMessageButton", messageWindow(kCarol));
    EXPECT_TRUE(alice->quit());
}

TEST_F(ToolbarClicks, TheVideoChatToolbarActsOnThePalClickedInTheOutline) {
    const QString outline = QStringLiteral("palsListView");
    // The pals outline lives in the main window and is waited on before the Video Chat tab is
    // shown.
    ASSERT_TRUE(alice->waitFor([&] { return hasRow(outline, kBrian.displayName); }));
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showVideoChat:"), kMain)));
    ASSERT_TRUE(succeeded(alice->select(kMain, outline, kBrian.displayName)));
    ASSERT_TRUE(alice->waitFor([&] { return enabled(kMain, "sendMessageButton"); }));
    clickOpens("sendMessageButton", messageWindow(kBrian));
    clickOpens("viewProfileButton", profileWindow(kBrian));
    EXPECT_TRUE(alice->quit());
}

TEST_F(ToolbarClicks, TheQuickMessagesToolbarActsOnTheMessageClickedInTheInbox) {
    // sessions[1] is Brian; his program sends the message that Alice's inbox then lists.
    ProgramDriver &brian = sessions[1]->program();
    const QJsonObject sent = brian.send({{"cmd", "sendQuickMessage"},
                                         {"userID", kAlice.userID},
                                         {"name", kAlice.displayName},
                                         {"subject", "Toolbar"},
                                         {"body", "Click me"}});
    ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
    ASSERT_TRUE(succeeded(alice->trigger(QStringLiteral("showQuickMessages:"), kMain)));
    const QString inbox = QStringLiteral("inboxTable");
    ASSERT_TRUE(alice->waitFor([&] { return hasRow(inbox, kBrian.displayName); }))
        << alice->output().toStdString();
    // The pals outline had the keyboard last; the click on the message gives it to the inbox.
    ASSERT_TRUE(succeeded(alice->select(kMain, QStringLiteral("palsListView"), kCarol.displayName)));
    // Brian's message in the inbox is chosen after Carol in the outline, so the toolbar must act
    // on the inbox.
    ASSERT_TRUE(succeeded(alice->select(kMain, inbox, kBrian.displayName)));
    ASSERT_TRUE(alice->waitFor([&] { return enabled(kMain, "sendMessageButton"); }));
    clickOpens("sendMessageButton", messageWindow(kBrian));
    clickOpens("viewProfileButton", profileWindow(kBrian));
    // As in the chat test, this only catches a window for Carol that opened after clickOpens
    // closed the others.
    EXPECT_FALSE(alice->hasWindow(messageWindow(kCarol)));
    EXPECT_TRUE(alice->quit());
}
