// The service goes away under two logged-in programs and comes back: each program shows that its member
// is not connected and stops showing the other as online, finds its way back on its own once the service
// is there again, and a quick message goes through afterwards.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

QString statePopUp(ProgramDriver &program, const E2EMember &member) {
    return program.read(member.mainWindow(), QStringLiteral("statePopUpButton"))
        .value(QLatin1String("value"))
        .toString();
}

// Whether the pals outline shows the pal as the service reports it: under its group, not under "Offline"
// (the group of the pals found on the local network, which know nothing of the service, is passed over).
bool showsOnline(ProgramDriver &program, const E2EMember &member, const QString &pal) {
    QString group;
    for (const QJsonValue &row : program.rows(member.mainWindow(), QStringLiteral("palsListView"))) {
        const QJsonObject r = row.toObject();
        if (r.value(QLatin1String("depth")).toInt() == 0) group = r.value(QLatin1String("text")).toString();
        if (r.value(QLatin1String("text")).toString() == pal && !group.startsWith(QLatin1String("Offline")) &&
            !group.startsWith(QLatin1String("Network Pals")))
            return true;
    }
    return false;
}

} // namespace

TEST(ServiceRestart, BothProgramsShowTheLossAndComeBackOnTheirOwn) {
    StandInProcess standIn({kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("login"), "presence"));
    ASSERT_TRUE(brianSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();
    ASSERT_TRUE(alice.waitFor([&] { return showsOnline(alice, kAlice, kBrian.displayName); }, 20000));

    ASSERT_TRUE(standIn.stop());
    for (const auto &side : {std::tuple{&alice, kAlice, kBrian}, std::tuple{&brian, kBrian, kAlice}}) {
        // Named apart, not bound: the checks' lambdas capture them.
        ProgramDriver *program = std::get<0>(side);
        const auto &member = std::get<1>(side);
        const auto &pal = std::get<2>(side);
        SCOPED_TRACE(member.login.toStdString());
        EXPECT_TRUE(program->waitFor([&] {
            return statePopUp(*program, member).startsWith("Not Connected");
        })) << statePopUp(*program, member).toStdString();
        EXPECT_TRUE(program->waitFor([&] { return !showsOnline(*program, member, pal.displayName); }));
    }

    // Back on the same ports, with the sessions it had issued: both programs log in to presence again.
    ASSERT_TRUE(standIn.restart()) << standIn.diagnostics().toStdString();
    for (const auto &side : {std::tuple{&alice, kAlice, kBrian}, std::tuple{&brian, kBrian, kAlice}}) {
        // Named apart, not bound: the checks' lambdas capture them.
        ProgramDriver *program = std::get<0>(side);
        const auto &member = std::get<1>(side);
        const auto &pal = std::get<2>(side);
        SCOPED_TRACE(member.login.toStdString());
        EXPECT_TRUE(program->waitFor([&] { return statePopUp(*program, member) == "Online"; }, 60000))
            << statePopUp(*program, member).toStdString() << program->output().toStdString();
        EXPECT_TRUE(program->waitFor([&] { return showsOnline(*program, member, pal.displayName); }, 20000));
    }

    // A quick message goes through as before.
    const QJsonObject sent = alice.send({{"cmd", "sendQuickMessage"},
                                         {"userID", kBrian.userID},
                                         {"name", kBrian.displayName},
                                         {"subject", "Back again"},
                                         {"body", "Back again"}});
    ASSERT_TRUE(sent.value(QLatin1String("ok")).toBool());
    EXPECT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "sendQM" && line.value("returnCode") == 0;
    })) << standIn.logText().toStdString();
    EXPECT_TRUE(standIn.waitForLog(
        [](const QJsonObject &line) {
            return line.value("event") == "qmRemoved" && line.value("to") == kBrian.userID;
        },
        20000))
        << standIn.logText().toStdString();
}

// The service restarts under a member in the directory chat: its chat server hands out new tokens and
// refuses the one the program had, the program asks the service for access again and is back in the room
// by itself. The stand-in itself goes down cleanly with the member in its room.
TEST(ServiceRestart, AMemberInTheDirectoryChatIsBackInTheRoomByItself) {
    StandInProcess standIn({kAlice.onService()});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    auto session = MemberSession::started(kAlice, standIn);
    ASSERT_TRUE(session->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ProgramDriver &alice = session->program();
    const QString main = kAlice.mainWindow();
    const auto status = [&] {
        return alice.read(main, QStringLiteral("directoryChatStatus"))
            .value(QLatin1String("value"))
            .toString();
    };
    const auto accessRequests = [&] {
        const QList<QJsonObject> log = standIn.log();
        return std::count_if(log.cbegin(), log.cend(), [](const QJsonObject &line) {
            return line.value("script") == "authenticateDirectoryChat" && line.value("returnCode") == 0;
        });
    };
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), main)));
    ASSERT_TRUE(alice.waitFor(
        [&] { return alice.read(main, QStringLiteral("joinChatButton")).value("enabled").toBool(); }, 20000));
    ASSERT_TRUE(succeeded(alice.click(main, QStringLiteral("joinChatButton"))));
    ASSERT_TRUE(alice.waitFor([&] { return status().startsWith("Chatting in "); }, 20000))
        << alice.output().toStdString();
    ASSERT_EQ(accessRequests(), 1);

    ASSERT_TRUE(standIn.stop()) << "the stand-in ends cleanly with a member in a room\n"
                                << standIn.diagnostics().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return !status().startsWith("Chatting in "); }));
    ASSERT_TRUE(standIn.restart()) << standIn.diagnostics().toStdString();
    // The chat client tries again 15 s after the loss.
    EXPECT_TRUE(alice.waitFor([&] { return status().startsWith("Chatting in "); }, 90000))
        << alice.read(main, QStringLiteral("directoryChatTranscript"), QStringLiteral("plainText"))
               .value("value")
               .toString()
               .toStdString()
        << alice.output().toStdString();
    EXPECT_EQ(accessRequests(), 2) << standIn.logText().toStdString();
}

// A service that comes back without the sessions it had issued refuses the program's presence login: the
// main window says so and offers to log out, and the member logs in again.
TEST(ServiceRestart, AForgottenSessionIsToldInTheWindowWithTheWayBack) {
    StandInProcess standIn({kAlice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    auto session = MemberSession::started(kAlice, standIn);
    ASSERT_TRUE(session->logInUntilTheServiceHasIt(standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &alice = session->program();
    ASSERT_TRUE(standIn.restart(15000, StandInProcess::Sessions::Forgotten))
        << standIn.diagnostics().toStdString();
    const auto told = [&] {
        for (const QJsonValue &box : alice.messageBoxes())
            if (box.toObject().value("objectName") == "loginRefusedSheet") return true;
        return false;
    };
    ASSERT_TRUE(alice.waitFor(told, 90000))
        << QJsonDocument(alice.messageBoxes()).toJson().toStdString() << alice.output().toStdString();
    EXPECT_TRUE(statePopUp(alice, kAlice).startsWith("Not Connected"));
    ASSERT_TRUE(
        succeeded(alice.answer(QStringLiteral("Log Out"), QStringLiteral("did not take this session"))));
    ASSERT_TRUE(alice.waitFor([&] { return alice.hasWindow(MemberSession::kLoginWindow); }, 20000));
    ASSERT_TRUE(session->logInTypingThePassword());
    EXPECT_TRUE(alice.waitFor([&] { return statePopUp(alice, kAlice) == "Online"; }, 30000))
        << statePopUp(alice, kAlice).toStdString();
}
