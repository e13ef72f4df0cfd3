// Two pals whose display names are hostile: one of 200,000 characters, one with a direction override and
// a control character. Alice's program shows them, wherever a name shows, cut to a name's length and
// without the characters that would reorder or hide the text beside them: in the pals, the card, the
// full profile, the MyPlace window, the call prompt, a compose window's title and the desktop notices.
// No window grows past the screen with a name, the program's memory stays near what it was, and no step
// keeps its interface thread working for long.
#include "foundation/OrvoUtils.h"
#include "support/BarePal.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/NotifyCallMonitor.h"
#include "support/ProcessMemory.h"
#include "support/Sanitizers.h"
#include "support/StandInProcess.h"
#include "support/WindowWalk.h"

#include <QJsonDocument>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kProfileWindow = QStringLiteral("ProfileWindow");
const QString kMyPlaceWindow = QStringLiteral("MyPlaceWindow");
const QString kPromptWindow = QStringLiteral("VideoChatInvitation");
// The narrowest screen the program is laid out for.
constexpr int kScreenWidth = 1024;
// What opening a window or filling a view may cost the interface thread, and what a window full of
// names may add to what the program holds: far below what a name of 200,000 characters cost.
constexpr double kSlowestStepMs = 1000;
constexpr qint64 kMostMoreBytes = 64 * 1024 * 1024;

struct HostilePal {
    E2EMember member;
    QString shown; // the name as the program shows it
};

HostilePal longNamed() {
    const QString name = QStringLiteral("Lon") + QString(200000, QLatin1Char('o')) + QStringLiteral("g");
    return {{QStringLiteral("lonnie"), QStringLiteral("lonnie-secret"), 1010, name, QString()},
            name.left(orvoutils::kMaxDisplayNameLength)};
}

HostilePal overriding() {
    return {{QStringLiteral("ovid"), QStringLiteral("ovid-secret"), 1011,
             QString::fromUtf16(u"abc\u202Edef\u0007"), QString()},
            QStringLiteral("abcdef")};
}

// What the hostile names hold that no shown text may: the override and the control character, and more of
// the long name than a name may keep.
QStringList hostileIn(const QString &text) {
    QStringList found;
    if (text.contains(QChar(0x202E))) found << QStringLiteral("a direction override");
    if (text.contains(QChar(0x0007))) found << QStringLiteral("a control character");
    if (text.contains(QString(orvoutils::kMaxDisplayNameLength, QLatin1Char('o'))))
        found << QStringLiteral("more of the long name than a name keeps");
    return found;
}

class RemoteNames : public ::testing::Test {
protected:
    void SetUp() override {
        standIn_ = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({long_.member.login, override_.member.login}),
            long_.member.onService({kAlice.login}), override_.member.onService({kAlice.login})});
        ASSERT_TRUE(standIn_->start()) << standIn_->diagnostics().toStdString();
        // The long-named pal's place has a long name of its own, as long as a control line may carry.
        ASSERT_TRUE(standIn_->control({{"cmd", "editMyPlace"},
                                       {"login", long_.member.login},
                                       {"name", QStringLiteral("Cove") + QString(30000, QLatin1Char('e'))}}));
        session_ = MemberSession::started(kAlice, *standIn_);
        ASSERT_TRUE(session_->logInTypingThePassword());
    }

    ProgramDriver &alice() { return session_->program(); }

    void stepDone(const char *what) { walk_->stepDone(what); }
    void expectWindowsFit(const char *where) { walk_->expectWindowsFit(where, kScreenWidth, hostileIn); }

    QString valueOf(const QString &window, const QString &widget) {
        return alice().read(window, widget).value("value").toString();
    }

    HostilePal long_ = longNamed();
    HostilePal override_ = overriding();
    std::unique_ptr<StandInProcess> standIn_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<WindowWalk> walk_;
};

} // namespace

