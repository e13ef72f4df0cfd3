// The road from a member's choice to a command, walked with the window system's own pointer and keyboard
// (XTEST input on a display with a window manager), on a freshly started program whose main window is the
// active one: what a click or a key picks is what the toolbars and menus then act on, a click on any other
// control leaves it so, and the keyboard alone gets past every list and table.
#include "support/DriverChecks.h"
#include "support/FreePortPair.h"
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
// The member buttons of the Video Chat and Community toolbars (the shown tab's).
const char *const kMemberButtons[] = {"sendMessageButton", "viewProfileButton", "inviteVideoChatButton"};

QString messageWindow(const E2EMember &member) {
    return QStringLiteral("Quick Message - %1").arg(member.displayName);
}
QString profileWindow(const E2EMember &member) {
    return QStringLiteral("Profile - %1").arg(member.displayName);
}

// The Community tab's three views of the directory, with the segment that shows each.
struct MemberView {
    const char *segment;
    const char *view;
};
const MemberView kMemberViews[] = {{"listStyleButton", "directoryTableView"},
                                   {"detailedStyleButton", "detailedDirectoryTableView"},
                                   {"galleryStyleButton", "galleryViewBrowser"}};

// Alice on the display with the window manager, Brian (who takes calls without being asked) beside her
// on the service; both are each other's pals and online.
class PointerAndKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.start()) << display.diagnostics().toStdString();
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start()) << standIn->diagnostics().toStdString();
        // One voice port for both: the inviter hands it to the invited, and either side listens on it.
        const quint16 voicePort = freePortPair();
        ASSERT_NE(voicePort, 0);

        ProgramDriver::Options brianOptions = optionsFor(kBrian, voicePort);
        brianOptions.defaults.insert(QStringLiteral("autoAcceptCalls brian"), true);
        brianSession = std::make_unique<MemberSession>(kBrian, brianOptions);
        ASSERT_TRUE(brianSession->start());
        ASSERT_TRUE(
            brianSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory"));

        ASSERT_TRUE(MemberSession::savePassword(kAlice));
        ProgramDriver::Options options = optionsFor(kAlice, voicePort);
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

    ProgramDriver::Options optionsFor(const E2EMember &member, quint16 voicePort) const {
        ProgramDriver::Options options = MemberSession::optionsFor(member, *standIn);
        options.voicePort = voicePort;
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_HOST"), QStringLiteral("127.0.0.1"));
        options.environment.insert(QStringLiteral("ORVO_CONFERENCE_PORT"),
                                   QString::number(standIn->conferencePort()));
        return options;
    }

    bool hasRow(const QString &view, const QString &text) {
        for (const QJsonValue &row : alice->rows(kMain, view))
            if (row.toObject().value("text") == text) return true;
        return false;
    }
    // The first group row of the pals outline.
    QString groupRow() {
        for (const QJsonValue &row : alice->rows(kMain, kPalsOutline))
            if (row.toObject().value("depth").toInt() == 0) return row.toObject().value("text").toString();
        return {};
    }
    bool enabled(const QString &widget) { return alice->read(kMain, widget).value("enabled").toBool(); }
    // The member buttons of the shown toolbar turn on (the wait lets the program handle the click).
    testing::AssertionResult memberButtonsOn() {
        for (const char *button : kMemberButtons)
            if (!alice->waitFor([&] { return enabled(QLatin1String(button)); }, 5000))
                return testing::AssertionFailure() << button << " is off";
        return testing::AssertionSuccess();
    }
    QJsonObject focus() { return alice->send({{"cmd", "focus"}, {"window", kMain}}); }
    QString firstResponder() { return focus().value("firstResponder").toString(); }
    int tab() {
        return alice->read(kMain, QStringLiteral("panelsTabView"), QStringLiteral("currentIndex"))
            .value("value")
            .toInt();
    }
    testing::AssertionResult showTab(const QString &title, int index) {
        if (auto clicked = input->clickTab(kMain, title); !clicked) return clicked;
        if (alice->waitFor([&] { return tab() == index; })) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the " << title.toStdString() << " tab did not show";
    }
    // Shows the Community view of that segment, with Brian in it.
    testing::AssertionResult showMemberView(const MemberView &view) {
        if (auto clicked = input->click(kMain, QLatin1String(view.segment)); !clicked) return clicked;
        if (alice->waitFor([&] { return hasRow(QLatin1String(view.view), kBrian.displayName); }, 20000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << view.view << " shows no Brian";
    }
    // A window with that title opens; then every window but the main one closes, as the member's Close
    // Window does, and the main window is the active one again.
    testing::AssertionResult opensThenClose(const QString &title) {
        if (!alice->waitFor([&] { return alice->hasWindow(title); }))
            return testing::AssertionFailure() << "no window " << title.toStdString();
        return closeOthers();
    }
    testing::AssertionResult closeOthers() {
        for (const QJsonValue &value : alice->windows()) {
            const QString title = value.toObject().value("title").toString();
            if (title != kMain) alice->trigger(QStringLiteral("performClose:"), title);
        }
        if (!alice->waitFor([&] { return alice->windows().size() == 1; }))
            return testing::AssertionFailure() << "windows stay open";
        return input->activate(kMain);
    }
    // The participants of Alice's current call, by name.
    QStringList callMembers() {
        QStringList names;
        for (const QJsonValue &p :
             alice->send({{"cmd", "call"}}).value(QLatin1String("participants")).toArray())
            names << p.toObject().value(QLatin1String("name")).toString();
        return names;
    }

    WindowManagerDisplay display{QSize(1024, 768)};
    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> brianSession;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *alice = nullptr;
    std::unique_ptr<RealInput> input;
};

} // namespace

// The click picks the pal and the toolbar is checked after it, not only when the keyboard moved at the
// press; each member button then acts on the pal.
TEST_F(PointerAndKeys, AFirstClickOnAPalTurnsOnEachToolbarsMemberButtons) {
    const struct {
        const char *tab;
        int index;
    } tabs[] = {{"Video Chat", 2}, {"Community", 0}};
    for (const auto &t : tabs) {
        SCOPED_TRACE(t.tab);
        ASSERT_TRUE(showTab(QLatin1String(t.tab), t.index));
        ASSERT_TRUE(input->clickRow(kMain, kPalsOutline, groupRow())); // nobody picked
        ASSERT_TRUE(input->clickRow(kMain, kPalsOutline, kBrian.displayName));
        ASSERT_TRUE(memberButtonsOn()) << "after a click on Brian";
        ASSERT_TRUE(input->click(kMain, QStringLiteral("sendMessageButton")));
        EXPECT_TRUE(opensThenClose(messageWindow(kBrian)));
        ASSERT_TRUE(memberButtonsOn());
        ASSERT_TRUE(input->click(kMain, QStringLiteral("viewProfileButton")));
        EXPECT_TRUE(opensThenClose(profileWindow(kBrian)));
        ASSERT_TRUE(memberButtonsOn());
    }
    ASSERT_TRUE(input->click(kMain, QStringLiteral("inviteVideoChatButton")));
    EXPECT_TRUE(alice->waitFor([&] { return callMembers() == QStringList{kBrian.displayName}; }, 20000))
        << callMembers().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(alice->quit());
}

// A click on any other control of the pane (a button, the segment already on, a pop-up) leaves the
// member picked as what the toolbar acts on.
TEST_F(PointerAndKeys, AMemberPickedStaysTheTargetThroughEveryOtherControlOfThePane) {
    ASSERT_TRUE(showMemberView(kMemberViews[0]));
    ASSERT_TRUE(input->clickRow(kMain, QStringLiteral("directoryTableView"), kBrian.displayName));
    ASSERT_TRUE(memberButtonsOn());
    const struct {
        const char *control;
        QString opens; // the window the click opens, "popup" for a pop-up's list
    } controls[] = {
        {"miniProfileFullProfileButton", profileWindow(kBrian)},
        {"miniProfileMessageButton", messageWindow(kBrian)},
        {"listStyleButton", {}},
        {"serversPopUpButton", QStringLiteral("popup")},
        {"statePopUpButton", QStringLiteral("popup")},
        {"pausePlayButton", {}},
        {"pausePlayButton", {}},
        {"editInterestsButton", QStringLiteral("window")},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(input->click(kMain, QLatin1String(c.control)));
        if (c.opens == QLatin1String("popup")) {
            EXPECT_TRUE(alice->waitFor([&] { return succeeded(alice->send({{"cmd", "popup"}})); }));
            ASSERT_TRUE(input->escapeFromPopUps());
        } else if (c.opens == QLatin1String("window")) {
            EXPECT_TRUE(alice->waitFor([&] { return alice->windows().size() > 1; }));
            ASSERT_TRUE(closeOthers());
        } else if (!c.opens.isEmpty()) {
            EXPECT_TRUE(opensThenClose(c.opens));
        }
        EXPECT_TRUE(memberButtonsOn());
        EXPECT_EQ(firstResponder().toStdString(), "directoryTableView");
    }
    ASSERT_TRUE(input->click(kMain, QStringLiteral("sendMessageButton")));
    EXPECT_TRUE(opensThenClose(messageWindow(kBrian)));

    // In the Video Chat tab the pane's Zoom leaves the pal picked in the outline.
    ASSERT_TRUE(showTab(QStringLiteral("Video Chat"), 2));
    ASSERT_TRUE(input->clickRow(kMain, kPalsOutline, kBrian.displayName));
    ASSERT_TRUE(memberButtonsOn());
    ASSERT_TRUE(input->click(kMain, QStringLiteral("zoomButton")));
    EXPECT_TRUE(memberButtonsOn());
    ASSERT_TRUE(input->click(kMain, QStringLiteral("viewProfileButton")));
    EXPECT_TRUE(opensThenClose(profileWindow(kBrian)));
    EXPECT_TRUE(alice->quit());
}

// In a call the member types in the chat entry, clicks Zoom and types on: all the text goes into the
// entry, and the space typed does not press Zoom again.
TEST_F(PointerAndKeys, TypingInTheCallsChatStaysInItsEntryAroundAClickOnZoom) {
    // Alice picks Brian and invites him from the Pals menu.
    ASSERT_TRUE(input->clickRow(kMain, kPalsOutline, kBrian.displayName));
    ASSERT_TRUE(input->chooseFromMenu(kMain, QStringLiteral("Pals"), QStringLiteral("Invite to VideoChat")));
    ASSERT_TRUE(alice->waitFor([&] { return callMembers() == QStringList{kBrian.displayName}; }, 20000))
        << alice->output().toStdString();
    ASSERT_TRUE(alice->waitFor([&] { return tab() == 2; })) << "the call shows in the Video Chat tab";
    const QString entry = QStringLiteral("chatEntryView");
    const bool zoomed =
        alice->read(kMain, QStringLiteral("zoomButton"), QStringLiteral("checked")).value("value").toBool();

    ASSERT_TRUE(input->click(kMain, entry));
    ASSERT_TRUE(input->type(QStringLiteral("Hel")));
    ASSERT_TRUE(alice->waitFor([&] { return alice->read(kMain, entry).value("value") == "Hel"; }));
    ASSERT_TRUE(input->click(kMain, QStringLiteral("zoomButton")));
    ASSERT_TRUE(alice->waitFor([&] {
        return alice->read(kMain, QStringLiteral("zoomButton"), QStringLiteral("checked")).value("value") !=
               zoomed;
    })) << "Zoom took no click";
    ASSERT_TRUE(input->type(QStringLiteral("lo there")));
    EXPECT_TRUE(alice->waitFor([&] { return alice->read(kMain, entry).value("value") == "Hello there"; }))
        << alice->read(kMain, entry).value("value").toString().toStdString();
    EXPECT_EQ(focus().value("widget").toString().toStdString(), entry.toStdString());
    EXPECT_NE(alice->read(kMain, QStringLiteral("zoomButton"), QStringLiteral("checked")).value("value"),
              zoomed)
        << "the space pressed Zoom again";
    EXPECT_TRUE(alice->quit());
}

// Alt+P opens the Pals menu from the keyboard; the member commands in it act on the member picked in the
// Community view, whichever of the three shows.
TEST_F(PointerAndKeys, AltPOpensThePalsMenuForTheMemberPickedInEachCommunityView) {
    for (const MemberView &v : kMemberViews) {
        SCOPED_TRACE(v.view);
        ASSERT_TRUE(showMemberView(v));
        ASSERT_TRUE(input->clickRow(kMain, QLatin1String(v.view), kBrian.displayName));
        ASSERT_TRUE(memberButtonsOn());
        ASSERT_TRUE(input->key(QStringLiteral("alt+p")));
        const QJsonObject menu = input->openMenu();
        ASSERT_EQ(menu.value("title").toString(), QStringLiteral("Pals")) << "no Pals menu opened";
        for (const char *item : {"Send Quick Message", "View Profile", "Invite to VideoChat", "Refuse"})
            EXPECT_EQ(input->menuItemEnabled(QLatin1String(item)), std::optional<bool>(true)) << item;
        ASSERT_TRUE(input->escapeFromPopUps());
    }
    EXPECT_TRUE(alice->quit());
}

// Each list and table of the main window lets Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab move on to
// another control, so a member with the keyboard alone gets past it.
TEST_F(PointerAndKeys, TabAndCtrlTabLeaveEveryListAndTableOfTheMainWindow) {
    const struct {
        const char *tab; // the tab that shows the view
        int index;
        const char *segment; // the segment or inner tab that shows it, if any
        const char *view;
    } views[] = {
        {"Community", 0, nullptr, "palsListView"},
        {"Community", 0, "listStyleButton", "directoryTableView"},
        {"Community", 0, "detailedStyleButton", "detailedDirectoryTableView"},
        {"Community", 0, "galleryStyleButton", "galleryViewBrowser"},
        {"Quick Messages", 1, nullptr, "inboxTable"},
        {"Quick Messages", 1, "Outbox", "outboxTable"},
    };
    const QStringList keys = {QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("ctrl+Tab"),
                              QStringLiteral("ctrl+shift+Tab")};
    for (const auto &v : views) {
        SCOPED_TRACE(v.view);
        const QString view = QLatin1String(v.view);
        ASSERT_TRUE(showTab(QLatin1String(v.tab), v.index));
        if (v.segment && QLatin1String(v.segment).endsWith(QLatin1String("Button"))) {
            ASSERT_TRUE(input->click(kMain, QLatin1String(v.segment)));
        } else if (v.segment) {
            ASSERT_TRUE(input->clickTab(kMain, QLatin1String(v.segment)));
        }
        for (int k = 0; k < keys.size(); ++k) {
            const QString &key = keys[k];
            SCOPED_TRACE(key.toStdString());
            // Each click a little aside from the last, so that none makes a double click.
            const QRect where = input->locate({{"window", kMain}, {"widget", view}});
            ASSERT_FALSE(where.isEmpty());
            ASSERT_TRUE(input->clickAt(where.center() + QPoint(12 * k, 0)));
            ASSERT_TRUE(alice->waitFor([&] { return focus().value("widget") == view; }))
                << focus().value("widget").toString().toStdString();
            ASSERT_TRUE(input->key(key));
            EXPECT_TRUE(alice->waitFor([&] { return focus().value("widget") != view; }, 5000))
                << "the keyboard stays in " << v.view;
            EXPECT_EQ(tab(), v.index) << "the key moved on within the tab, it did not switch tabs";
        }
    }
    EXPECT_TRUE(alice->quit());
}
