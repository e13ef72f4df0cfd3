// Two members, each in a program of their own on a loopback address of their own, log in through the
// stand-in service and find each other in the member list of their home directory server.
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;

// "name userID address" of each member the program's directory list holds, in list order.
QStringList listedMembers(ProgramDriver &program) {
    QStringList members;
    for (const QJsonValue &value : program.send({{"cmd", "directoryUsers"}}).value("users").toArray()) {
        const QJsonObject user = value.toObject();
        members << QStringLiteral("%1 %2 %3")
                       .arg(user.value("name").toString())
                       .arg(user.value("userID").toInt())
                       .arg(user.value("ip_address").toString());
    }
    return members;
}

class Directory : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{kAlice.onService(), kBrian.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    std::unique_ptr<MemberSession> start(const E2EMember &member) {
        return MemberSession::started(member, *standIn);
    }

    // Logs in through the login window and waits until the directory server has the member.
    testing::AssertionResult logIn(MemberSession &session) {
        return session.logInUntilTheServiceHasIt(*standIn, QStringLiteral("directoryLogin"), "directory");
    }

    std::unique_ptr<StandInProcess> standIn;
};

} // namespace

TEST_F(Directory, EachMemberFindsTheOtherInTheHomeDirectoryList) {
    auto aliceSession = start(kAlice);
    auto brianSession = start(kBrian);
    ASSERT_TRUE(logIn(*aliceSession));
    ASSERT_TRUE(logIn(*brianSession));
    ProgramDriver *alice = &aliceSession->program();
    ProgramDriver *brian = &brianSession->program();

    const QStringList both{"Alice 1001 127.0.0.2", "Brian 1002 127.0.0.3"};
    for (auto *program : {alice, brian}) {
        EXPECT_TRUE(program->waitFor([&] { return listedMembers(*program) == both; }, 20000))
            << listedMembers(*program).join(", ").toStdString() << "\n"
            << program->output().toStdString() << "\n"
            << standIn->logText().toStdString();
        const QJsonObject counts = program->send({{"cmd", "directoryUsers"}});
        EXPECT_EQ(counts.value("onlineUsersCount").toInt(), 2);
        EXPECT_EQ(counts.value("listedUsersCount").toInt(), 2);
    }

    // Brian leaves; Alice's list is told and shows only herself.
    ASSERT_TRUE(brian->quit()) << brian->output().toStdString();
    EXPECT_TRUE(
        alice->waitFor([&] { return listedMembers(*alice) == QStringList{"Alice 1001 127.0.0.2"}; }, 20000))
        << listedMembers(*alice).join(", ").toStdString();
    EXPECT_TRUE(alice->quit());
}
