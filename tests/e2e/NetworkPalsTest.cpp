// Two members on one local network see each other as network pals without the service: each program
// announces its member over the machine's mDNS daemon under the program's real service type, finds the
// other's announcement and shows that member in the "Network Pals" group of its pals outline, by the
// display name from the announcement, as plain text. A member who turns invisible or quits leaves the
// other's group.
#include "support/AvahiTools.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

const QString kPalsOutline = QStringLiteral("palsListView");
const QString kServiceType = QStringLiteral("_orvo-vc._tcp.");

struct Member {
    E2EMember member;
    QString shownName; // as it comes over the network
};

// Names of this run's own, so no other program on the daemon can take them.
QString loginFor(const char *name) {
    return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

// "<group>: <description>" of the row showing the text, or an empty text when no row shows it.
QString rowOf(ProgramDriver &program, const Member &owner, const QString &text) {
    QString group;
    for (const QJsonValue &value : program.rows(owner.member.mainWindow(), kPalsOutline)) {
        const QJsonObject row = value.toObject();
        if (row.value(QLatin1String("depth")).toInt() == 0)
            group = row.value(QLatin1String("text")).toString();
        if (row.value(QLatin1String("depth")).toInt() == 1 &&
            row.value(QLatin1String("text")).toString() == text)
            return group + QStringLiteral(": ") + row.value(QLatin1String("description")).toString();
    }
    return {};
}

class NetworkPals : public ::testing::Test {
protected:
    void SetUp() override {
        if (!avahitools::daemonRunning()) GTEST_SKIP() << "no mDNS daemon for the tests";
        standIn_ = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{ann_.member.onService(), ben_.member.onService()});
        ASSERT_TRUE(standIn_->start(false)) << standIn_->diagnostics().toStdString();
    }

    ProgramDriver &start(const Member &member) {
        ProgramDriver::Options options = MemberSession::optionsFor(member.member, *standIn_);
        options.lanServiceType = kServiceType;
        sessions_.push_back(std::make_unique<MemberSession>(member.member, options));
        EXPECT_TRUE(sessions_.back()->start());
        return sessions_.back()->program();
    }

    void logIn(const Member &member) {
        for (const auto &session : sessions_)
            if (session->member().login == member.member.login) {
                ASSERT_TRUE(session->logInTypingThePassword());
                return;
            }
        FAIL() << member.member.login.toStdString() << " has no program";
    }

    // Display names with markup and "=", which the announcement carries as a blank.
    const Member ann_{{loginFor("ann"), QStringLiteral("ann-secret"), 3001,
                       QStringLiteral("Ann <b>=</b> Lee"), QStringLiteral("127.0.0.2")},
                      QStringLiteral("Ann <b> </b> Lee")};
    const Member ben_{{loginFor("ben"), QStringLiteral("ben-secret"), 3002, QStringLiteral("Ben&amp;Co"),
                       QStringLiteral("127.0.0.3")},
                      QStringLiteral("Ben&amp;Co")};
    std::unique_ptr<StandInProcess> standIn_;
    std::vector<std::unique_ptr<MemberSession>> sessions_;
};

} // namespace

TEST_F(NetworkPals, TwoProgramsSeeEachOtherUntilOneTurnsInvisibleOrQuits) {
    ProgramDriver &ann = start(ann_);
    ProgramDriver &ben = start(ben_);
    ASSERT_NO_FATAL_FAILURE(logIn(ann_));
    ASSERT_NO_FATAL_FAILURE(logIn(ben_));

    const QString network = QStringLiteral("Network Pals (1): On the Local Network");
    EXPECT_TRUE(ann.waitFor([&] { return rowOf(ann, ann_, ben_.shownName) == network; }))
        << rowOf(ann, ann_, ben_.shownName).toStdString();
    EXPECT_TRUE(ben.waitFor([&] { return rowOf(ben, ben_, ann_.shownName) == network; }))
        << rowOf(ben, ben_, ann_.shownName).toStdString();
    // Neither shows itself.
    EXPECT_TRUE(rowOf(ann, ann_, ann_.shownName).isEmpty());

    // Another program on the machine sees Ann's announcement as the service type, port and TXT keys say.
    avahitools::BrowsedService announced;
    for (const avahitools::BrowsedService &service : avahitools::browse(kServiceType))
        if (service.name == ann_.member.login) announced = service;
    EXPECT_EQ(announced.port, ann.basePort());
    for (const QString &item : {QStringLiteral("\"txtvers=1\""), QStringLiteral("\"uid=3001\"")})
        EXPECT_TRUE(announced.txt.contains(item)) << announced.txt.toStdString();

    // Ben turns invisible and leaves Ann's group; visible again, he is back.
    ASSERT_TRUE(
        succeeded(ben.select(ben_.member.mainWindow(), QStringLiteral("statePopUpButton"), "Invisible")));
    EXPECT_TRUE(ann.waitFor([&] { return rowOf(ann, ann_, ben_.shownName).isEmpty(); }))
        << rowOf(ann, ann_, ben_.shownName).toStdString();
    ASSERT_TRUE(
        succeeded(ben.select(ben_.member.mainWindow(), QStringLiteral("statePopUpButton"), "Online")));
    EXPECT_TRUE(ann.waitFor([&] { return rowOf(ann, ann_, ben_.shownName) == network; }));

    // Ann quits; her announcement goes with her program.
    EXPECT_TRUE(ann.quit());
    EXPECT_TRUE(ben.waitFor([&] { return rowOf(ben, ben_, ann_.shownName).isEmpty(); }))
        << rowOf(ben, ben_, ann_.shownName).toStdString();
}
