// The member commands of the chat rooms under a member's own pointer and keyboard (XTEST clicks on a
// display with a window manager): they act on the participant the member chose last in the window, and on
// nobody once a click took the keyboard into the chat's entry or transcript, though the participant stays
// selected there; in the Community tab a member picked in the list since is the one they act on, never a
// participant picked before.
#include "support/RealInputMembers.h"

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const E2EMember &kCarol = e2emembers::carol;
const QString kRoomWindow = QStringLiteral("Chat Room");
const QString kCardName = QStringLiteral("miniProfileNameTextField");
const QString kChatTable = QStringLiteral("directoryChatTable");
const QString kList = QStringLiteral("directoryTableView");
// The member buttons of the Community toolbar, and the member items of the Pals menu.
const char *const kMemberButtons[] = {"sendMessageButton", "viewProfileButton", "inviteVideoChatButton"};
const char *const kMemberItems[] = {"Send Quick Message", "View Profile", "Invite to VideoChat", "Refuse"};

// Alice on the display, Brian and Carol beside her on the service, all three in their server's member
// list.
class ChatMemberCommands : public RealInputMembers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService(), kBrian.onService(), kCarol.onService()},
                                             {&kAlice, &kBrian, &kCarol}));
    }

    // Every member button of the toolbar comes on, or goes off.
    testing::AssertionResult memberButtons(bool on) {
        for (const char *button : kMemberButtons)
            if (!driven->waitFor([&] { return enabled(QLatin1String(button)) == on; }, 5000))
                return testing::AssertionFailure() << button << (on ? " stays off" : " stays on");
        return testing::AssertionSuccess();
    }
    // The window's Pals menu, opened with the pointer, has its member items on, or off; it is closed again.
    testing::AssertionResult palsMenuItems(const QString &window, bool on) {
        if (auto clicked = input->clickMenuTitle(window, QStringLiteral("Pals")); !clicked) return clicked;
        testing::AssertionResult result = testing::AssertionSuccess();
        for (const char *item : kMemberItems) {
            const std::optional<bool> enabled = input->menuItemEnabled(QLatin1String(item));
            if (enabled != on) {
                result = testing::AssertionFailure() << item
                                                     << (!enabled   ? " is missing"
                                                         : *enabled ? " is on"
                                                                    : " is off");
                break;
            }
        }
        if (auto closed = input->escapeFromPopUps(); !closed) return closed;
        return result;
    }
    // A click on the member's row of the view; then the card names him.
    testing::AssertionResult clickShowsCard(const QString &view, const E2EMember &member) {
        if (auto clicked = input->clickRow(main, view, member.displayName); !clicked) return clicked;
        QString shown;
        if (driven->waitFor([&] { return (shown = text(kCardName)) == member.displayName; }, 5000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "after a click on " << member.login.toStdString() << " in " << view.toStdString()
               << " the card shows \"" << shown.toStdString() << "\"";
    }
    // A click into the widget makes it the window's first responder.
    testing::AssertionResult clickInto(const QString &window, const QString &widget) {
        if (auto clicked = input->click(window, widget); !clicked) return clicked;
        const auto responder = [&] {
            return driven->send({{"cmd", "focus"}, {"window", window}}).value("firstResponder").toString();
        };
        if (driven->waitFor([&] { return responder() == widget; }, 5000)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "a click into " << widget.toStdString() << " left "
                                           << responder().toStdString() << " chosen";
    }
};

} // namespace

// Brian picked among the directory chat's participants, Carol then in the list: a click into the chat's
// entry or transcript leaves the card on Carol and the member commands off, Brian still selected in the
// chat; a click back on Brian makes them his.
TEST_F(ChatMemberCommands, InTheCommunityTabNeverActOnAParticipantPickedBeforeTheEntry) {
    for (ProgramDriver *member : {driven, &program(1)}) {
        const QString window = member == driven ? main : kBrian.mainWindow();
        ASSERT_TRUE(member->waitFor([&] {
            return member->read(window, QStringLiteral("joinChatButton")).value("enabled").toBool();
        }));
        ASSERT_TRUE(succeeded(member->click(window, QStringLiteral("joinChatButton"))));
    }
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(kChatTable, kBrian.displayName); }))
        << driven->output().toStdString();
    ASSERT_TRUE(input->click(main, QStringLiteral("listStyleButton")));
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(kList, kCarol.displayName); }));

    for (const QString &elsewhere :
         {QStringLiteral("directoryChatEntry"), QStringLiteral("directoryChatTranscript")}) {
        SCOPED_TRACE(elsewhere.toStdString());
        ASSERT_TRUE(clickShowsCard(kChatTable, kBrian));
        EXPECT_TRUE(memberButtons(true));
        ASSERT_TRUE(clickShowsCard(kList, kCarol));
        EXPECT_TRUE(memberButtons(true));
        ASSERT_TRUE(clickInto(main, elsewhere));
        EXPECT_TRUE(memberButtons(false));
        EXPECT_TRUE(palsMenuItems(main, false));
        EXPECT_EQ(text(kCardName), kCarol.displayName);
    }
    ASSERT_TRUE(clickShowsCard(kChatTable, kBrian));
    EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kBrian)));
    EXPECT_TRUE(driven->quit());
}

// In the Chat Room window the Pals menu's member commands are on for the participant clicked, off after a
// click into the entry, and on again after a click back on him, whom they then act on.
TEST_F(ChatMemberCommands, InTheChatRoomWindowFollowAClickIntoTheEntryAndBack) {
    ProgramDriver &brian = program(1);
    ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("showChatRoom:"), kBrian.mainWindow())));
    ASSERT_TRUE(brian.waitFor([&] { return brian.hasWindow(kRoomWindow); }));
    ASSERT_TRUE(brian.waitFor([&] {
        return brian.read(kRoomWindow, QStringLiteral("joinLeaveButton")).value("enabled").toBool();
    }));
    ASSERT_TRUE(succeeded(brian.click(kRoomWindow, QStringLiteral("joinLeaveButton"))));

    ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kRoomWindow));
    ASSERT_TRUE(input->waitUntilActive(kRoomWindow));
    ASSERT_TRUE(driven->waitFor([&] { return enabled(QStringLiteral("joinLeaveButton"), kRoomWindow); }));
    ASSERT_TRUE(input->click(kRoomWindow, QStringLiteral("joinLeaveButton")));
    const QString table = QStringLiteral("tableView");
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(table, kBrian.displayName, kRoomWindow); }, 20000))
        << text(QStringLiteral("statusTextField"), kRoomWindow).toStdString();

    ASSERT_TRUE(input->clickRow(kRoomWindow, table, kBrian.displayName));
    EXPECT_TRUE(palsMenuItems(kRoomWindow, true));
    ASSERT_TRUE(clickInto(kRoomWindow, QStringLiteral("chatEntryView")));
    EXPECT_TRUE(palsMenuItems(kRoomWindow, false));
    ASSERT_TRUE(input->clickRow(kRoomWindow, table, kBrian.displayName));
    EXPECT_TRUE(palsMenuItems(kRoomWindow, true));
    ASSERT_TRUE(input->chooseFromMenu(kRoomWindow, QStringLiteral("Pals"), QStringLiteral("View Profile")));
    EXPECT_TRUE(driven->waitFor([&] { return driven->hasWindow(profileWindow(kBrian)); }))
        << driven->output().toStdString();
    EXPECT_TRUE(driven->quit());
}
