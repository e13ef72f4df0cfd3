/*
 * Tests of the main window controller over the pals fixture's session, driven through the
 * controller's own calls and through the action router. FakePanel stands in for the Community and
 * Quick Messages panes, naming the actions it takes, answering their validation with one switch
 * and recording what it is sent, while RecordingMembers records the per-member windows the pal
 * actions open. Each test sets the tab first, then the selection and where the keyboard works, and
 * only then asks enabled() or performAction(), because which pane answers depends on all three.
 * Later fixtures add a fake camera behind the self view, and a call with its chat view, for
 * detached panes and transcript commands.
 */
#include "mainwindow/MainWindowController.h"
#include "support/EventWait.h"

#include "PalsFixture.h"
#include "application/AppController.h"
#include "application/InCallChatViews.h"
#include "application/MemberWindowOpener.h"
#include "application/RecordingSubsystems.h"
#include "mainwindow/PanelController.h"
#include "mainwindow/SetupPalsWindowController.h"
#include "media/FakeCamera.h"
#include "media/VideoDigitizer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "session/SessionNotifications.h"
#include "videochat/InCallChatController.h"
#include "videochat/VideoChatController.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cerrno>
#include <functional>
#include <ostream>

namespace {

// A pane that implements a few actions and answers their validation.
class FakePanel : public PanelController {
public:
    // The action names respondsToAction says yes to; each fixture pane gets its own list in SetUp,
    // and the validation cases depend on exactly those lists.
    QStringList implemented;
    // What validateMenuItem answers for every action, whatever the item; a test sets it false to
    // see the pane's refusal reach the window.
    bool enabled = true;
    // Action names in the order performAction received them, so a test can check both which pane
    // was reached and the order.
    QStringList performed;
    // Counts reset calls; the first test expects one after the first showWindow and no more after
    // a second.
    int resets = 0;
    // The tab takes the view and the window owns it from then on.
    QPointer<QWidget> pane = new QWidget;
    // A child of the pane, so it goes with the pane; tests find it by findChild and ask
    // label->window() to tell which page or window holds the pane.
    QPointer<QLabel> label = new QLabel(QStringLiteral("pane"), pane);
    // A view of the pane the member can choose to work in.
    QPointer<QLineEdit> field = new QLineEdit(pane);

    // Lays out the label and the field inside the pane; the layout is parented to the pane and
    // owned by it.
    FakePanel() {
        auto *layout = new QVBoxLayout(pane);
        layout->addWidget(label);
        layout->addWidget(field);
    }
    // Hands back the same widget on every call, so a detached window and the tab page hold one and
    // the same view.
    QWidget *view() override { return pane; }
    void reset() override { ++resets; }
    // The window and the tab selection are ignored; only reset, actions and validation are
    // recorded or answered.
    void setWindow(QWidget *) override {}
    void setupForTabSelect() override {}
    // Answers only from the implemented list, so an action the list lacks falls through to the
    // window's other rules.
    bool respondsToAction(const QString &action) const override { return implemented.contains(action); }
    void performAction(const QString &action, QObject *) override { performed << action; }
    // The item is not looked at: one flag answers for every implemented action.
    bool validateMenuItem(QAction &) override { return enabled; }
};

// Records the per-member windows the pal actions open.
class RecordingMembers : public MemberWindowOpener {
public:
    // Entries such as "profile 102 Bob", "message 102 Bob" or "vmail", appended in call order.
    QStringList opened;
    // Registers itself at construction, so the controller's pal actions open windows here; as a
    // fixture member it exists for every test of MainWindowTest.
    RecordingMembers() { setSharedInstance(this); }
    // Only the ID and the name are recorded; the other arguments are dropped.
    void showProfile(qint32 id, const QString &name, const QString &, quint16, const QString &, bool,
                     bool) override {
        opened << QStringLiteral("profile %1 %2").arg(id).arg(name);
    }
    void sendMessage(qint32 id, const QString &name, const QString &, quint16, const QString &, bool,
                     const std::optional<QVariantMap> &, const QString &) override {
        opened << QStringLiteral("message %1 %2").arg(id).arg(name);
    }
    void sendVMail() override { opened << QStringLiteral("vmail"); }
    void showQMOptimizerWindow() override {}
    void disposeProfileWindows() override {}
    void disposeMessageWindows() override {}
    void resetAwaysMessageSentCache() override {}
};

// The application delegate at the end of the chain: session actions only in login state 4.
class AppDelegate : public ActionResponder {
public:
    // Takes only logOut:, so every other action the window does not take finds no responder here.
    bool respondsToAction(const QString &action) const override { return action == QLatin1String("logOut:"); }
    void performAction(const QString &, QObject *) override {}
    // Enabled only while a session exists and its login state is Running; Authenticating gives
    // false, as TheRouterAsksTheWindowThenTheApplicationDelegate checks.
    bool validateMenuItem(QAction &) override {
        return LoginSession::sharedInstance() &&
               LoginSession::sharedInstance()->loginState() == LoginSession::Running;
    }
};

class MainWindowTest : public PalsFixture {
protected:
    // The panes are installed before showWindow, so the first show resets the fake Community pane
    // and the title test can expect exactly one reset.
    void SetUp() override {
        PalsFixture::SetUp();
        controller = MainWindowController::sharedInstance();
        ASSERT_NE(controller->window(), nullptr);
        // Community takes sendQuickMessage: and clear:, Quick Messages takes sendQuickMessage:,
        // delete: and reply:; for example clear: on the Quick Messages tab is expected disabled
        // because that pane lacks it.
        community.implemented = {QStringLiteral("sendQuickMessage:"), QStringLiteral("clear:")};
        quickMessages.implemented = {QStringLiteral("sendQuickMessage:"), QStringLiteral("delete:"),
                                     QStringLiteral("reply:")};
        controller->setPanelController(MainWindowController::Community, &community);
        controller->setPanelController(MainWindowController::QuickMessages, &quickMessages);
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        ASSERT_TRUE(waitForGroupsShown());
        outline = controller->palsListView();
    }

    void TearDown() override {
        MainWindowController::dispose();
        PalsFixture::TearDown();
    }

