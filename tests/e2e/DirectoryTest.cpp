// Two members, each in a program of their own on a loopback address of their own, log in through the
// stand-in service and find each other in the member list of their home directory server; one opens the
// Community tab, finds the other there and writes to him from it (a picture of the tab is kept with the
// screenshots).
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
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

QStringList rowTexts(ProgramDriver &program, const QString &window, const QString &view) {
    QStringList texts;
    for (const QJsonValue &row : program.rows(window, view))
        texts << row.toObject().value("text").toString();
    return texts;
}

QString textOf(ProgramDriver &program, const QString &window, const QString &widget) {
    return program.read(window, widget).value("value").toString();
}

int darkPixels(const QImage &image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    return dark;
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

TEST_F(Directory, TheCommunityTabListsTheOtherMemberAndWritesToHim) {
    auto aliceSession = start(kAlice);
    auto brianSession = start(kBrian);
    ASSERT_TRUE(logIn(*aliceSession));
    ASSERT_TRUE(logIn(*brianSession));
    ProgramDriver &alice = aliceSession->program();
    const QString main = kAlice.mainWindow();

    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), main)));
    // The gallery shows first; the member picks the list (which takes effect once there is a list).
    EXPECT_TRUE(alice.waitFor(
        [&] {
            alice.click(main, QStringLiteral("listStyleButton"));
            return rowTexts(alice, main, QStringLiteral("directoryTableView")).contains(kBrian.displayName);
        },
        20000))
        << rowTexts(alice, main, QStringLiteral("directoryTableView")).join(", ").toStdString() << "\n"
        << alice.output().toStdString();
    // The server's name in the status line, its welcome text under it, the count beside.
    EXPECT_TRUE(alice.waitFor([&] {
        const QString status = textOf(alice, main, QStringLiteral("statusTextField"));
        return !status.isEmpty() && status != QLatin1String("Offline");
    }));
    EXPECT_TRUE(alice.waitFor([&] {
        return textOf(alice, main, QStringLiteral("directoryTextField")).startsWith(QLatin1String("Welcome"));
    }));
    EXPECT_EQ(textOf(alice, main, QStringLiteral("onlineTextField")), QStringLiteral("2 Users"));
    EXPECT_TRUE(succeeded(alice.read(main, QStringLiteral("refreshButton"))));
    EXPECT_TRUE(alice.read(main, QStringLiteral("refreshButton")).value("enabled").toBool());

    const QString shot = screenshotPath(QStringLiteral("CommunityList.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(main, shot)));
    const QJsonObject g = alice.read(main, QStringLiteral("directoryTableView")).value("geometry").toObject();
    const QImage list = QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(),
                                          g.value("width").toInt(), g.value("height").toInt());
    EXPECT_GT(darkPixels(list), 30); // the names

    // Brian picked in the list, the Pals menu's Send Quick Message writes to him.
    ASSERT_TRUE(succeeded(alice.select(main, QStringLiteral("directoryTableView"), kBrian.displayName)));
    const QJsonObject opened =
        alice.trigger(QStringLiteral("sendQuickMessage:"), main, QStringLiteral("Send Quick Message"));
    ASSERT_TRUE(succeeded(opened)) << opened.value("error").toString().toStdString();
    EXPECT_TRUE(alice.waitFor([&] { return alice.hasWindow(QStringLiteral("Quick Message - Brian")); }))
        << alice.output().toStdString();
    EXPECT_TRUE(alice.quit());
}
