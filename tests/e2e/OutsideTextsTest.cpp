// Every text that reaches Alice's program from another member or from the service, at 200,000 characters
// with a direction override and a control character in it: a pal's location, homepage, interest and
// MyPlace (set through the service's own scripts, as any member sets them), her pal group (through hers),
// and her home directory's name, its welcome and its messages (from the service's side). Wherever one
// shows, it shows cut to its kind's bound and without those characters; no window grows past the screen
// with one, the program's memory stays near what it was, and no step keeps its interface thread working
// for long.
#include "foundation/OrvoUtils.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/ProcessMemory.h"
#include "support/Sanitizers.h"
#include "support/StandInProcess.h"
#include "support/WebScripts.h"
#include "support/WindowWalk.h"

#include <QJsonDocument>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

using orvoutils::OutsideText;

const E2EMember &kAlice = e2emembers::alice;
const E2EMember kHosty{QStringLiteral("hosty"), QStringLiteral("hosty-secret"), 1020, QStringLiteral("Hosty"),
                       QString()};
const QString kProfileWindow = QStringLiteral("ProfileWindow");
const QString kMyPlaceWindow = QStringLiteral("MyPlaceWindow");
// The narrowest screen the program is laid out for.
constexpr int kScreenWidth = 1024;
// What one step may cost the interface thread, and what the texts may add to what the program holds.
constexpr double kSlowestStepMs = 200;
constexpr qint64 kMostMoreBytes = 64 * 1024 * 1024;
constexpr int kLength = 200000;
const QString kHostile = QString::fromUtf16(u"\u202E\u0007");

// One text from outside: each fills its length with a letter of its own, so that a shown text holding more
// of it than its kind keeps gives it away.
struct Outside {
    const char *what;
    QString text;
    OutsideText kind;
    QChar fill;

    // The text as the program shows it.
    QString shown() const { return orvoutils::cleanUpOutsideText(text, kind); }
    // The text made of a unit repeated, as the stand-in's control input makes it.
    QJsonObject repeated() const { return {{"text", QString(fill) + kHostile}, {"times", kLength}}; }
};

Outside outside(const char *what, const QString &head, OutsideText kind, char fill) {
    return {what, head + kHostile + QString(kLength, QLatin1Char(fill)), kind, QLatin1Char(fill)};
}
// A text the stand-in makes from its unit: the fill and the hostile characters, over and over.
Outside repeatedOutside(const char *what, OutsideText kind, char fill) {
    return {what, (QString(QLatin1Char(fill)) + kHostile).repeated(kLength), kind, QLatin1Char(fill)};
}

const Outside kLocation = outside("a location", QStringLiteral("Loc"), OutsideText::OneLine, 'l');
const Outside kHomepage =
    outside("a homepage", QStringLiteral("http://home.invalid/"), OutsideText::Address, 'h');
const Outside kInterest = outside("an interest", QStringLiteral("Int"), OutsideText::OneLine, 'i');
const Outside kPlaceName = outside("a MyPlace name", QStringLiteral("Cove"), OutsideText::OneLine, 'c');
const Outside kPlaceWelcome =
    outside("a MyPlace welcome", QStringLiteral("Hi"), OutsideText::SeveralLines, 'w');
const Outside kGroup = outside("a pal group", QStringLiteral("Grp"), OutsideText::OneLine, 'g');
const Outside kHomeRoom = repeatedOutside("a home directory's name", OutsideText::OneLine, 'r');
const Outside kWelcome = repeatedOutside("a directory welcome", OutsideText::SeveralLines, 'e');
const Outside kMessage = repeatedOutside("a server message", OutsideText::SeveralLines, 'm');
const Outside kChangeNote = repeatedOutside("a note of changed details", OutsideText::SeveralLines, 'u');
const Outside kMoveNote = repeatedOutside("a note of a move", OutsideText::SeveralLines, 'd');
const Outside *const kAll[] = {&kLocation, &kHomepage, &kInterest, &kPlaceName,  &kPlaceWelcome, &kGroup,
                               &kHomeRoom, &kWelcome,  &kMessage,  &kChangeNote, &kMoveNote};

// What no shown text may hold: the hostile characters, or more of a text than its kind keeps.
QStringList hostileIn(const QString &text) {
    QStringList found;
    if (text.contains(QChar(0x202E))) found << QStringLiteral("a direction override");
    if (text.contains(QChar(0x0007))) found << QStringLiteral("a control character");
    for (const Outside *o : kAll)
        if (text.contains(QString(orvoutils::maxOutsideTextLength(o->kind) + 1, o->fill)))
            found << QStringLiteral("more of %1 than it keeps").arg(QLatin1String(o->what));
    return found;
}

// A member's web session, for calling the service's scripts as the member's program would.
QList<QPair<QString, QString>> sessionOf(const StandInProcess &standIn, const E2EMember &member) {
    const QMap<QString, QString> login =
        webscripts::call(standIn.webHost(), QStringLiteral("authenticateUser"),
                         webscripts::loginFields(member.login, member.password));
    return {{QStringLiteral("lngUserID"), QString::number(member.userID)},
            {QStringLiteral("uidSessionID"), login.value(QStringLiteral("uidSessionID"))}};
}