    // Selects the item, the outline or a view of the selected tab's pane the window's first responder.
    void select(const PalsDataSource::Item &item, bool focusOutline = true) {
        // Maps the item to its model index and then to its outline row; the plain selectRow call
        // replaces any earlier selection.
        outline->selectRow(outline->rowForItem(controller->palsDataSource()->indexForItem(item)));
        // With focusOutline the outline becomes first responder, otherwise a view of the current
        // tab's pane does, which hands the tab's pane the actions.
        if (focusOutline)
            controller->window()->makeFirstResponder(outline);
        else
            workInThePane();
    }
    // The member works in a view of the selected tab's pane.
    void workInThePane() {
        QWidget *view = quickMessages.field;
        if (controller->panelsTabView()->currentIndex() == 0) view = community.field;
        if (controller->panelsTabView()->currentIndex() == 2) {
            // The Video Chat pane has no chat entry here: one stands in.
            if (!videoChatField) {
                // Made once and parented to the Video Chat controller's view so it sits inside
                // that pane; the QPointer lets it be made again if that view is destroyed.
                videoChatField = new QLineEdit(controller->videoChatController()->view());
                videoChatField->show();
            }
            view = videoChatField;
        }
        // An ASSERT in a void helper only returns from the helper, so the calling test runs on
        // after a failure here.
        ASSERT_TRUE(controller->window()->makeFirstResponder(view));
    }
    // Builds a throwaway item whose object name is the action, the same way the application's
    // items are named, and asks the controller alone, without the router.
    bool enabled(const char *action) {
        QAction item;
        item.setObjectName(QString::fromLatin1(action));
        return controller->validateMenuItem(item);
    }

    // Set in SetUp from the shared instance; MainWindowController::dispose in TearDown releases
    // it, so each test gets a fresh window.
    MainWindowController *controller = nullptr;
    DWKOutlineView *outline = nullptr;
    QPointer<QLineEdit> videoChatField;
    // Fixture members, so each test starts with empty records and reset counts.
    FakePanel community, quickMessages;
    RecordingMembers members;
};

} // namespace

TEST_F(MainWindowTest, ShowsTheSessionsTitlePanesAndPals) {
    // The title and the frame autosave name both carry the session's login name, tester.
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Orvo VideoChat - tester"));
    EXPECT_EQ(controller->window()->frameAutosaveName(), QStringLiteral("MainWindow_tester"));
    EXPECT_EQ(community.resets, 1);
    EXPECT_EQ(controller->panelsTabView()->currentIndex(), 0);
    // The Quick Messages tab page holds the fake pane's label, showing the pane set in SetUp is
    // the one the tab took.
    EXPECT_EQ(controller->panelsTabView()->widget(1)->findChild<QLabel *>(), quickMessages.label.data());
    EXPECT_EQ(outline->numberOfRows(), 10);
    controller->showWindow(); // a second show changes nothing
    EXPECT_EQ(community.resets, 1);
}

