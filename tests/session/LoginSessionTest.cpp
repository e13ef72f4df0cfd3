/*
 * Tests LoginSession by running each case against the fixture's fresh session, with two fakes: one
 * records pal events as strings and one keeps the caption records it receives. The fixture
 * attaches the event recorder, resets the session and only then names the user "tester". The reset
 * empties the user name, and the per-member default keys such as "Recent Servers tester" are built
 * from it. The helpers create groups and pals through the session's own add calls, so every list
 * they touch is one the session keeps.
 */
#include "session/LoginSession.h"
#include "messages/QMManager.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"
#include "session/CaptionHost.h"
#include "session/PalEventReporter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each event is stored as "kind name", so a test can compare the exact sequence, including none,
// with one QStringList equality.
struct Reporter : PalEventReporter {
    QStringList events;
    void palCameOnline(const QString &name) override { events << QStringLiteral("online ") + name; }
    void palWentOffline(const QString &name) override { events << QStringLiteral("offline ") + name; }
    void palBecameAvailable(const QString &name) override { events << QStringLiteral("available ") + name; }
    void palWentAway(const QString &name) override { events << QStringLiteral("away ") + name; }
    void palIsDND(const QString &name) override { events << QStringLiteral("dnd ") + name; }
};

// The disabled text record carries the caption and enabled=false, and ignores the colours. Each
// non-null text record is kept in order, each null one only bumps `cleared`, and icon captions are
// dropped.
struct Captions : CaptionHost {
    QList<QVariantMap> text;
    int cleared = 0;
    QVariantMap disabledTextCaptionRecord(const QString &caption, const QColor &, const QColor &) override {
        return {{QStringLiteral("text"), caption}, {QStringLiteral("enabled"), false}};
    }
    QVariantMap disabledIconCaptionRecord() override { return {{QStringLiteral("enabled"), false}}; }
    // A null record is what a reset sends to take the caption down, so it is counted rather than
    // stored.
    void setTextCaption(const QVariantMap *record) override {
        if (record)
            text << *record;
        else
            ++cleared;
    }
    void setIconCaption(const QVariantMap *) override {}
};

class LoginSessionTest : public testing::Test {
protected:
    // Reset must come before setUserName, because reset leaves the user name empty. Swapped, every
    // per-member key would end in a bare space instead of " tester".
    void SetUp() override {
        session.setPalEventReporter(&reporter);
        session.reset();
        session.setUserName(QStringLiteral("tester"));
    }
    // Registers the group with the session before returning it, so the session's group list,
    // lookups and limit count include it.
    PalGroupPtr group(qint32 id, const QString &name) {
        auto g = PalGroup::groupWithGroupID(id, name);
        session.addPalGroup(g);
        return g;
    }
    // The default state 'b' leaves a new pal in the Offline group's active list (see the state
    // table below); pass 'e' to have it arrive among its group's active pals.
    PalUserPtr pal(qint32 id, const QString &name, const PalGroupPtr &inGroup, int state = 'b') {
        auto p = PalUser::userWithUserID(id, 0, name);
        p->setOnlineState(state);
        session.addPal(p, inGroup);
        return p;
    }
    // Membership is tested with the list's own contains on the pal pointer. Two pals with the same
    // name are therefore told apart here.
    static bool holds(const PalListPtr &list, const PalUserPtr &p) { return list->contains(p); }

    // A fixture member, so each test starts from a newly built session that is also the shared
    // instance.
    LoginSession session;
    Reporter reporter;
};

TEST_F(LoginSessionTest, RegistersItselfAndLeavesWhenGone) {
    // The most recently built session becomes the shared instance. Destroying it sets the pointer
    // to nullptr rather than back to the fixture's still-living session.
    EXPECT_EQ(LoginSession::sharedInstance(), &session);
    {
        LoginSession second;
        EXPECT_EQ(LoginSession::sharedInstance(), &second);
    }
    EXPECT_EQ(LoginSession::sharedInstance(), nullptr);
}

