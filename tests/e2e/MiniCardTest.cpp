// The mini profile card of the Community tab under a member's own pointer (XTEST clicks on a display with
// a window manager): it shows whom the member clicked last, in the member list, the cards, the gallery,
// the directory chat or the pals outline, also when the click falls on the member selected already, so
// that it names the member the toolbar acts on; once a refresh of the list leaves nobody chosen it shows
// the member's own card again.
#include "support/RealInputMembers.h"

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const E2EMember &kCarol = e2emembers::carol;
const QString kCardName = QStringLiteral("miniProfileNameTextField");

// Alice, with the pal Carol, sees Brian and Carol in her server's member list.
class MiniCard : public RealInputMembers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startMembers(
            {kAlice.onService({kCarol.login}), kBrian.onService(), kCarol.onService({kAlice.login})},
            {&kAlice, &kBrian, &kCarol}));
        ASSERT_TRUE(driven->waitFor([&] { return hasRow(kOutline, kCarol.displayName); }));
    }

    // Shows the view with its segment button and waits until it lists the member.
    testing::AssertionResult showView(const QString &segment, const QString &view, const E2EMember &member) {
        if (auto clicked = input->click(main, segment); !clicked) return clicked;
        if (driven->waitFor([&] { return hasRow(view, member.displayName); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << view.toStdString() << " never listed " << member.login.toStdString();
    }
    // A click on the member's row of the view; then the card names him.
    testing::AssertionResult clickShowsCard(const QString &window, const QString &view,
                                            const E2EMember &member) {
        if (auto clicked = input->clickRow(window, view, member.displayName); !clicked) return clicked;
        QString shown;
        if (driven->waitFor([&] { return (shown = text(kCardName)) == member.displayName; }, 5000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "after a click on " << member.login.toStdString() << " in " << view.toStdString()
               << " the card shows \"" << shown.toStdString() << "\"";
    }
};

} // namespace

TEST_F(MiniCard, FollowsASecondClickOnTheMemberSelectedInEachView) {
    const struct {
        const char *segment;
        const char *view;
    } views[] = {{"listStyleButton", "directoryTableView"},
                 {"detailedStyleButton", "detailedDirectoryTableView"},
                 {"galleryStyleButton", "galleryViewBrowser"}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        const QString view = QLatin1String(v.view);
        ASSERT_TRUE(showView(QLatin1String(v.segment), view, kBrian));
        EXPECT_TRUE(clickShowsCard(main, view, kBrian));
        EXPECT_TRUE(clickShowsCard(main, kOutline, kCarol));
        // Brian is still selected in the view: the click chooses him again.
        EXPECT_TRUE(clickShowsCard(main, view, kBrian));
        EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kBrian)));
        // And Carol, still selected in the outline.
        EXPECT_TRUE(clickShowsCard(main, kOutline, kCarol));
        EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kCarol)));
    }
    EXPECT_TRUE(driven->quit());
}

TEST_F(MiniCard, FollowsASecondClickOnTheParticipantSelectedInTheDirectoryChat) {
    const QString chat = QStringLiteral("directoryChatTable");
    const QString list = QStringLiteral("directoryTableView");
    for (ProgramDriver *member : {driven, &program(2)}) {
        const QString window = member == driven ? main : kCarol.mainWindow();
        ASSERT_TRUE(member->waitFor([&] {
            return member->read(window, QStringLiteral("joinChatButton")).value("enabled").toBool();
        }));
        ASSERT_TRUE(succeeded(member->click(window, QStringLiteral("joinChatButton"))));
    }
    ASSERT_TRUE(driven->waitFor([&] { return hasRow(chat, kCarol.displayName); }))
        << driven->output().toStdString();
    ASSERT_TRUE(showView(QStringLiteral("listStyleButton"), list, kBrian));

    EXPECT_TRUE(clickShowsCard(main, chat, kCarol));
    EXPECT_TRUE(clickShowsCard(main, list, kBrian));
    EXPECT_TRUE(clickShowsCard(main, chat, kCarol));
    EXPECT_TRUE(clickOpens(QStringLiteral("viewProfileButton"), profileWindow(kCarol)));
    EXPECT_TRUE(driven->quit());
}

TEST_F(MiniCard, AfterARefreshLeavesNobodySelectedShowsTheOwnCard) {
    const QString list = QStringLiteral("directoryTableView");
    ASSERT_TRUE(showView(QStringLiteral("listStyleButton"), list, kBrian));
    EXPECT_TRUE(clickShowsCard(main, list, kBrian));
    ASSERT_TRUE(driven->waitFor([&] { return enabled(QStringLiteral("refreshButton")); }));
    ASSERT_TRUE(input->click(main, QStringLiteral("refreshButton")));
    EXPECT_TRUE(driven->waitFor([&] { return text(kCardName) == kAlice.displayName; }))
        << "the card shows " << text(kCardName).toStdString();
    EXPECT_TRUE(driven->waitFor([&] { return hasRow(list, kBrian.displayName); }));
    EXPECT_FALSE(enabled(QStringLiteral("viewProfileButton")));
    EXPECT_TRUE(driven->quit());
}
