/*
 * Checks KeyChain against a Secret Service running on the session bus, using the secret-tool
 * command as a second program that reads and writes the same items. Each fixture test is skipped
 * unless the service is registered. Otherwise it picks two accounts named after the process id and
 * removes both items at teardown. The keychainwaits helpers turn KeyChain's callback calls into
 * blocking results, while secretTool and the helpers built on it drive the command line tool. The
 * last two tests run in death-test children pointed at a bus that is missing or silent, so those
 * failure cases never reach the real keyring.
 */
#include "platform/KeyChain.h"
#include "platform/Log.h"
#include "support/EventWait.h"
#include "support/KeyChainWaits.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <gtest/gtest.h>

namespace {
// Every item written here carries this service attribute, so itemCount and lookups only see items
// made by the tests.
const QString kService = QStringLiteral("Orvo VideoChat Test");

bool secretServiceRunning() {
    // Without a session bus address there is nothing to ask, so the check returns before it
    // touches QDBusConnection.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // A null interface means there is no bus connection. value() waits for the bus's reply to
    // isServiceRegistered.
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

struct ToolResult {
    // The -1 default is what callers get back when the tool never started.
    int exitCode = -1;
    QByteArray out;
};

ToolResult secretTool(const QStringList &arguments, const QByteArray &input = {}) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels); // search prints item paths on stderr
    tool.start(QStringLiteral("secret-tool"), arguments);
    // If secret-tool can't be started, the default result with exit code -1 is returned, and
    // toolStore's callers treat that as a failure.
    if (!tool.waitForStarted(kEventWaitMs)) return {};
    // store reads the password from stdin. Closing the write channel ends the input, so the tool
    // stops waiting for more.
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(kEventWaitMs);
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

// Another program's item, under the same two attributes ours uses and any further ones given.
int toolStore(const QString &account, const QByteArray &password, const QStringList &moreAttributes = {}) {
    // The item gets the same service and account attributes ours has, so KeyChain finds this item
    // and must deal with it as its own.
    const QStringList arguments{QStringLiteral("store"),   QStringLiteral("--label=tool"),
                                QStringLiteral("service"), kService,
                                QStringLiteral("account"), account};
    return secretTool(arguments + moreAttributes, password).exitCode;
}

QByteArray toolLookup(const QString &account) {
    return secretTool({QStringLiteral("lookup"), QStringLiteral("service"), kService,
                       QStringLiteral("account"), account})
        .out;
}

// How many items the keyring holds for the account, whoever wrote them.
int itemCount(const QString &account) {
    // search --all lists every matching item. Each item starts with a heading line of "[/"
    // followed by its object path, and those are the lines counted.
    const ToolResult result =
        secretTool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"), kService,
                    QStringLiteral("account"), account});
    int count = 0;
    for (const QByteArray &line : result.out.split('\n'))
        if (line.startsWith("[/")) ++count;
    return count;
}

class KeyChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // When SetUp skips, TearDown still runs. account and other are still empty then, so it
        // removes nothing.
        if (!secretServiceRunning())
            GTEST_SKIP() << "no org.freedesktop.secrets on the session bus (run under scripts/test)";
        auto found = KeyChain::defaultKeyChain();
        ASSERT_TRUE(found);
        keyChain = *found;
        // Each process uses its own pair of accounts, for example acct4242 and acct4242x, so two
        // runs at once never touch each other's items.
        account = QStringLiteral("acct%1").arg(QCoreApplication::applicationPid());
        other = account + QStringLiteral("x");
    }
    void TearDown() override {
        for (const QString &each : {account, other})
            if (!each.isEmpty()) keychainwaits::remove(keyChain, kService, each);
    }
    std::optional<QString> lookup(const QString &forAccount) const {
        return keychainwaits::lookup(keyChain, kService, forAccount);
    }
    KeyChain keyChain;
    QString account;
    QString other;
};
} // namespace