TEST_F(MainWindowTest, ValidationFollowsTheFocusedOutlineOrTheSelectedTab) {
    // Each case names a selected item, whether the outline has focus, the tab, the action and the
    // expected answer.
    const struct {
        const char *name;
        PalsDataSource::Item selected;
        bool outlineFocused;
        int tab;
        const char *action;
        bool enabled;
    } cases[] = {
        {"message a pal", ann, true, 0, "sendQuickMessage:", true},
        {"message a group", friends, true, 0, "sendQuickMessage:", false},
        {"profile of a group", work, true, 0, "showFullProfile:", false},
        {"invite an online pal", ann, true, 0, "sendVideoChatInvitation:", true},
        {"invite an offline pal", dora, true, 0, "sendVideoChatInvitation:", false},
        {"invite a local-network pal", lan, true, 0, "sendVideoChatInvitation:", true},
        {"delete a pal", carl, true, 0, "delete:", true},
        {"delete a local-network pal", lan, true, 0, "delete:", false},
        {"rename a local-network pal", lan, true, 0, "renamePalOrGroup:", false},
        {"rename a group", friends, true, 0, "renamePalOrGroup:", false},
        {"message, focus elsewhere, Community tab", friends, false, 0, "sendQuickMessage:", true},
        {"delete, focus elsewhere, Community tab", ann, false, 0, "delete:", false},
        {"delete, focus elsewhere, Quick Messages tab", ann, false, 1, "delete:", true},
        {"clear on the Quick Messages tab", ann, false, 1, "clear:", false},
        {"reply on the Quick Messages tab", ann, false, 1, "reply:", true},
        {"online state", ann, false, 2, "changeOnlineState:", true},
        {"detach the quick messages", ann, false, 0, "detatchQuickMessages:", true},
        {"an action nobody implements", ann, false, 2, "kickOut:", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The tab is set before select, because workInThePane picks its field from the current
        // tab.
        controller->panelsTabView()->setCurrentIndex(c.tab);
        select(c.selected, c.outlineFocused);
        // The controller must see the same focus the case set up, or the answer below would come
        // from the wrong rule.
        EXPECT_EQ(controller->isPalsOutlineFocused(), c.outlineFocused);
        EXPECT_EQ(enabled(c.action), c.enabled);
    }
    // Delete is implemented by the Quick Messages pane, so turning its validation off alone must
    // disable it.
    quickMessages.enabled = false;
    controller->panelsTabView()->setCurrentIndex(1);
    select(ann, false);
    EXPECT_FALSE(enabled("delete:"));
}

// The pal checks take one pal when exactly one row the member sees is selected: two pals, or a pal whose
// group was collapsed over it, are not one, and the tab rule answers.
TEST_F(MainWindowTest, PalChecksCountTheSelectedRowsShown) {
    // With Community's validation off, whatever the tab rule answers is false, so a true result
    // below can only come from the pal checks finding one pal.
    community.enabled = false;
    // The second argument adds the row to the selection instead of replacing it.
    const auto selectAlso = [this](const PalsDataSource::Item &item) {
        outline->selectRow(outline->rowForItem(controller->palsDataSource()->indexForItem(item)), true);
    };
    const QModelIndex friendsRow = controller->palsDataSource()->indexForItem(friends);
    const struct {
        const char *name;
        std::function<void()> setUp;
        bool single; // the checks see one pal, Dora
    } cases[] = {
        {"one pal", [] {}, true},
        {"two pals", [&] { selectAlso(ann); }, false},
        {"a pal under a collapsed group and one shown",
         [&] {
             selectAlso(ann);
             // Collapsing Friends hides Ann's row, so only Dora's shown row counts and the checks
             // still see one pal.
             outline->collapse(friendsRow);
         },
         true},
        {"only a pal under a collapsed group",
         [&] {
             // Dora is deselected first, so the only selected pal sits under a collapsed group and
             // no shown row is selected.
             outline->deselectAll();
             selectAlso(ann);
             outline->collapse(friendsRow);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with Friends expanded and Dora alone selected, whatever the case before
        // it collapsed or added.
        outline->expand(friendsRow);
        select(dora);
        c.setUp();
        EXPECT_EQ(enabled("renamePalOrGroup:"), c.single);
        EXPECT_EQ(enabled("delete:"), c.single);
        // The toggle is validated with an item of its own, as HideFromPalIsRetitledAndToggled
        // shows it is also retitled there.
        QAction hide;
        hide.setObjectName(QStringLiteral("toggleHideFromPal:"));
        EXPECT_EQ(controller->validateMenuItem(hide), c.single);
    }
    // Friends is left expanded for the rest of the test's teardown.
    outline->expand(friendsRow);
}

// With the keyboard outside both the outline and the panes (the state pop-up, a menu just closed), the pal
// the member sees selected is still what the pal actions act on.
TEST_F(MainWindowTest, ThePalSelectedStaysTheTargetWithTheKeyboardElsewhere) {
    // On the Quick Messages tab, an invitation or a profile is not taken by the fake pane, so a
    // true answer below can only come from the selected pal.
    controller->panelsTabView()->setCurrentIndex(1);
    select(ann);
    // Tab focus to the state pop-up takes the keyboard away from the outline without going to a
    // pane.
    controller->statePopUpButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(controller->isPalsOutlineFocused());
    for (const char *action : {"sendQuickMessage:", "sendVideoChatInvitation:", "showFullProfile:"}) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(enabled(action));
    }
    // Working in a pane hands the actions to it until the member comes back to the outline.
    workInThePane();
    // Once a pane was worked in, moving the keyboard to the pop-up leaves the pane as the target,
    // not the outline.
    controller->statePopUpButton()->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(controller->isPalsOutlineFocused());
}

TEST_F(MainWindowTest, PalActionsGoToTheSelectedPalOrTheSelectedTab) {
    select(bob);
    // Bob's ID is 102, so the outline answers and the member windows record "message 102 Bob" and
    // then "profile 102 Bob".
    controller->performAction(QStringLiteral("sendQuickMessage:"), nullptr);
    controller->performAction(QStringLiteral("showFullProfile:"), nullptr);
    select(friends);
    controller->performAction(QStringLiteral("sendQuickMessage:"), nullptr); // a group: nothing
    EXPECT_EQ(members.opened, (QStringList{"message 102 Bob", "profile 102 Bob"}));
    EXPECT_TRUE(community.performed.isEmpty());

    controller->panelsTabView()->setCurrentIndex(1);
    // Focus in the Quick Messages pane hands it sendQuickMessage: and delete:, while Bob stays
    // selected in the outline.
    select(bob, false);
    controller->performAction(QStringLiteral("sendQuickMessage:"), nullptr);
    controller->performAction(QStringLiteral("delete:"), nullptr);
    controller->performAction(QStringLiteral("clear:"), nullptr); // Community and Video Chat only
    EXPECT_EQ(quickMessages.performed, (QStringList{"sendQuickMessage:", "delete:"}));
    EXPECT_TRUE(community.performed.isEmpty());
    // The voice mail action reaches the member windows even with the keyboard in a pane.
    controller->performAction(QStringLiteral("sendVMail:"), nullptr);
    EXPECT_EQ(members.opened.last(), QStringLiteral("vmail"));
}

TEST_F(MainWindowTest, TheRouterAsksTheWindowThenTheApplicationDelegate) {
    // A local delegate; it is removed from the router at the end of the first part so the router
    // is not left pointing at it past the test.
    AppDelegate app;
    ActionRouter &router = ActionRouter::sharedRouter();
    router.setApplicationDelegate(&app);
    QAction logOut;
    logOut.setObjectName(QStringLiteral("logOut:"));
    QAction message;
    message.setObjectName(QStringLiteral("sendQuickMessage:"));
    select(ann);
    // With the outline focused the window's controller itself is the responder for a pal action.
    EXPECT_EQ(router.responderForAction(QStringLiteral("sendQuickMessage:"), controller->window()),
              controller);
    EXPECT_TRUE(router.validate(&message, controller->window()));
    // logOut: is not taken by the window, so the router passes on to the application delegate,
    // which allows it while Running.
    EXPECT_TRUE(router.validate(&logOut, controller->window()));
    session->setLoginState(LoginSession::Authenticating);
    EXPECT_FALSE(router.validate(&logOut, controller->window()));
    // Validating through the router also sets the item's enabled state, not just the answer.
    EXPECT_FALSE(logOut.isEnabled());
    router.setApplicationDelegate(nullptr);
    // Without a delegate nobody takes logOut:, so it is disabled.
    EXPECT_FALSE(router.validate(&logOut, controller->window()));

    // A toolbar-validation request re-validates the routed actions.
    select(friends);
    router.addAction(&message);
    // The notification re-validates against the active window, so the main window has to be active
    // for the outline's selection to answer.
    QApplication::setActiveWindow(controller->window());
    NotificationCenter::defaultCenter().post(QStringLiteral("validateToolbarButtons"));
    EXPECT_FALSE(message.isEnabled());
}

TEST_F(MainWindowTest, HideFromPalIsRetitledAndToggled) {
    QAction item;
    item.setObjectName(QStringLiteral("toggleHideFromPal:"));
    // The action answers from the selected pal even with the keyboard in a pane.
    select(ann, false); // focus not required
    EXPECT_TRUE(controller->validateMenuItem(item));
    EXPECT_EQ(item.text(), QStringLiteral("&Hide from Pal"));
    controller->performAction(QStringLiteral("toggleHideFromPal:"), nullptr);
    // Ann's flag flips at once, and the next validation retitles the item from Hide to Unhide.
    EXPECT_TRUE(ann->hideFromPal());
    EXPECT_TRUE(controller->validateMenuItem(item));
    EXPECT_EQ(item.text(), QStringLiteral("Un&hide from Pal"));
    EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), ann); // kept across the reload
    ASSERT_TRUE(waitForRequestsTo("updatePal", 1));
    const auto requests = requestsTo("updatePal");
    ASSERT_EQ(requests.size(), 1);
    // Ann's user ID is 101; the request carries the hide flag and leaves the display name out, so
    // only the flag changes on the service.
    EXPECT_EQ(requests[0].value("lngPalUserID"), "101");
    EXPECT_FALSE(requests[0].value("blnHideFromPal").isEmpty());
    EXPECT_FALSE(requests[0].contains("strPalDisplayName"));

    // A local-network pal cannot be hidden, so the toggle is disabled for it.
    select(lan);
    EXPECT_FALSE(controller->validateMenuItem(item));
}