// Every piece of state is set and the message boxes are opened, so that the single reset can be
// seen clearing all of it except the GMT delta.
TEST_F(LoginSessionTest, ResetEmptiesTheSessionButKeepsTheClock) {
    session.setGMTDelta(3600);
    session.setLoginState(4);
    session.setDisplayName(QStringLiteral("Me"));
    session.setProfile(std::make_shared<QVariantMap>());
    const PalGroupPtr offlineBefore = session.offlineGroup();
    session.openQMDatabases();
    ASSERT_TRUE(session.inbox() && session.outbox());

    session.reset();
    EXPECT_TRUE(session.userName().isEmpty() && !session.userName().isNull());
    // The key is the name, a space, then the user name. With the empty name left by reset,
    // "autoAwayDelay" becomes "autoAwayDelay ".
    EXPECT_EQ(session.userDefaultsKey(userkeys::autoAwayDelay), QStringLiteral("autoAwayDelay "));
    EXPECT_EQ(session.loginState(), 0);
    EXPECT_TRUE(session.displayName().isEmpty());
    EXPECT_TRUE(session.showInDirectory());
    EXPECT_FALSE(session.profile());
    EXPECT_FALSE(session.inbox() || session.outbox());
    EXPECT_EQ(session.gmtDelta(), 3600);
    // Reset builds a new Offline group object (ID 0), so a pointer to the old one is stale
    // afterwards. The Network Pals group gets ID 1.
    EXPECT_NE(session.offlineGroup(), offlineBefore);
    EXPECT_EQ(session.offlineGroup()->groupID(), 0);
    EXPECT_EQ(session.offlineGroup()->name(), QStringLiteral("Offline"));
    EXPECT_EQ(session.rendezvousGroup()->groupID(), 1);
    EXPECT_EQ(session.rendezvousGroup()->name(), QStringLiteral("Network Pals"));
    EXPECT_TRUE(session.offlineGroup()->activePals()->isEmpty());
}

TEST_F(LoginSessionTest, EnteringTheRunningStateRegistersPerUserDefaults) {
    Captions captions;
    session.setCaptionHost(&captions);
    auto &defaults = UserDefaults::standardUserDefaults();
    session.setUserName(QStringLiteral("dora"));
    // Stored before the session registers its defaults, to show that the registration keeps this 5
    // rather than overwriting it.
    defaults.setInteger(5, QStringLiteral("autoAwayDelay dora"));

    session.setLoginState(3);
    // In state 3 nothing is registered yet for this member.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("minimumQMFontSize dora")).isValid());
    // With no stored value the getter reads true, and a stored false is followed. The key is
    // removed again, so the state-4 registration can be seen writing true.
    EXPECT_TRUE(session.dontScramblePals()); // on until the member turns it off
    defaults.setBool(false, QStringLiteral("dontScramblePals dora"));
    EXPECT_FALSE(session.dontScramblePals());
    defaults.removeObject(QStringLiteral("dontScramblePals dora"));

    // Entered twice on purpose; the checks below hold after the repeat, and exactly two caption
    // records have reached the host by then.
    session.setLoginState(4);
    session.setLoginState(4);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoAwayDelay dora")), 5); // stored value wins
    // The registered per-member defaults: minimum font size 9.0, dontScramblePals true, invitation
    // sound "Ring".
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("minimumQMFontSize dora")), 9.0);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("dontScramblePals dora")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("invitationSoundName dora")), QStringLiteral("Ring"));
    ASSERT_EQ(captions.text.size(), 2);
    EXPECT_EQ(captions.text[0].value(QStringLiteral("text")).toString(),
              QStringLiteral("I like Orvo VideoChat!"));

    // Reset takes the text caption down exactly once. The host is detached afterwards because
    // `captions` is a local that dies before the fixture's session does.
    session.reset();
    EXPECT_EQ(captions.cleared, 1);
    session.setCaptionHost(nullptr);
}

TEST_F(LoginSessionTest, SharedRecordsAreSeenByBothHolders) {
    // The session keeps the very map it is given. setLocation writes into it, and an interest
    // added through the test's own pointer is matched ignoring case ("Chess" matches "chess").
    auto profile = std::make_shared<QVariantMap>();
    session.setProfile(profile);
    session.setLocation(QStringLiteral("Oslo"));
    EXPECT_EQ(profile->value(QStringLiteral("location")).toString(), QStringLiteral("Oslo"));
    profile->insert(QStringLiteral("interests"), QVariantList{QStringLiteral("Chess")});
    EXPECT_TRUE(session.isMyInterest(QStringLiteral("chess")));
    EXPECT_FALSE(session.isMyInterest(QStringLiteral("go")));
    session.setLargeImage({{QStringLiteral("largeImage"), QByteArray("jpeg")}});
    EXPECT_EQ(profile->value(QStringLiteral("largeImage")).toByteArray(), QByteArray("jpeg"));

    auto refused = std::make_shared<RecordList>();
    // The refused list is shared as well: an entry appended after setRefusedUsers is consulted,
    // and its userID string "77" matches the integer 77.
    session.setRefusedUsers(refused);
    refused->append({{QStringLiteral("userID"), QStringLiteral("77")}});
    EXPECT_TRUE(session.isUserRefused(77));
    EXPECT_FALSE(session.isUserRefused(78));

    // Installing a new directory list moves the detailed index from 40 back to 0.
    session.setDetailedDirectoryIndex(40);
    session.setDirectoryUsers(std::make_shared<RecordList>());
    EXPECT_EQ(session.detailedDirectoryIndex(), 0);
}