TEST_F(KeyChainTest, WhatOneWritesTheOtherReads) {
    const QString password = QStringLiteral("s3cr\u00e9t w\u00f6rd");
    ASSERT_EQ(keychainwaits::set(keyChain, password, kService, account), true);
    // Our write must read back through the tool as the same UTF-8 text, accents included.
    EXPECT_EQ(QString::fromUtf8(toolLookup(account)), password);

    // The reverse direction: the tool writes, we read, and then our remove must leave no item
    // behind.
    ASSERT_EQ(toolStore(other, "from the tool"), 0);
    EXPECT_EQ(lookup(other), QStringLiteral("from the tool"));
    EXPECT_EQ(keychainwaits::remove(keyChain, kService, other), true);
    EXPECT_EQ(itemCount(other), 0);
}

// Whoever wrote the item before, a store leaves one item: the new password.
TEST_F(KeyChainTest, StoringReplacesTheItemWhicheverProgramWroteIt) {
    // The tool's item is there before ours, so our first store has to replace an item it never
    // wrote instead of adding a second one.
    ASSERT_EQ(toolStore(account, "old from the tool"), 0);
    ASSERT_EQ(keychainwaits::set(keyChain, QStringLiteral("first"), kService, account), true);
    EXPECT_EQ(itemCount(account), 1);
    EXPECT_EQ(lookup(account), QStringLiteral("first"));
    EXPECT_EQ(toolLookup(account), "first");

    ASSERT_EQ(keychainwaits::set(keyChain, QStringLiteral("second"), kService, account), true);
    EXPECT_EQ(itemCount(account), 1);
    EXPECT_EQ(lookup(account), QStringLiteral("second"));
}

// Another program may write over our item in place; our next store must still leave its password, not
// take the item for the other program's and remove it. What this process last heard of the item's
// attributes can lag behind, so the round is run a few times.
TEST_F(KeyChainTest, StoringOverAnItemAnotherProgramRewroteKeepsTheNewPassword) {
    ASSERT_EQ(keychainwaits::set(keyChain, QStringLiteral("first"), kService, account), true);
    ASSERT_EQ(lookup(account), QStringLiteral("first"));
    // In each round the tool rewrites the item in place, and then our store must leave our
    // password as the only item.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(toolStore(account, "from the tool"), 0);
        ASSERT_EQ(lookup(account), QStringLiteral("from the tool"));
        const QString ours = QStringLiteral("ours %1").arg(round);
        ASSERT_EQ(keychainwaits::set(keyChain, ours, kService, account), true);
        EXPECT_EQ(lookup(account), ours) << "round " << round;
        EXPECT_EQ(itemCount(account), 1);
    }
}

TEST_F(KeyChainTest, AnEmptyPasswordRemovesEveryItem) {
    ASSERT_EQ(keychainwaits::set(keyChain, QStringLiteral("first"), kService, account), true);
    // With a further attribute the tool's item stands beside ours rather than replacing it.
    ASSERT_EQ(toolStore(account, "the tool's", {QStringLiteral("origin"), QStringLiteral("tool")}), 0);
    // There are now two items: ours, and the tool's with the extra origin attribute.
    ASSERT_EQ(itemCount(account), 2);
    // An empty password removes every item matching the service and account, the tool's included,
    // and still reports success.
    EXPECT_EQ(keychainwaits::set(keyChain, QString(), kService, account), true);
    EXPECT_EQ(itemCount(account), 0);
    EXPECT_EQ(lookup(account), QString());
    // Removing what is not there is no failure.
    EXPECT_EQ(keychainwaits::remove(keyChain, kService, account), true);
}

// Answers come in the order asked: a lookup made right after a store sees it.
TEST_F(KeyChainTest, AnswersComeInTheOrderAsked) {
    QObject context;
    QStringList answers;
    keyChain.setGenericPassword(QStringLiteral("one"), kService, account, &context,
                                [&](bool ok) { answers << QStringLiteral("set %1").arg(ok); });
    keyChain.genericPasswordForService(kService, account, &context,
                                       [&](const QString &pw) { answers << pw; });
    keyChain.removeGenericPasswordForService(
        kService, account, &context, [&](bool ok) { answers << QStringLiteral("removed %1").arg(ok); });
    keyChain.genericPasswordForService(kService, account, &context,
                                       [&](const QString &pw) { answers << QStringLiteral("[%1]").arg(pw); });
    EXPECT_TRUE(answers.isEmpty()) << "nothing is answered before the keyring is";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 4; }, keychainwaits::kAnswerTimeoutMs));
    // The bool prints as 1, and the last lookup, made after the remove, gets an empty password
    // that shows as [].
    EXPECT_EQ(answers, (QStringList{"set 1", "one", "removed 1", "[]"}));
}