TEST_F(MainWindowTest, TheSelectedPalStaysSelectedAcrossAChangeOrIsDropped) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    select(carl);
    center.post(QLatin1String(kWillChangePalsNotification));
    // Dora's change adds a row above Carl, so Carl's row number changes while the selection must
    // follow the pal.
    session->updatePalState(dora, 'a', false); // a row appears above Carl
    center.post(QLatin1String(kDidChangePalsNotification));
    EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), carl);
    EXPECT_EQ(outline->selectedRows().size(), 1);

    center.post(QLatin1String(kWillChangePalsNotification));
    // Deleting the selected pal leaves nothing selected rather than moving the selection to a
    // neighbour.
    session->deletePal(carl);
    center.post(QLatin1String(kDidChangePalsNotification));
    EXPECT_TRUE(outline->selectedRows().isEmpty());
}

// Presence changes come one message at a time and the outline follows each by moving the rows that
// changed, at once or, for changes the presence server pushed, all together on the next turn of the
// event loop: after a burst every pal shows its last state in its group, the groups stay as the member
// left them, and the selected pal stays selected wherever it went.
TEST_F(MainWindowTest, ABurstOfPalStatesLeavesEachPalInPlaceWithTheSelectionKept) {
    // Each row signal is checked against the rows the model answers around it.
    static QStringList failures;
    // The handler is a lambda without captures so it can be a plain function pointer, hence the
    // static list; only messages containing FAIL, as the tester's warnings do, are kept.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.contains(QLatin1String("FAIL"))) failures << text;
        });
    // Warning mode makes the tester report each broken model invariant through the message handler
    // instead of aborting the test.
    QAbstractItemModelTester tester(controller->palsDataSource(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Each shown row as its text plus, when present, its accessible description, so a pal's state
    // shows next to its name.
    const auto rows = [this] {
        QStringList shown;
        for (int row = 0; row < outline->numberOfRows(); ++row) {
            const QModelIndex index = outline->itemAtRow(row);
            const QString state = index.data(Qt::AccessibleDescriptionRole).toString();
            shown << index.data().toString() + (state.isEmpty() ? QString() : QLatin1Char(' ') + state);
        }
        return shown;
    };
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The same burst is run twice: posted changes the outline follows at once, and pushed changes
    // it follows on the next turn of the event loop.
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "posted");
        failures.clear();
        // Friends is collapsed at each pass's start; the expected rows show it stays so through
        // the burst.
        outline->collapse(controller->palsDataSource()->indexForItem(friends));
        select(carl);
        const int rowsBefore = outline->numberOfRows();
        // The info map marks every change of this pass as pushed or not.
        const QVariantMap info = {{QLatin1String(kPalsChangePushedKey), pushed}};
        const auto change = [&](const PalUserPtr &pal, int state) {
            center.post(QLatin1String(kWillChangePalsNotification));
            session->updatePalState(pal, state, false);
            center.post(QLatin1String(kDidChangePalsNotification), nullptr, info);
            // Until the outline follows, it is answered from the rows it has seen.
            if (pushed) {
                EXPECT_EQ(outline->numberOfRows(), rowsBefore);
                EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), carl);
            }
        };
        const PalUserPtr pals[] = {ann, bob, carl, dora, monitor};
        const int states[] = {'e', 'f', 'i', 'a', 'b'};
        // Eight rounds of five changes; each pal's state index is (round + k + pushed) % 5, so for
        // Ann in round 0 the posted pass gives 'e' and the pushed pass 'f', and the two passes
        // walk different orders.
        for (int round = 0; round < 8; ++round)
            for (int k = 0; k < 5; ++k)
                change(pals[k], states[(round + k + pushed) % 5]);
        // The final change for each pal decides where it ends up; the expected rows below show Ann
        // and Carl under Offline, Bob and Dora in Friends, and Monitor in Work.
        const std::pair<PalUserPtr, int> last[] = {
            {ann, 'b'}, {bob, 'e'}, {carl, 'b'}, {dora, 'f'}, {monitor, 'i'}};
        for (const auto &[pal, state] : last)
            change(pal, state);
        // The pushed pass only reaches the outline once the event loop runs the deferred update.
        if (pushed) QApplication::processEvents();
        EXPECT_EQ(failures, QStringList{});

        EXPECT_EQ(rows(),
                  (QStringList{"Friends (2)", "Work (1)", "Monitor Do Not Disturb", "Network Pals (1)",
                               "Lan On the Local Network", "Offline (2)", "Ann Offline", "Carl Offline"}));
        // Row 7 is the last of the eight expected rows, Carl under Offline, so the selection
        // followed Carl across every move.
        EXPECT_EQ(outline->selectedRows(), QList<int>{7});
        EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), carl);
        outline->expand(controller->palsDataSource()->indexForItem(friends));
        // With Friends expanded again, its two online pals are rows 1 and 2, under the group row.
        EXPECT_EQ(rows().mid(1, 2), (QStringList{"Bob Online", "Dora Away"}));
    }
    // The earlier handler is put back so later tests log as before.
    qInstallMessageHandler(previous);
}

TEST_F(MainWindowTest, RenameInPlaceKeepsThePalSelectedOnItsNewRow) {
    select(bob);
    controller->performAction(QStringLiteral("renamePalOrGroup:"), nullptr);
    // The rename opens a line editor that takes the keyboard focus, so the focus widget is the
    // edit field.
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Abe"));
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(bob->name(), QStringLiteral("Abe"));
    // Abe sorts before Dora, so Bob's new name moves him to the first row under Friends, row 1.
    EXPECT_EQ(outline->selectedRows(), QList<int>{1}); // first under Friends now
    EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), bob);
    // After the edit ends the keyboard is back in the outline.
    EXPECT_TRUE(controller->isPalsOutlineFocused());
}