TEST_F(LoginSessionTest, PalStateChangesMoveThePalBetweenActiveLists) {
    const PalGroupPtr friends = group(10, QStringLiteral("Friends"));
    const PalUserPtr bob = pal(5, QStringLiteral("Bob"), friends);
    ASSERT_TRUE(holds(session.offlineGroup()->activePals(), bob)); // a new pal is offline
    ASSERT_FALSE(holds(friends->activePals(), bob));

    // Worked order: 'e' first brings Bob online, 'f' and 'c' both report away, 'h' DND and 'a'
    // available. 'g' reports offline and moves him to the Offline list. 'd' and 'b' keep him there
    // silently, and 200 counts as online again.
    const struct {
        int state;
        bool active; // among the group's active pals (else the Offline group's)
        const char *event;
    } steps[] = {
        {'e', true, "online Bob"}, {'f', true, "away Bob"},      {'c', true, "away Bob"},
        {'h', true, "dnd Bob"},    {'a', true, "available Bob"}, {'g', false, "offline Bob"},
        {'d', false, nullptr},     {'b', false, nullptr},        {200, true, "online Bob"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.state);
        reporter.events.clear();
        // The events are cleared per step and compared whole, so a step that reports twice, or
        // should report nothing but does, fails.
        session.updatePalState(bob, s.state, true);
        EXPECT_EQ(bob->onlineState(), s.state);
        EXPECT_EQ(holds(friends->activePals(), bob), s.active);
        EXPECT_EQ(holds(session.offlineGroup()->activePals(), bob), !s.active);
        EXPECT_EQ(reporter.events, s.event ? QStringList{QString::fromLatin1(s.event)} : QStringList{});
    }

    reporter.events.clear();
    // Setting the code Bob already has, whatever the flag, reports nothing. The count of 1 shows
    // he is not filed into the Offline list a second time.
    session.updatePalState(bob, 'b', false);
    session.updatePalState(bob, 'b', true); // same code: nothing at all
    EXPECT_TRUE(reporter.events.isEmpty());
    EXPECT_EQ(session.offlineGroup()->activePals()->count(bob), 1);
}

// Pals are filed into the active lists in place as they come and go: by name ignoring case, an equal
// name after those already there; a rename puts an offline pal back in order too.
TEST_F(LoginSessionTest, ActiveListsStayInNameOrderAsPalsComeAndGo) {
    // Bob (2) starts offline and the other three online, so the first update inserts into a list
    // that already holds the lower-case "bob".
    const PalGroupPtr friends = group(10, QStringLiteral("Friends"));
    const PalUserPtr ann = pal(1, QStringLiteral("ann"), friends, 'e');
    const PalUserPtr bigBob = pal(2, QStringLiteral("Bob"), friends, 'b');
    const PalUserPtr cy = pal(3, QStringLiteral("Cy"), friends, 'e');
    const PalUserPtr bob = pal(4, QStringLiteral("bob"), friends, 'e');
    const auto names = [](const PalListPtr &list) {
        QStringList result;
        for (const PalUserPtr &p : *list)
            result << QStringLiteral("%1 %2").arg(p->name()).arg(p->userID());
        return result;
    };
    const PalListPtr &offline = session.offlineGroup()->activePals();

    session.updatePalState(bigBob, 'e', false);
    // Worked: the active list was ann, bob 4, Cy. "Bob" equals "bob" ignoring case, so it goes
    // after the one already there and before Cy.
    EXPECT_EQ(names(friends->activePals()), (QStringList{"ann 1", "bob 4", "Bob 2", "Cy 3"}));
    session.updatePalState(cy, 'b', false);
    session.updatePalState(ann, 'g', false);
    // Both land in the then-empty Offline list in name order: "ann" before "Cy", whatever order
    // they arrived in.
    EXPECT_EQ(names(offline), (QStringList{"ann 1", "Cy 3"}));
    session.renamePal(ann, QStringLiteral("Zoe"));
    // The rename refiles the offline pal: "Zoe" now sorts after "Cy".
    EXPECT_EQ(names(offline), (QStringList{"Cy 3", "Zoe 1"}));
    session.updatePalState(bob, 'd', false);
    session.updatePalState(bigBob, 'b', false);
    // bob 4 arrives first ('d' is offline) and Bob 2 second, so Bob 2 follows it. The Friends
    // active list ends empty.
    EXPECT_EQ(names(offline), (QStringList{"bob 4", "Bob 2", "Cy 3", "Zoe 1"}));
    EXPECT_TRUE(friends->activePals()->isEmpty());
}

