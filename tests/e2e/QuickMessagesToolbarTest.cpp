// The Quick Messages toolbar under a member's own pointer (XTEST clicks on a display with a window
// manager): its buttons in their order with the divider between the member and the message commands,
// video mail from it, and each member command acting on what the member chose last: the pal clicked in
// the outline, or the message clicked in the inbox, also when that message was selected already; in the
// pane's own window, on the pane.
#include "support/RealInputMembers.h"

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const E2EMember &kCarol = e2emembers::carol;
const QString kInbox = QStringLiteral("inboxTable");
const QString kDetached = QStringLiteral("Quick Messages");

// Alice, with the pals Brian and Carol, has a message from Brian in her inbox and her Quick Messages
// tab in front.
class QuickMessagesToolbar : public RealInputMembers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startMembers({kAlice.onService({kBrian.login, kCarol.login}),
                                              kBrian.onService({kAlice.login}), kCarol.onService()},
                                             {&kAlice, &kBrian}));
        const QJsonObject sent = program(1).send({{"cmd", "sendQuickMessage"},
                                                  {"userID", kAlice.userID},
                                                  {"name", kAlice.displayName},
                                                  {"subject", "Toolbar"},
                                                  {"body", "Click me"}});
        ASSERT_TRUE(succeeded(sent)) << sent.value("error").toString().toStdString();
        ASSERT_TRUE(input->clickTab(main, QStringLiteral("Quick Messages")));
        ASSERT_TRUE(driven->waitFor([&] { return hasRow(kInbox, kBrian.displayName); }))
            << driven->output().toStdString();
        ASSERT_TRUE(driven->waitFor([&] { return hasRow(kOutline, kCarol.displayName); }));
    }
};

} // namespace

TEST_F(QuickMessagesToolbar, HasTheMemberCommandsADividerAndTheMessageCommandsAndOpensVideoMail) {
    const struct {
        const char *name;
        const char *title; // none for the divider
    } items[] = {
        {"sendMessageButton", "Send Message"},
        {"viewProfileButton", "View Profile"},
        {"inviteVideoChatButton", "Video Chat"},
        {"sendVMailButton", "Send VMail"},
        {"toolbarDivider", nullptr},
        {"replyButton", "Reply"},
        {"deleteButton", "Delete"},
        {"playButton", "Play"},
    };
    int right = -1;
    for (const auto &item : items) {
        SCOPED_TRACE(item.name);
        const QJsonObject read =
            driven->read(main, QLatin1String(item.name), QLatin1String(item.title ? "text" : "visible"));
        ASSERT_TRUE(succeeded(read)) << read.value("error").toString().toStdString();
        if (item.title) {
            EXPECT_EQ(read.value("value").toString(), QLatin1String(item.title));
        }
        const QJsonObject geometry = read.value("geometry").toObject();
        // Left to right on one row, none over another.
        EXPECT_GT(geometry.value("x").toInt(), right);
        right = geometry.value("x").toInt() + geometry.value("width").toInt() - 1;
    }
    // The clip's progress shows only while a clip plays.
    EXPECT_FALSE(
        driven->read(main, QStringLiteral("progressBar"), QStringLiteral("visible")).value("value").toBool());

    // Video mail goes to no member chosen: with a pal picked it opens the composer, no message to him.
    ASSERT_TRUE(input->clickRow(main, kOutline, kCarol.displayName));
    EXPECT_TRUE(clickOpens(QStringLiteral("sendVMailButton"), QStringLiteral("Video Mail")));
    EXPECT_FALSE(driven->hasWindow(messageWindow(kCarol)));
    EXPECT_TRUE(driven->quit());
}

TEST_F(QuickMessagesToolbar, ActsOnThePalClickedInTheOutlineOrTheMessageClickedInTheInbox) {
    ASSERT_TRUE(input->clickRow(main, kInbox, kBrian.displayName));
    // Carol picked in the outline: the toolbar's member commands are hers, whatever the inbox selects.
    ASSERT_TRUE(input->clickRow(main, kOutline, kCarol.displayName));
    EXPECT_TRUE(clickOpens(QStringLiteral("sendMessageButton"), messageWindow(kCarol)));
    EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kCarol)));
    EXPECT_FALSE(driven->hasWindow(messageWindow(kBrian)));

    // A click on Brian's message, selected all along, hands the commands back to the inbox.
    ASSERT_TRUE(input->clickRow(main, kInbox, kBrian.displayName));
    EXPECT_TRUE(clickOpens(QStringLiteral("sendMessageButton"), messageWindow(kBrian)));
    EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kBrian)));
    EXPECT_TRUE(enabled(QStringLiteral("replyButton")));
    EXPECT_TRUE(driven->quit());
}

TEST_F(QuickMessagesToolbar, InItsOwnWindowActsOnThePane) {
    ASSERT_TRUE(input->clickRow(main, kOutline, kCarol.displayName));
    ASSERT_TRUE(input->click(main, QStringLiteral("detachButton")));
    ASSERT_TRUE(input->waitUntilActive(kDetached));
    ASSERT_TRUE(input->clickRow(kDetached, kInbox, kBrian.displayName));
    EXPECT_TRUE(clickOpens(QStringLiteral("sendMessageButton"), messageWindow(kBrian), kDetached));
    EXPECT_FALSE(driven->hasWindow(messageWindow(kCarol)));
    EXPECT_TRUE(enabled(QStringLiteral("replyButton"), kDetached));
    EXPECT_TRUE(clickOpens(QStringLiteral("sendVMailButton"), QStringLiteral("Video Mail"), kDetached));
    EXPECT_TRUE(driven->quit());
}