// The outline holds its reload back while a name is edited, so a presence update can move another pal
// into the edited row, or empty it; the new name still goes to the pal the edit started on.
TEST_F(MainWindowTest, RenameInPlaceStaysWithItsPalWhenTheGroupReorders) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Wraps an update in the will-change and did-change notifications the outline listens to.
    const auto change = [&](const std::function<void()> &update) {
        center.post(QLatin1String(kWillChangePalsNotification));
        update();
        center.post(QLatin1String(kDidChangePalsNotification));
    };
    PalUserPtr amy;
    // Amy is added under Friends offline, so turning her online later puts her above Bob.
    change([&] { amy = addPal(105, friends, "Amy", 'b'); }); // offline for now
    const struct {
        const char *name;
        PalUserPtr pal;
        int state;
    } cases[] = {
        {"a pal comes online above it: Ann moves into the row", amy, 'a'},
        {"the pal above goes offline: the row empties", ann, 'b'},
        {"the edited pal goes offline: it moves to Offline", bob, 'b'},
    };
    int requests = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Saved so the end of each case can put the pal back, and the cases start from the same
        // rows.
        const int before = c.pal->onlineState();
        select(bob);
        controller->performAction(QStringLiteral("renamePalOrGroup:"), nullptr);
        auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("Abe"));
        // The presence change arrives with the name half typed.
        change([&] { session->updatePalState(c.pal, c.state, false); });
        // The edit must still be open after the change, or the Return below would not end it.
        ASSERT_TRUE(outline->isEditing());
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();

        EXPECT_EQ(bob->name(), QStringLiteral("Abe"));
        EXPECT_EQ(ann->name(), QStringLiteral("Ann"));
        EXPECT_EQ(amy->name(), QStringLiteral("Amy"));
        // One more updatePal request per case; the counter keeps the total across cases.
        ASSERT_TRUE(waitForRequestsTo("updatePal", ++requests));
        const auto sent = requestsTo("updatePal");
        ASSERT_EQ(sent.size(), requests);
        // 102 is Bob's ID, so the new name went to the pal the edit started on, whoever now sits
        // in the row.
        EXPECT_EQ(sent.last().value("lngPalUserID"), "102");
        EXPECT_EQ(sent.last().value("strPalDisplayName"), "Abe");
        EXPECT_EQ(PalsDataSource::palOf(controller->selectedItem()), bob);

        // Bob's name and the changed pal's state go back before the next case.
        change([&] {
            session->renamePal(bob, QStringLiteral("Bob"));
            session->updatePalState(c.pal, before, false);
        });
    }
}

// Each Online State item sets its own state, also when the main window answers the action.
TEST_F(MainWindowTest, OnlineStateItemsSetTheStatePicked) {
    // The clients a change of state goes to.
    fakes::Log log;
    // These are made on the stack and share one log, standing in for the clients a state change
    // reaches during the test.
    fakes::Presence presenceClient{log};
    fakes::Chat chatClient{log};
    fakes::Lan lanClient{log};
    fakes::Directory directoryClient{log};
    // The application delegate is made here so its Online State items exist for the loop below.
    AppController app;
    // With the main window active the router resolves changeOnlineState: to the window's
    // controller, as the assert checks.
    QApplication::setActiveWindow(controller->window());
    ASSERT_EQ(ActionRouter::sharedRouter().responderForAction(QStringLiteral("changeOnlineState:")),
              static_cast<ActionResponder *>(controller));
    // Both the menu's and the dock's lists are checked, each with four items in which item i sets
    // state i.
    for (const QList<QAction *> *items : {&app.onlineStateItems(), &app.dockOnlineStateItems()}) {
        ASSERT_EQ(items->size(), 4);
        // States go 1, 2, 3, then 0, so every trigger changes the state from the one before.
        for (const int state : {1, 2, 3, 0}) {
            SCOPED_TRACE(state);
            (*items)[state]->trigger();
            EXPECT_EQ(session->onlineState(), state);
            EXPECT_EQ(controller->statePopUpButton()->currentIndex(), state);
        }
    }
    // The window's own pop-up sets the state it shows.
    controller->statePopUpButton()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a member's pick
    // would.
    emit controller->statePopUpButton()->activated(2);
    EXPECT_EQ(session->onlineState(), 2);
}

TEST_F(MainWindowTest, TabFlagsFollowTheirRules) {
    QTabWidget *tabs = controller->panelsTabView();
    // Tab 1 is not the selected tab, so its flag shows as an icon.
    controller->setFlaggedPanel(1, true, true);
    EXPECT_FALSE(tabs->tabIcon(1).isNull());
    controller->setFlaggedPanel(0, true, true); // the selected tab, only if hidden
    EXPECT_TRUE(tabs->tabIcon(0).isNull());
    controller->setFlaggedPanel(-1, true, false);
    controller->setFlaggedPanel(1, false, false);
    // Clearing the flag removes the icon again.
    EXPECT_TRUE(tabs->tabIcon(1).isNull());
}

TEST_F(MainWindowTest, HidingAndShowingTheSelfViewTwiceRestoresTheSizes) {
    const QWidget *video = controller->videoContainer();
    const QWidget *pals = controller->palsContainerView();
    QPushButton *toggle = controller->showHideVideoButton();
    ASSERT_TRUE(video && pals && toggle);
    // The sizes before any toggle; two full hide and show rounds must end on exactly these.
    const int videoHeight = video->height();
    const int palsHeight = pals->height();
    for (int round = 0; round < 2; ++round) {
        toggle->click();
        QApplication::processEvents();
        // Hiding the self view takes 120 pixels from the video container and gives them to the
        // pals container, and saves the hidden state under the member's key.
        EXPECT_EQ(video->height(), videoHeight - 120);
        EXPECT_EQ(pals->height(), palsHeight + 120);
        EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("selfViewHidden tester")));
        toggle->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(video->height(), videoHeight);
    EXPECT_EQ(pals->height(), palsHeight);
}