TEST_F(RemoteNames, HostileDisplayNamesShowCutAndCleanEverywhereAndNoWindowGrowsWithThem) {
    ProgramDriver &program = alice();
    const QString main = kAlice.mainWindow();
    const qint64 pid = program.processId();
    walk_ = std::make_unique<WindowWalk>(program);

    // The pals, from the login reply.
    const auto palsShown = [&] {
        QStringList names;
        for (const QJsonValue &row : program.rows(main, QStringLiteral("palsListView")))
            if (row.toObject().value("depth").toInt() == 1) names << row.toObject().value("text").toString();
        names.sort();
        return names;
    };
    const QStringList expected{long_.shown, override_.shown};
    ASSERT_TRUE(program.waitFor([&] { return palsShown() == expected; }, 20000))
        << palsShown().join(u'|').left(300).toStdString();
    stepDone("the pals");
    if (processmemory::available()) processmemory::resetPeakOf(pid);
    const qint64 before = processmemory::peakResidentBytesOf(pid);

    // Both come online: a desktop notice names each.
    NotifyCallMonitor notices;
    ASSERT_TRUE(notices.ready());
    BarePal longPal;
    BarePal overridePal;
    ASSERT_TRUE(longPal.logIn(*standIn_, long_.member));
    ASSERT_TRUE(overridePal.logIn(*standIn_, override_.member));
    for (const HostilePal *pal : {&long_, &override_})
        EXPECT_FALSE(notices.callWithSummary(pal->shown).isEmpty()) << pal->shown.toStdString();
    EXPECT_EQ(hostileIn(notices.output()), QStringList());
    stepDone("the notices");

    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), main)));
    for (const HostilePal *pal : {&long_, &override_}) {
        SCOPED_TRACE(pal->member.login.toStdString());
        // The card beside the pals, then the full profile, from the pal picked in the pals.
        ASSERT_TRUE(succeeded(program.select(main, QStringLiteral("palsListView"), pal->shown)));
        EXPECT_TRUE(program.waitFor(
            [&] { return valueOf(main, QStringLiteral("miniProfileNameTextField")) == pal->shown; }));
        stepDone("the card");
        ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showFullProfile:"), main)));
        EXPECT_TRUE(program.waitFor([&] {
            return program.hasWindow(QStringLiteral("Profile - %1").arg(pal->shown)) &&
                   valueOf(kProfileWindow, QStringLiteral("nameTextField")) == pal->shown;
        })) << program.output().toStdString();
        stepDone("the profile");

        // Its owner's MyPlace, whose name the stand-in makes of the owner's whole name.
        ASSERT_TRUE(program.waitFor(
            [&] { return succeeded(program.click(kProfileWindow, QStringLiteral("gotoMyPlaceButton"))); }));
        EXPECT_TRUE(program.waitFor(
            [&] { return valueOf(kMyPlaceWindow, QStringLiteral("ownerNameField")) == pal->shown; }));
        stepDone("the MyPlace");

        // A message to the pal, from its profile.
        ASSERT_TRUE(succeeded(program.click(kProfileWindow, QStringLiteral("sendMessageButton"))));
        EXPECT_TRUE(program.waitFor(
            [&] { return program.hasWindow(QStringLiteral("Quick Message - %1").arg(pal->shown)); }));
        stepDone("the compose window");
        expectWindowsFit("the profile, MyPlace and compose windows");
        // (The MyPlace window stays for the session; the next place shows in it.)
        for (const QString &window : {QStringLiteral("QuickMessageWindow"), kProfileWindow}) {
            const QJsonObject closed = program.send(
                {{"cmd", "menu"}, {"window", window}, {"menu", "Window"}, {"item", "Close Window"}});
            EXPECT_TRUE(succeeded(closed)) << closed.value("error").toString().toStdString();
        }
    }

    // The pals call: each invitation names the caller as the pal's program would, the long name as long
    // as a presence message may carry.
    const struct {
        BarePal *pal;
        QString name;
        QString shown;
    } calls[] = {{&longPal, long_.member.displayName.left(50000), long_.shown},
                 {&overridePal, override_.member.displayName, override_.shown}};
    for (const auto &call : calls) {
        SCOPED_TRACE(call.shown.toStdString());
        call.pal->invite(kAlice.userID, call.name);
        EXPECT_TRUE(program.waitFor([&] {
            return valueOf(kPromptWindow, QStringLiteral("nameTextField")) == call.shown;
        })) << program.output().right(2000).toStdString();
        stepDone("the call prompt");
        expectWindowsFit("the call prompt");
        EXPECT_TRUE(succeeded(program.click(kPromptWindow, QStringLiteral("declineButton"))));
        EXPECT_TRUE(program.waitFor([&] { return !program.hasWindow(kPromptWindow); }));
    }

    // No label, tool tip or text view of the program holds what the names brought.
    walk_->expectNoTextHolds(hostileIn);

    const qint64 grown = processmemory::peakResidentBytesOf(pid) - before;
    std::printf(
        "the slowest step (%s) took %.1f ms of the interface thread; the program's peak grew by %lld KiB\n",
        walk_->slowestStep(), walk_->slowestMs(), grown / 1024);
    if (!sanitizers::active()) {
        EXPECT_LT(walk_->slowestMs(), kSlowestStepMs) << walk_->slowestStep();
        EXPECT_LT(grown, kMostMoreBytes);
    }
}