// A login reply's pals go in at once and land where one addPal after another would put them: by name
// ignoring case, equal names in reply order, visible ones also in their group's active list, the others
// in the Offline group's, and a pal of a group the account lacks among the pals and offline only.
TEST_F(LoginSessionTest, PalsOfALoginLandWhereAddingThemOneByOneWould) {
    // Groups 10 and 11 exist and 99 does not. States 'e' and 'a' are visible and 'b' is not.
    const struct {
        qint32 id;
        qint32 group;
        const char *name;
        int state;
    } reply[] = {{1, 10, "zoe", 'e'}, {2, 11, "Ann", 'b'}, {3, 10, "bob", 'a'}, {4, 10, "Bob", 'e'},
                 {5, 99, "Gus", 'e'}, {6, 11, "ann", 'e'}, {7, 10, "Al", 'b'},  {8, 99, "Hal", 'b'}};
    // The first `before` pals one by one, the rest at once (none at once: all one by one).
    const auto fill = [&reply](LoginSession &s, qsizetype before, bool atOnce) {
        // Rebuilds the session from scratch each call, so the same session can be filled once per
        // `before` value.
        s.reset();
        s.addPalGroup(PalGroup::groupWithGroupID(10, QStringLiteral("Friends")));
        s.addPalGroup(PalGroup::groupWithGroupID(11, QStringLiteral("work")));
        PalList pals;
        for (const auto &entry : reply) {
            pals << PalUser::userWithUserID(entry.id, entry.group, QLatin1String(entry.name));
            pals.last()->setOnlineState(entry.state);
        }
        // Without `atOnce` every pal goes through addPal. A pal of group 99 gets the null group
        // that the lookup returns.
        const qsizetype oneByOne = atOnce ? before : pals.size();
        for (const PalUserPtr &p : pals.first(oneByOne))
            s.addPal(p, s.palGroupForID(p->groupID()));
        if (atOnce) s.addPals(pals.sliced(oneByOne));
    };
    const auto lists = [](const LoginSession &s) {
        const auto ids = [](const PalList &list) {
            QStringList result;
            for (const PalUserPtr &p : list)
                result << QString::number(p->userID());
            return result.join(QLatin1Char(' '));
        };
        // Order of the strings: all pals, the Offline active list, then each group's pals and
        // active pals, groups in the session's order (Friends before work, ignoring case).
        QStringList result{ids(*s.pals()), ids(*s.offlineGroup()->activePals())};
        for (const PalGroupPtr &g : *s.palGroups())
            result << ids(*g->pals()) << ids(*g->activePals());
        return result;
    };
    LoginSession oneByOne;
    fill(oneByOne, 0, false);
    // Worked: the pals stay in reply order. Offline holds the hidden Al 7, Ann 2 and Hal 8 by
    // name. Gus 5 is visible with no group, so he is in no active list. Friends holds Al, bob,
    // Bob, zoe, and its active list omits the hidden Al.
    EXPECT_EQ(lists(oneByOne), (QStringList{"1 2 3 4 5 6 7 8", "7 2 8", "7 3 4 1", "3 4 1", "2 6", "6"}));
    // Into empty lists, and into lists that already hold pals of the same names.
    for (const qsizetype before : {0, 4}) {
        SCOPED_TRACE(before);
        fill(session, before, true);
        EXPECT_EQ(lists(session), lists(oneByOne));
        // The batch keeps the service's group ID 99 even though no such group exists.
        EXPECT_EQ(session.palForID(5)->groupID(), 99);
    }
}