TEST_F(MainWindowTest, TheCloseButtonAsksAndNoKeepsTheWindow) {
    VideoChatWindow *window = controller->window();
    ASSERT_NE(window, nullptr);
    // close() returns false because the window asks first with a sheet instead of closing.
    EXPECT_FALSE(window->close());
    auto *sheet = window->findChild<QMessageBox *>(QStringLiteral("logoutSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), QStringLiteral("Are you sure you want to log out of Orvo VideoChat?"));
    // Answering No keeps the window shown and the session Running.
    sheet->button(QMessageBox::No)->click();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(session->loginState(), LoginSession::Running);

    // closeWindow closes without the sheet.
    window->closeWindow(); // the session's end does not ask
    EXPECT_FALSE(window->isVisible());
}

namespace {

// A main window over a camera of the test's making, which another program holds at first.
class MainWindowCameraTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The capture setting and the device opener are set before MainWindowTest::SetUp, so they
        // are in place when the window is made and shown.
        UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("videoCaptureEnabled"));
        VideoDigitizer::setDeviceOpener([this]() -> std::unique_ptr<CaptureDevice> {
            // An unplugged camera gives the digitizer no device at all.
            if (!plugged) return nullptr;
            auto made = std::make_unique<FakeCamera>(QSize(320, 240));
            made->setPicture(pictureOf({320, 240}, Qt::blue));
            // Enough frames that the fake camera never runs out during the test.
            made->framesToGive = 1 << 20;
            // Each device made takes the start result of that moment, so changing startResult
            // later only affects the next device the digitizer opens.
            made->startResult = startResult;
            // Points at the latest device made; the digitizer owns it.
            camera = made.get();
            return made;
        });
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // The digitizer is disposed only after the window has gone.
        VideoDigitizer::dispose();
    }
    // Light pixels of the self view, where a message's white text shows over a dark picture.
    int lightPixels() const {
        // Counts pixels lighter than 150; pure blue has a lightness of (255 + 0) / 2, about 127,
        // so a clean camera picture counts zero.
        const QImage picture = controller->videoFrame()->renderedImage();
        int light = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).lightness() > 150) ++light;
        return light;
    }
    bool showsTheCamera() const {
        const QImage picture = controller->videoFrame()->renderedImage();
        if (picture.isNull()) return false;
        // Scaled into the view by libswscale, whose colour conversion may round a channel by a step.
        const QColor shown = picture.pixelColor(4, 4);
        // Blue above 240 with red and green under 16 allows for the rounding step noted above.
        return shown.blue() > 240 && shown.red() < 16 && shown.green() < 16;
    }

    bool plugged = true;
    // At first the camera is held elsewhere: starting it fails with EBUSY.
    int startResult = -EBUSY;
    FakeCamera *camera = nullptr;
};

} // namespace

// The self view says that the camera will not start, shows it once it does, and shows no video once it
// is unplugged.
TEST_F(MainWindowCameraTest, TheSelfViewSaysWhatBecameOfTheCamera) {
    VideoDigitizer *digitizer = VideoDigitizer::sharedDigitizer();
    ASSERT_TRUE(digitizer);
    ASSERT_TRUE(controller->videoFrame());
    // The light pixels of the no-camera picture, before any message is drawn over it.
    const int withoutMessage = lightPixels(); // the no-camera picture alone
    // The configuration itself succeeds even though the camera cannot start yet.
    EXPECT_EQ(digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lightPixels() > withoutMessage + 10; }, kEventWaitMs))
        << "a busy camera goes unmentioned";
    EXPECT_FALSE(showsTheCamera());

    startResult = 0; // the other program lets go; the digitizer tries again within a few seconds
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsTheCamera() && lightPixels() == 0; },
                                int(VideoDigitizer::kRetryMs) + 5000));

    plugged = false;
    // With no new device on offer and the current one reporting ENODEV, the digitizer cannot get
    // the camera back.
    camera->idleResult = -ENODEV;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showsTheCamera() && lightPixels() > withoutMessage + 10; },
                                kEventWaitMs))
        << "an unplugged camera still shows";
    // The digitizer reports the camera as missing, not busy.
    EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::Missing);
}

TEST_F(MainWindowTest, Screenshot) {
    QString dir = qEnvironmentVariable("ORVO_SCREENSHOT_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(ORVO_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    // A refused user, a hidden pal, a flagged Quick Messages tab and a selected pal make the shot
    // show those markings.
    session->refusedUsers()->append({{QStringLiteral("userID"), 103}});
    bob->setHideFromPal(true);
    controller->setFlaggedPanel(1, true, false);
    select(ann);
    // A fixed size makes the shot the same from run to run.
    controller->window()->resize(860, 600);
    QTest::qWait(50);
    const QString path = dir + QStringLiteral("/MainWindow.png");
    ASSERT_TRUE(controller->window()->grab().save(path));
    EXPECT_TRUE(QFile::exists(path));
}

// ---------------------------------------------------------------------------------------------
// Detached panes

namespace {

// The tab index of each pane, or -1 while that pane is in its own window.
struct Indices {
    int community, quickMessages, videoChat;
    bool operator==(const Indices &) const = default;
};

// Lets gtest print an Indices value when a comparison fails.
std::ostream &operator<<(std::ostream &out, const Indices &i) {
    return out << "(" << i.community << ", " << i.quickMessages << ", " << i.videoChat << ")";
}

Indices indicesOf(const MainWindowController &c) {
    return {c.communityTabIndex(), c.quickMessagesTabIndex(), c.videoChatTabIndex()};
}

// Fills the member's name, tester, into the key's format and reads that boolean default.
bool keyOf(const char *format) {
    return UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(format).arg("tester"));
}

} // namespace

TEST_F(MainWindowTest, DetachingAndAttachingKeepsTheTabIndicesInOrder) {
    using Step = std::function<void()>;
    auto *c = controller;
    const Step detachQM = [c] { c->detatchQuickMessages(); };
    const Step detachVC = [c] { c->detatchVideoChat(); };
    const Step attachQM = [c] { c->attachQuickMessages(true); };
    const Step attachVC = [c] { c->attachVideoChat(true); };
    const struct {
        const char *what;
        std::vector<std::pair<Step, Indices>> steps;
    } sequences[] = {
        {"Quick Messages, then Video Chat, attached back in reverse",
         {{detachQM, {0, -1, 1}}, {detachVC, {0, -1, -1}}, {attachVC, {0, -1, 1}}, {attachQM, {0, 1, 2}}}},
        {"Video Chat, then Quick Messages, attached back in the same order",
         {{detachVC, {0, 1, -1}}, {detachQM, {0, -1, -1}}, {attachQM, {0, 1, -1}}, {attachVC, {0, 1, 2}}}},
        {"repeats change nothing",
         {{attachQM, {0, 1, 2}},
          {detachQM, {0, -1, 1}},
          {detachQM, {0, -1, 1}},
          {attachQM, {0, 1, 2}},
          {attachQM, {0, 1, 2}}}},
    };
    QTabWidget *tabs = controller->panelsTabView();
    for (const auto &sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        for (const auto &[step, expected] : sequence.steps) {
            step();
            EXPECT_EQ(indicesOf(*controller), expected);
            // Each attached pane's page is where its index says, and only they are in the main window.
            EXPECT_EQ(tabs->count(), 1 + (expected.quickMessages >= 0) + (expected.videoChat >= 0));
            if (expected.quickMessages >= 0) {
                EXPECT_EQ(tabs->tabText(expected.quickMessages), QStringLiteral("Quick Messages"));
            }
            if (expected.videoChat >= 0) {
                EXPECT_EQ(tabs->tabText(expected.videoChat), QStringLiteral("Video Chat"));
            }
            // A pane's own window shows exactly while the pane is detached.
            EXPECT_EQ(controller->quickMessagesWindow()->isVisible(), expected.quickMessages < 0);
            EXPECT_EQ(controller->videoChatWindow()->isVisible(), expected.videoChat < 0);
        }
    }
}