TEST_F(KeyChainTest, EmptyServiceOrAccountTouchesNothing) {
    // An empty account or an empty service is refused: set reports false, and lookup gives an
    // empty string.
    EXPECT_EQ(keychainwaits::set(keyChain, QStringLiteral("pw"), kService, QString()), false);
    EXPECT_EQ(keychainwaits::set(keyChain, QStringLiteral("pw"), QString(), account), false);
    EXPECT_EQ(keychainwaits::lookup(keyChain, kService, QString()), QString());
    // No item appeared under the test service for the fixture account.
    EXPECT_EQ(itemCount(account), 0);
}

TEST_F(KeyChainTest, ReadsUpToTheLengthLimit) {
    // 127 characters is the longest password accepted, and a password of that length must read
    // back whole.
    EXPECT_EQ(keyChain.maxPasswordLength(), 127u);
    const QString longest(127, QLatin1Char('p'));
    ASSERT_EQ(keychainwaits::set(keyChain, longest, kService, account), true);
    EXPECT_EQ(lookup(account), longest);

    // Another program stores one byte more: it reads as no password.
    ASSERT_EQ(toolStore(other, QByteArray(128, 'q')), 0);
    EXPECT_EQ(lookup(other), QString());
}

// Fresh processes (death-test children) meet the bus with no connection cached yet.
TEST(KeyChainWithoutService, NothingIsStoredAndFailuresNeverShowThePassword) {
    // The threadsafe style starts the test binary again for the child, so the child opens its own
    // bus connection. Every check runs inside the child and is reported only through its exit
    // code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points the bus at a path that doesn't exist and clears XDG_RUNTIME_DIR. It exits 0
    // only if both set and lookup fail, the failure was logged, and no part of the password
    // appears in the log.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
            qunsetenv("XDG_RUNTIME_DIR");
            Log::setMirrorToStderr(true);
            testing::internal::CaptureStderr();
            KeyChain keyChain;
            const bool failed = keychainwaits::set(keyChain, QStringLiteral("hunter2-visible"), kService,
                                                   QStringLiteral("bob")) == false &&
                                keychainwaits::lookup(keyChain, kService, QStringLiteral("bob")) == QString();
            const std::string logged = testing::internal::GetCapturedStderr();
            const bool reported = logged.find("storing the password of") != std::string::npos;
            const bool leaked = logged.find("hunter2") != std::string::npos;
            std::exit(failed && reported && !leaked ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A keyring that never answers holds up nobody: every call returns at once and the event loop runs on.
TEST(KeyChainWithoutService, ASilentKeyringHoldsUpNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A QLocalServer listening on a socket in a temporary folder is given as the bus address: it
    // accepts the connection and never answers. The child exits 0 only if all three calls return
    // within a second, a 50 ms timer still fires, and no callback has run 300 ms later.
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            QLocalServer silent; // takes connections and never says a word
            const bool listening = dir.isValid() && silent.listen(dir.filePath(QStringLiteral("bus")));
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(silent.fullServerName()));
            auto keyChain = KeyChain::defaultKeyChain();
            QObject context;
            int answers = 0;
            QElapsedTimer clock;
            clock.start();
            keyChain->setGenericPassword(QStringLiteral("pw"), kService, QStringLiteral("bob"), &context,
                                         [&](bool) { ++answers; });
            keyChain->genericPasswordForService(kService, QStringLiteral("bob"), &context,
                                                [&](const QString &) { ++answers; });
            keyChain->removeGenericPasswordForService(kService, QStringLiteral("bob"));
            const bool returnedAtOnce = clock.elapsed() < 1000;
            bool ticked = false;
            QTimer::singleShot(50, [&] { ticked = true; });
            const bool loopRuns = QTest::qWaitFor([&] { return ticked; }, 2000);
            QTest::qWait(300);
            std::exit(listening && keyChain && returnedAtOnce && loopRuns && answers == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