TEST_F(LoginSessionTest, PalListOperationsKeepMembershipByIdentity) {
    const PalGroupPtr work = group(1, QStringLiteral("work"));
    const PalGroupPtr family = group(2, QStringLiteral("Family"));
    // Groups are kept sorted by name ignoring case, so "Family" precedes "work" despite being
    // added later.
    ASSERT_EQ(session.palGroups()->first(), family); // sorted by name, ignoring case

    const PalUserPtr ann = pal(1, QStringLiteral("Ann"), work, 'e');
    const PalUserPtr zed = pal(2, QStringLiteral("zed"), work, 'b');
    // A second "Ann" that is equal by name but a distinct pal. None of the moves or deletions of
    // `ann` below may touch it.
    const PalUserPtr twin = pal(3, QStringLiteral("Ann"), family, 'e'); // equal, not identical
    EXPECT_EQ(ann->groupID(), 1);
    EXPECT_TRUE(holds(work->activePals(), ann));
    EXPECT_TRUE(holds(session.offlineGroup()->activePals(), zed));

    // movePal rewrites the pal's group ID and moves it out of both of work's lists into both of
    // family's.
    session.movePal(ann, family);
    EXPECT_EQ(ann->groupID(), 2);
    EXPECT_FALSE(holds(work->pals(), ann) || holds(work->activePals(), ann));
    EXPECT_TRUE(holds(family->pals(), ann) && holds(family->activePals(), ann));
    EXPECT_TRUE(holds(family->pals(), twin));

    session.movePal(zed, family); // an offline pal stays in the Offline group's active list
    EXPECT_TRUE(holds(session.offlineGroup()->activePals(), zed));
    EXPECT_FALSE(holds(family->activePals(), zed));

    // The rename refiles the pal within its group: "Aaron" now comes before the twin "Ann".
    session.renamePal(zed, QStringLiteral("Aaron"));
    EXPECT_EQ(family->pals()->first(), zed);

    session.deletePal(ann);
    EXPECT_FALSE(holds(session.pals(), ann) || holds(family->pals(), ann) ||
                 holds(family->activePals(), ann));
    EXPECT_TRUE(holds(family->pals(), twin));

    // Deleting a group removes its pals from the session too. zed and the twin go, leaving no pals
    // at all.
    session.deletePalGroup(family);
    EXPECT_FALSE(session.palGroups()->contains(family));
    EXPECT_FALSE(holds(session.pals(), zed) || holds(session.offlineGroup()->activePals(), zed));
    EXPECT_TRUE(session.pals()->isEmpty());

    session.renamePalGroup(work, QStringLiteral("Work"));
    // The group is found under "WORK" after being renamed "Work", so name lookup ignores case.
    EXPECT_EQ(session.palGroupForName(QStringLiteral("WORK")), work);
    EXPECT_EQ(session.palGroupForID(1), work);
    EXPECT_EQ(session.palGroupForID(2), nullptr);
}

// The service may file a pal under a group the account no longer has: the pal stays listed.
TEST_F(LoginSessionTest, APalOfAnUnknownGroupStaysAmongThePalsAndOffline) {
    const PalGroupPtr friends = group(10, QStringLiteral("Friends"));
    auto gus = PalUser::userWithUserID(7, 99, QStringLiteral("Gus"));
    // The lookup yields no group for ID 99. The pal is still kept, among all pals and offline.
    session.addPal(gus, session.palGroupForID(99));
    EXPECT_EQ(session.palForID(7), gus);
    EXPECT_EQ(gus->groupID(), 99) << "the service's group ID is kept";
    EXPECT_TRUE(holds(session.offlineGroup()->activePals(), gus));
    EXPECT_FALSE(holds(friends->pals(), gus));

    // A visible code takes the pal out of the Offline list, and 'b' puts it back, though it has no
    // group list of its own.
    session.updatePalState(gus, 'a', false);
    EXPECT_FALSE(holds(session.offlineGroup()->activePals(), gus));
    session.updatePalState(gus, 'b', false);
    EXPECT_TRUE(holds(session.offlineGroup()->activePals(), gus));

    // Moving into a real group replaces 99 with that group's ID 10.
    session.movePal(gus, friends);
    EXPECT_EQ(gus->groupID(), 10);
    EXPECT_TRUE(holds(friends->pals(), gus));
    session.deletePal(gus);
    EXPECT_EQ(session.palForID(7), nullptr);
    EXPECT_FALSE(holds(session.offlineGroup()->activePals(), gus));

    // A pal that arrives visible has no active list to join but is still known.
    auto ivy = PalUser::userWithUserID(8, 98, QStringLiteral("Ivy"));
    // Visible from the start and with no group, so it joins no active list at all.
    ivy->setOnlineState('a');
    session.addPal(ivy, nullptr);
    EXPECT_EQ(session.palForID(8), ivy);
    EXPECT_FALSE(holds(session.offlineGroup()->activePals(), ivy));
}