bool calls(const StandInProcess &standIn, const QList<QPair<QString, QString>> &session,
           const QString &script, const QList<QPair<QString, QString>> &fields) {
    return webscripts::call(standIn.webHost(), script, session + fields)
               .value(QStringLiteral("intReturnCode")) == QStringLiteral("0");
}

class OutsideTexts : public ::testing::Test {
protected:
    void SetUp() override {
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kHosty.login}), kHosty.onService({kAlice.login})});
        ASSERT_TRUE(standIn_->start()) << standIn_->diagnostics().toStdString();

        // Hosty sets a profile and a place as any member can.
        const auto hosty = sessionOf(*standIn_, kHosty);
        ASSERT_TRUE(calls(*standIn_, hosty, QStringLiteral("updateProfile"),
                          {{QStringLiteral("strLocation"), kLocation.text},
                           {QStringLiteral("strHyperlink"), kHomepage.text},
                           {QStringLiteral("strInterest1"), kInterest.text},
                           {QStringLiteral("strInterest2"), QStringLiteral("Jazz")},
                           {QStringLiteral("blnProfileEnabled"), QStringLiteral("YES")}}))
            << standIn_->logText().right(2000).toStdString();
        ASSERT_TRUE(calls(*standIn_, hosty, QStringLiteral("updateMyPlace"),
                          {{QStringLiteral("strMyPlaceName"), kPlaceName.text},
                           {QStringLiteral("strHyperlink"), QStringLiteral("http://place.invalid/")},
                           {QStringLiteral("strWelcomeMessage"), kPlaceWelcome.text}}));
        // Alice's own group, from an earlier session.
        ASSERT_TRUE(calls(*standIn_, sessionOf(*standIn_, kAlice), QStringLiteral("addPalGroup"),
                          {{QStringLiteral("strPalGroupName"), kGroup.text}}));
        // The service's side: the home directory's name and its welcome.
        ASSERT_TRUE(standIn_->control({{"cmd", "homeRoom"}, {"name", kHomeRoom.repeated()}}));
        ASSERT_TRUE(standIn_->control({{"cmd", "directory"}, {"welcome", kWelcome.repeated()}}));

        session_ = MemberSession::started(kAlice, *standIn_);
        ASSERT_TRUE(
            session_->logInUntilTheServiceHasIt(*standIn_, QStringLiteral("directoryLogin"), "directory"));
    }

    ProgramDriver &alice() { return session_->program(); }

    void stepDone(const char *what) { walk_->stepDone(what); }
    void expectWindowsFit(const char *where) { walk_->expectWindowsFit(where, kScreenWidth, hostileIn); }

    QString valueOf(const QString &window, const QString &widget) {
        return alice().read(window, widget).value("value").toString();
    }

    // The service's directory server says something; a box shows it within the screen, and goes.
    void serverSays(const char *kind, const Outside &note) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(standIn_->control({{"cmd", "directory"}, {"send", kind}, {"note", note.repeated()}}));
        const QString shown = note.shown();
        QJsonObject box;
        ASSERT_TRUE(alice().waitFor([&] {
            for (const QJsonValue &value : alice().messageBoxes()) {
                // Where a word is too long for a line the box may break it; a long note shows whole in
                // the box's details.
                const QJsonObject entry = value.toObject();
                const QString texts = entry.value("text").toString() + entry.value("detailedText").toString();
                if (QString(texts).remove(QChar(0x200B)).contains(shown)) {
                    box = entry;
                    return true;
                }
            }
            return false;
        })) << alice().output().right(2000).toStdString();
        stepDone(kind);
        expectWindowsFit(kind);
        EXPECT_EQ(hostileIn(box.value("text").toString() + box.value("detailedText").toString()),
                  QStringList());
        ASSERT_TRUE(succeeded(alice().answer(QStringLiteral("OK"), shown.left(100))));
        EXPECT_TRUE(alice().waitFor([&] { return alice().messageBoxes().isEmpty(); }));
    }

    std::unique_ptr<StandInProcess> standIn_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<WindowWalk> walk_;
};

} // namespace

