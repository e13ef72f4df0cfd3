// Two members, each in a program of their own on a loopback address of their own, log in through the
// stand-in service and find each other in the member list of their home directory server.
#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");

struct Member {
    QString login;
    QString password;
    qint32 userID;
    QString displayName;
    QString address;
};
const Member kAlice{"alice", "alice-secret", 1001, "Alice", "127.0.0.2"};
const Member kBrian{"brian", "brian-secret", 1002, "Brian", "127.0.0.3"};

bool succeeded(const QJsonObject &reply) {
    return reply.value(QLatin1String("ok")).toBool();
}

QString logText(const StandInProcess &standIn) {
    QStringList lines;
    for (const QJsonObject &line : standIn.log())
        lines << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    return lines.join('\n');
}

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
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            {kAlice.login, kAlice.password, kAlice.userID, kAlice.displayName, {}},
            {kBrian.login, kBrian.password, kBrian.userID, kBrian.displayName, {}}});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    std::unique_ptr<ProgramDriver> start(const Member &member) {
        ProgramDriver::Options options;
        options.name = member.login;
        options.localAddress = member.address;
        options.webHost = standIn->webHost();
        options.presencePort = standIn->presencePort();
        options.defaults = {{QStringLiteral("firstTimeSetup"), true},
                            {QStringLiteral("lastLoginID"), member.login}};
        auto program = std::make_unique<ProgramDriver>(options);
        EXPECT_TRUE(program->start()) << program->output().toStdString();
        return program;
    }

    // Logs in through the login window; true once the directory server has the member.
    bool logIn(ProgramDriver &program, const Member &member) {
        const bool ready = program.waitFor(
            [&] {
                return program.read(kLoginWindow, QStringLiteral("passwordField"))
                    .value(QLatin1String("focused"))
                    .toBool();
            },
            20000);
        return ready &&
               succeeded(program.setText(kLoginWindow, QStringLiteral("passwordField"), member.password)) &&
               succeeded(program.click(kLoginWindow, QStringLiteral("loginButton"))) &&
               standIn->waitForLog(
                   [&](const QJsonObject &line) {
                       return line.value("event") == "directoryLogin" &&
                              line.value("userID") == member.userID;
                   },
                   20000);
    }

    std::unique_ptr<StandInProcess> standIn;
};

} // namespace

TEST_F(Directory, EachMemberFindsTheOtherInTheHomeDirectoryList) {
    auto alice = start(kAlice);
    auto brian = start(kBrian);
    ASSERT_TRUE(logIn(*alice, kAlice)) << alice->output().toStdString() << logText(*standIn).toStdString();
    ASSERT_TRUE(logIn(*brian, kBrian)) << brian->output().toStdString() << logText(*standIn).toStdString();

    const QStringList both{"Alice 1001 127.0.0.2", "Brian 1002 127.0.0.3"};
    for (auto *program : {alice.get(), brian.get()}) {
        EXPECT_TRUE(program->waitFor([&] { return listedMembers(*program) == both; }, 20000))
            << listedMembers(*program).join(", ").toStdString() << "\n"
            << program->output().toStdString() << "\n"
            << logText(*standIn).toStdString();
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