TEST_F(LoginSessionTest, LookupsAndGroupLimit) {
    const PalGroupPtr g = group(1, QStringLiteral("g"));
    // A negative ID is an ordinary key: -12 is found and 12 is not.
    const PalUserPtr p = pal(-12, QStringLiteral("p"), g);
    EXPECT_EQ(session.palForID(-12), p);
    EXPECT_EQ(session.palForID(12), nullptr);
    // With groups 1 to 99 there are 99 groups, so the limit is not reached; the 100th reaches it.
    for (int i = 2; i <= 99; ++i)
        group(i, QString::number(i));
    EXPECT_FALSE(session.palGroupsMaximumReached());
    group(100, QStringLiteral("100"));
    EXPECT_TRUE(session.palGroupsMaximumReached());
    // The look-up follows the list through every change after it was first read.
    const PalUserPtr q = pal(12, QStringLiteral("q"), g);
    EXPECT_EQ(session.palForID(12), q);
    session.deletePalGroup(g);
    EXPECT_EQ(session.palForID(-12), nullptr);
    session.setPals(std::make_shared<PalList>(PalList{p}));
    EXPECT_EQ(session.palForID(-12), p);
    EXPECT_EQ(session.palForID(12), nullptr);
}

TEST_F(LoginSessionTest, NetworkPalsComeAndGoByLoginName) {
    const PalGroupPtr network = session.rendezvousGroup();
    // Marked seen first, so that clearing it on the add can be observed.
    network->setHasBeenSeen(true);
    auto eve = PalUser::userWithUserID(0, 0, QStringLiteral("Eve"));
    eve->setLoginName(QStringLiteral("eve@host"));
    eve->setOnlineState(200);
    session.addRendezvousPal(eve);
    EXPECT_FALSE(network->hasBeenSeen()); // expands again in the outline
    // A network pal is filed under group ID 1, the rendezvous group, and is visible in both of its
    // lists.
    EXPECT_EQ(eve->groupID(), 1);
    EXPECT_TRUE(holds(network->pals(), eve) && holds(network->activePals(), eve));

    auto again = PalUser::userWithUserID(0, 0, QStringLiteral("Eve 2"));
    again->setLoginName(QStringLiteral("eve@host"));
    // Same login name as Eve, so no second entry is made. Nor is a second "online" reported (see
    // the event check at the end).
    session.addRendezvousPal(again);
    EXPECT_EQ(session.rendezvousPals()->size(), 1);

    // The differing case matches nothing, and the list still holds one pal.
    session.deleteRendezvousPalByName(QStringLiteral("EVE@host")); // exact names only
    EXPECT_EQ(session.rendezvousPals()->size(), 1);
    session.deleteRendezvousPalByName(QStringLiteral("eve@host"));
    EXPECT_TRUE(session.rendezvousPals()->isEmpty() && network->pals()->isEmpty() &&
                network->activePals()->isEmpty());
    EXPECT_EQ(reporter.events, (QStringList{QStringLiteral("online Eve"), QStringLiteral("offline Eve")}));
}