TEST_F(OutsideTexts, EveryTextFromOutsideShowsBoundedAndCleanAndNoWindowGrowsWithIt) {
    ProgramDriver &program = alice();
    const QString main = kAlice.mainWindow();
    const qint64 pid = program.processId();
    walk_ = std::make_unique<WindowWalk>(program);
    if (processmemory::available()) processmemory::resetPeakOf(pid);
    const qint64 before = processmemory::peakResidentBytesOf(pid);

    // The Community tab: the home directory's name in the status line, its welcome above the members.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), main)));
    EXPECT_TRUE(program.waitFor(
        [&] { return valueOf(main, QStringLiteral("statusTextField")) == kHomeRoom.shown(); }, 20000))
        << valueOf(main, QStringLiteral("statusTextField")).left(100).toStdString();
    EXPECT_TRUE(program.waitFor(
        [&] { return valueOf(main, QStringLiteral("directoryTextField")) == kWelcome.shown(); }));
    stepDone("the Community tab");
    expectWindowsFit("the Community tab");

    // The directory's chat room, named after the home directory.
    ASSERT_TRUE(program.waitFor(
        [&] { return program.read(main, QStringLiteral("joinChatButton")).value("enabled").toBool(); },
        20000));
    ASSERT_TRUE(succeeded(program.click(main, QStringLiteral("joinChatButton"))));
    EXPECT_TRUE(program.waitFor(
        [&] {
            return valueOf(main, QStringLiteral("directoryChatStatus")) ==
                   QStringLiteral("Chatting in %1").arg(kHomeRoom.shown());
        },
        20000))
        << valueOf(main, QStringLiteral("directoryChatAccess")).left(200).toStdString();
    stepDone("the directory chat");
    expectWindowsFit("the directory chat");

    // Setup Pals and its Add Pal sheet, with the group in its pop-up.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("setupPals:"), main)));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Setup Pals")); }));
    ASSERT_TRUE(succeeded(program.click(QStringLiteral("Setup Pals"), QStringLiteral("addPalButton"))));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Add Pal")); }));
    const QJsonObject groups =
        program.send({{"cmd", "items"}, {"window", "Add Pal"}, {"view", "palGroupPopUpButton"}});
    QStringList groupNames;
    for (const QJsonValue &row : groups.value("rows").toArray())
        groupNames << row.toObject().value("text").toString();
    EXPECT_TRUE(groupNames.contains(kGroup.shown())) << groupNames.join(u'|').left(300).toStdString();
    stepDone("the Add Pal sheet");
    expectWindowsFit("the Add Pal sheet");
    EXPECT_TRUE(succeeded(program.click(QStringLiteral("Add Pal"), QStringLiteral("discardButton"))));
    EXPECT_TRUE(succeeded(program.send(
        {{"cmd", "menu"}, {"window", "Setup Pals"}, {"menu", "Window"}, {"item", "Close Window"}})));

    // Hosty's card beside the pals, then the full profile.
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), main)));
    ASSERT_TRUE(succeeded(program.select(main, QStringLiteral("palsListView"), kHosty.displayName)));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(main, QStringLiteral("miniProfileLocationTextField")) == kLocation.shown();
    })) << valueOf(main, QStringLiteral("miniProfileLocationTextField")).left(100).toStdString();
    stepDone("the card");
    expectWindowsFit("the card");
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showFullProfile:"), main)));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kProfileWindow, QStringLiteral("locationTextField")) == kLocation.shown() &&
               valueOf(kProfileWindow, QStringLiteral("homepageLinkButton")) == kHomepage.shown();
    })) << valueOf(kProfileWindow, QStringLiteral("homepageLinkButton")).left(100).toStdString();
    stepDone("the profile");
    expectWindowsFit("the profile");

    // The interest followed from the profile: the Community tab searches for it.
    const QString interest = kInterest.shown();
    ASSERT_TRUE(succeeded(program.send({{"cmd", "clickLink"},
                                        {"window", kProfileWindow},
                                        {"view", "interestsView"},
                                        {"link", QStringLiteral("orvo://ShowInterest?") + interest}})));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(main, QStringLiteral("statusTextField")) ==
               QStringLiteral("Interest: %1").arg(interest);
    })) << valueOf(main, QStringLiteral("statusTextField")).left(100).toStdString();
    stepDone("the interest");
    expectWindowsFit("the interest");

    // Hosty's MyPlace, whose name is a link.
    ASSERT_TRUE(program.waitFor(
        [&] { return succeeded(program.click(kProfileWindow, QStringLiteral("gotoMyPlaceButton"))); }));
    EXPECT_TRUE(program.waitFor([&] {
        return valueOf(kMyPlaceWindow, QStringLiteral("linkButton")) == kPlaceName.shown();
    })) << valueOf(kMyPlaceWindow, QStringLiteral("linkButton")).left(100).toStdString();
    stepDone("the MyPlace");
    expectWindowsFit("the MyPlace");

    // The directory server's message, a change of Alice's details and a move, each with its note.
    serverSays("MSG", kMessage);
    serverSays("CUI", kChangeNote);
    serverSays("RDM", kMoveNote);

    // No label, tool tip or text view of the program holds what the texts brought.
    walk_->expectNoTextHolds(hostileIn);

    const qint64 grown = processmemory::peakResidentBytesOf(pid) - before;
    std::printf(
        "the widest window was %d px; the slowest step (%s) took %.1f ms of the interface thread; the "
        "program's peak grew by %lld KiB\n",
        walk_->widest(), walk_->slowestStep(), walk_->slowestMs(), grown / 1024);
    if (!sanitizers::active()) {
        EXPECT_LT(walk_->slowestMs(), kSlowestStepMs) << walk_->slowestStep();
        EXPECT_LT(grown, kMostMoreBytes);
    }
}