TEST_F(MainWindowTest, ClosingAPaneWindowForgetsItsKeyLoggingOutKeepsIt) {
    controller->detatchQuickMessages();
    controller->detatchVideoChat();
    EXPECT_TRUE(keyOf("QuickMessagesWindowIsVisible_%1"));
    EXPECT_TRUE(keyOf("VideoChatWindowIsVisible_%1"));
    // A detached pane cannot be detached again, so its item is disabled.
    EXPECT_FALSE(enabled("detatchQuickMessages:"));
    // The pane's view moved into its own window.
    EXPECT_EQ(quickMessages.label->window(), controller->quickMessagesWindow());

    // The member closes the Quick Messages window: the pane is back and stays in the next session.
    controller->quickMessagesWindow()->close();
    EXPECT_FALSE(controller->quickMessagesWindow()->isVisible());
    EXPECT_EQ(indicesOf(*controller), (Indices{0, 1, -1}));
    EXPECT_EQ(quickMessages.label->window(), controller->window());
    EXPECT_FALSE(keyOf("QuickMessagesWindowIsVisible_%1"));
    EXPECT_TRUE(enabled("detatchQuickMessages:"));

    // Logging out brings Video Chat home too but keeps its key: the next session detaches it again.
    controller->window()->closeWindow();
    // Logging out brings every pane back into the main window and hides their windows.
    EXPECT_EQ(indicesOf(*controller), (Indices{0, 1, 2}));
    EXPECT_FALSE(controller->videoChatWindow()->isVisible());
    EXPECT_TRUE(keyOf("VideoChatWindowIsVisible_%1"));
    controller->showWindow();
    // The next showWindow reads the kept key and detaches Video Chat again.
    EXPECT_EQ(indicesOf(*controller), (Indices{0, 1, -1}));
    EXPECT_TRUE(controller->videoChatWindow()->isVisible());
    EXPECT_EQ(controller->videoChatWindow()->frameAutosaveName(), QStringLiteral("VideoChatWindow_tester"));
    // The test ends with Video Chat attached again.
    controller->attachVideoChat(true);
}

TEST_F(MainWindowTest, ADetachedPanesWindowSendsItsActionsToThePane) {
    controller->detatchQuickMessages();
    QWidget *window = controller->quickMessagesWindow();
    ActionRouter &router = ActionRouter::sharedRouter();
    // The detached window has a responder for the pane's own actions.
    ASSERT_NE(router.responderForAction(QStringLiteral("reply:"), window), nullptr);
    router.sendAction(QStringLiteral("reply:"), nullptr, window);
    EXPECT_EQ(quickMessages.performed, QStringList{QStringLiteral("reply:")});
    // An action the pane does not take is disabled there; one the window does not forward passes on.
    QAction play;
    play.setObjectName(QStringLiteral("play:"));
    // The pane does not take play:, so the detached window disables it.
    EXPECT_FALSE(router.validate(&play, window));
    // clear: is not forwarded by the window's delegate, so the router finds some other responder.
    EXPECT_NE(router.responderForAction(QStringLiteral("clear:"), window),
              ActionRouter::windowDelegate(window));
    controller->attachQuickMessages(true);
    // Attaching the pane removes the window's delegate.
    EXPECT_EQ(ActionRouter::windowDelegate(window), nullptr);
}

TEST_F(MainWindowTest, TheSelfViewMovesIntoItsWindowAndBack) {
    QWidget *videoContainer = controller->videoContainer();
    const int palsHeight = controller->palsContainerView()->height();
    controller->detatchSelfView();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->isSelfViewDetached());
    // Detaching the self view gives its room to the pals, so the pals size change is not zero and
    // the pals grow.
    EXPECT_NE(controller->palsSizeChange(), 0);
    EXPECT_FALSE(videoContainer->isVisible());
    EXPECT_GT(controller->palsContainerView()->height(), palsHeight);
    // The main window's frame stops rendering while the self view's own window shows it.
    EXPECT_FALSE(controller->videoFrame()->isRendering());
    EXPECT_TRUE(keyOf("SelfViewWindowIsVisible_%1"));
    EXPECT_FALSE(enabled("detatchSelfView:"));
    QPointer<SelfViewWindowController> selfView = controller->selfViewWindowController();
    ASSERT_NE(selfView, nullptr);
    QPointer<QWidget> window = selfView->window();
    EXPECT_TRUE(window->isVisible());
    // The self-view window is titled with the member's name.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("tester"));

    // The member closes it: the self view is back, and its controller goes once the close is over.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(controller->isSelfViewDetached());
    EXPECT_EQ(controller->palsSizeChange(), 0);
    EXPECT_TRUE(controller->videoFrame()->isRendering());
    EXPECT_FALSE(keyOf("SelfViewWindowIsVisible_%1"));
    EXPECT_TRUE(enabled("detatchSelfView:"));
    // The controller and its window are deleted later, so the QPointers are watched until both are
    // null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return selfView.isNull() && window.isNull(); }, kEventWaitMs));
    QCoreApplication::processEvents();
    EXPECT_TRUE(videoContainer->isVisible());
    // Once the container is back, the pals return to their size before the detach.
    EXPECT_EQ(controller->palsContainerView()->height(), palsHeight);
}