TEST_F(LoginSessionTest, RecentServersAreNewestFirstWithoutDuplicates) {
    // Entries are maps of address, port and description, the keys a recent-server record is read
    // by.
    auto server = [](const QString &address, QVariant port) {
        return QVariantMap{{QStringLiteral("ip_address"), address},
                           {QStringLiteral("port"), port},
                           {QStringLiteral("description"), QStringLiteral("room ") + address}};
    };
    for (int i = 0; i < 10; ++i)
        session.addRecentServer(server(QStringLiteral("host%1.example").arg(i), 7000 + i));
    // Ten distinct hosts fill the list to its ten entries.
    ASSERT_EQ(session.recentServers().size(), 10);

    // host3 again, upper-cased and with the port as a double. It moves to the front and replaces
    // the old entry rather than adding one.
    session.addRecentServer(server(QStringLiteral("HOST3.example"), 7003.0));
    QVariantList list = session.recentServers();
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first().toMap().value(QStringLiteral("ip_address")).toString(),
              QStringLiteral("HOST3.example"));
    EXPECT_EQ(std::count_if(list.begin(), list.end(),
                            [](const QVariant &e) {
                                return e.toMap().value(QStringLiteral("ip_address")).toString().toLower() ==
                                       QStringLiteral("host3.example");
                            }),
              1);

    // An eleventh distinct server pushes out host0, the oldest.
    session.addRecentServer(server(QStringLiteral("new.example"), 1));
    list = session.recentServers();
    ASSERT_EQ(list.size(), 10);
    for (const QVariant &e : list) // the oldest is gone
        EXPECT_NE(e.toMap().value(QStringLiteral("ip_address")).toString(), QStringLiteral("host0.example"));
}

TEST_F(LoginSessionTest, MalformedRecentEntryEndsTheList) {
    const QVariantMap good{{QStringLiteral("ip_address"), QStringLiteral("a")},
                           {QStringLiteral("port"), 1},
                           {QStringLiteral("description"), QStringLiteral("d")},
                           {QStringLiteral("lastAccessed"), QDateTime::currentDateTime()}};
    QVariantMap noDate = good;
    noDate.remove(QStringLiteral("lastAccessed"));
    QVariantMap badPort = good;
    badPort.insert(QStringLiteral("port"), QStringLiteral("1"));
    auto &defaults = UserDefaults::standardUserDefaults();
    // Reading the stored list stops at the first entry lacking "lastAccessed" or with a
    // non-numeric port. Entries after it, even a good one, are dropped, so each read yields 1.
    defaults.setObject(QVariantList{good, noDate, good}, QStringLiteral("Recent Servers tester"));
    EXPECT_EQ(session.recentServers().size(), 1);
    defaults.setObject(QVariantList{good, badPort}, QStringLiteral("Recent Servers tester"));
    EXPECT_EQ(session.recentServers().size(), 1);

    // Adding ID 1 again replaces its earlier entry: two places remain, with 1 newest first.
    for (int id : {1, 2, 1})
        session.addRecentMyPlace(
            {{QStringLiteral("id"), id}, {QStringLiteral("description"), QStringLiteral("p")}});
    const QVariantList places = session.recentMyPlaces();
    ASSERT_EQ(places.size(), 2);
    EXPECT_EQ(places.first().toMap().value(QStringLiteral("id")).toInt(), 1);
}

TEST_F(LoginSessionTest, MachineFactsComeFromThePrimaryInterface) {
    const QByteArray hardware = SystemInfo::ethernetAddress();
    // The fingerprint is the hex of a 6-byte hardware address. Any other size gives twelve zeros.
    EXPECT_EQ(LoginSession::fingerprintString(),
              hardware.size() == 6 ? QString::fromLatin1(hardware.toHex()) : QStringLiteral("000000000000"));

    const QString primary = SystemInfo::primaryIPv4Address();
    // Before any socket address is set, the local address is the primary IPv4 address, or a null
    // string when there is none.
    EXPECT_EQ(session.localIPAddress(), primary.isEmpty() ? QString() : primary);
    session.setLocalIPAddress(QStringLiteral("10.1.2.3")); // the socket's own address wins
    EXPECT_EQ(session.localIPAddress(), QStringLiteral("10.1.2.3"));
}

TEST_F(LoginSessionTest, OpensBothBoxesInTheMembersFolder) {
    session.setUserName(QStringLiteral("opener"));
    session.setUserID(9);
    // The boxes live in the member's quick-message folder, named from the user name "opener". The
    // test checks the outbox headers file by its path.
    session.openQMDatabases();
    ASSERT_TRUE(session.inbox() && session.outbox());
    EXPECT_TRUE(session.inbox()->hasHeadersFile() && session.outbox()->hasAudioFile());
    EXPECT_TRUE(QFileInfo::exists(QMManager::quickMessagesFolder(QStringLiteral("opener")) +
                                  QStringLiteral("/Outbox Headers v3.qmdb")));
    session.closeQMDatabases();
    EXPECT_FALSE(session.inbox());
    // Closing twice is allowed: the second call finds both boxes already closed.
    session.closeQMDatabases(); // harmless twice
}

} // namespace