// Where no window manager keeps the shape, the self-view window takes it after the resize.
TEST(SelfViewWindow, KeepsTheCameraPicturesShapeWhenResized) {
    // The third argument is a callback; constructing with a null one throws, as the end of the
    // test checks.
    SelfViewWindowController selfView({nullptr, QStringLiteral("tester"), [] {}});
    selfView.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(selfView.window()));
    QWidget *window = selfView.window();
    // The frame first settles to 4:3, height times 4 equal to width times 3.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return selfView.videoFrame()->height() * 4 == selfView.videoFrame()->width() * 3; },
        kEventWaitMs));
    const QSize before = window->size();
    window->resize(before.width() + 40, before.height());
    // Widening by 40 at 4:3 means growing 40 * 3 / 4 = 30 pixels in height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == before + QSize(40, 30); }, kEventWaitMs))
        << window->width() << "x" << window->height();
    EXPECT_THROW(SelfViewWindowController({nullptr, QStringLiteral("tester"), nullptr}),
                 std::invalid_argument);
}

TEST_F(MainWindowTest, SetupPalsOpensTheSessionsWindow) {
    EXPECT_TRUE(enabled("setupPals:"));
    controller->performAction(QStringLiteral("setupPals:"), nullptr);
    SetupPalsWindowController *setupPals = controller->setupPalsWindowController();
    ASSERT_NE(setupPals, nullptr);
    EXPECT_TRUE(setupPals->window()->isVisible());
    // Disposing the window leaves the controller without one.
    controller->disposeSetupPalsWindow();
    EXPECT_FALSE(controller->hasSetupPalsWindow());
}

namespace {

// The call's chat view as the video-chat windows make it, recording the transcript commands it gets.
class RecordingChatViews : public InCallChatViews, public ActionResponder {
public:
    // The view is a line edit named chatEntryView, and this recorder takes the transcript commands
    // of that view.
    ChatView makeChatView(QWidget *parent) override {
        auto *view = new QLineEdit(parent);
        view->setObjectName(QStringLiteral("chatEntryView"));
        return {.view = view, .transcriptCommands = this};
    }
    bool respondsToAction(const QString &action) const override {
        // Only Save, Print and Clear are transcript commands; anything else passes on.
        return action == "saveDocumentAs:" || action == "customPrint:" || action == "clear:";
    }
    void performAction(const QString &action, QObject *) override { performed << action; }
    QStringList performed;
};

// The main window of a program in a call: the call's session and chat are there before the window.
class MainWindowInACallTest : public PalsFixture {
protected:
    void SetUp() override {
        PalsFixture::SetUp();
        // The chat is made over the fixture's call, before the controller and its panes.
        chat = std::make_unique<InCallChatController>(&call);
        // Only the in-call chat views are given, so the Video Chat pane gets its chat view from
        // the recorder.
        controller = MainWindowController::instanceWithPanes({.inCallChat = &chatViews});
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    }
    void TearDown() override {
        // The window goes before the chat, in reverse order of making.
        MainWindowController::dispose();
        chat.reset();
        PalsFixture::TearDown();
    }
    // Validation through the router, so the answer comes from whatever the given window's chain
    // reaches.
    bool enabled(const char *action, QWidget *window) {
        QAction item;
        item.setObjectName(QString::fromLatin1(action));
        return ActionRouter::sharedRouter().validate(&item, window);
    }

    // The call lives for the whole test, so the chat made over its address stays valid until
    // TearDown resets it.
    VideoChatController call;
    std::unique_ptr<InCallChatController> chat;
    RecordingChatViews chatViews;
    MainWindowController *controller = nullptr;
};

} // namespace

// Save, Print and Clear Transcript of the menus go to the call's transcript while the Video Chat pane shows,
// in the main window or in the pane's own window.
TEST_F(MainWindowInACallTest, TheTranscriptCommandsReachTheCallsTranscriptWhereThePaneShows) {
    QTabWidget *tabs = controller->panelsTabView();
    QWidget *window = controller->window();
    tabs->setCurrentIndex(controller->communityTabIndex());
    // With Community showing, clear: does not reach the call's transcript.
    ActionRouter::sharedRouter().sendAction(QStringLiteral("clear:"), nullptr, window);
    EXPECT_TRUE(chatViews.performed.isEmpty()) << "another tab's";
    tabs->setCurrentIndex(controller->videoChatTabIndex());
    for (const char *action : {"saveDocumentAs:", "customPrint:", "clear:"}) {
        SCOPED_TRACE(action);
        // Each command is enabled, then sent, while the Video Chat tab shows.
        EXPECT_TRUE(enabled(action, window));
        ActionRouter::sharedRouter().sendAction(QLatin1String(action), nullptr, window);
    }
    EXPECT_EQ(chatViews.performed, (QStringList{"saveDocumentAs:", "customPrint:", "clear:"}));

    controller->detatchVideoChat();
    QWidget *paneWindow = controller->videoChatWindow();
    // Detached, the pane's own window sends the transcript commands the same way.
    EXPECT_TRUE(enabled("saveDocumentAs:", paneWindow));
    ActionRouter::sharedRouter().sendAction(QStringLiteral("saveDocumentAs:"), nullptr, paneWindow);
    EXPECT_EQ(chatViews.performed.last(), "saveDocumentAs:");
    // The pane goes back before TearDown disposes the controller.
    controller->attachVideoChat(true);
}

// A line of the call's chat flags the Video Chat tab while another tab shows; selecting the tab clears it.
TEST_F(MainWindowInACallTest, ACallsChatLineFlagsTheVideoChatTabWhileAnotherShows) {
    QTabWidget *tabs = controller->panelsTabView();
    const int videoChat = controller->videoChatTabIndex();
    tabs->setCurrentIndex(videoChat);
    chat->processChatMessage(QStringLiteral("seen at once"), QStringLiteral("Bob"), false, nullptr);
    // A line seen on the showing tab raises no flag.
    EXPECT_TRUE(tabs->tabIcon(videoChat).isNull());
    tabs->setCurrentIndex(controller->communityTabIndex());
    chat->processChatMessage(QStringLiteral("while away"), QStringLiteral("Bob"), false, nullptr);
    // Seen from another tab, the line flags the Video Chat tab with an icon.
    EXPECT_FALSE(tabs->tabIcon(videoChat).isNull());
    tabs->setCurrentIndex(videoChat);
    EXPECT_TRUE(tabs->tabIcon(videoChat).isNull());
}
