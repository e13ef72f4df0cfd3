#include "platform/KeyChain.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <gtest/gtest.h>

namespace {
const QString kService = QStringLiteral("Orvo VideoChat Test");

bool secretServiceRunning() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
};

ToolResult secretTool(const QStringList &arguments, const QByteArray &input = {}) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels); // search prints item paths on stderr
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(5000)) return {};
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

// How many items the keyring holds for the account, whoever wrote them.
int itemCount(const QString &account) {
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
        if (!secretServiceRunning())
            GTEST_SKIP() << "no org.freedesktop.secrets on the session bus (run under scripts/test)";
        auto found = KeyChain::defaultKeyChain();
        ASSERT_TRUE(found);
        keyChain = *found;
        account = QStringLiteral("acct%1").arg(QCoreApplication::applicationPid());
    }
    void TearDown() override {
        if (!account.isEmpty()) keyChain.removeGenericPasswordForService(kService, account);
    }
    KeyChain keyChain;
    QString account;
};
} // namespace

TEST_F(KeyChainTest, WhatOneWritesTheOtherReads) {
    const QString password = QStringLiteral("s3cr\u00e9t w\u00f6rd");
    ASSERT_TRUE(keyChain.setGenericPassword(password, kService, account));
    const ToolResult lookup = secretTool(
        {QStringLiteral("lookup"), QStringLiteral("service"), kService, QStringLiteral("account"), account});
    EXPECT_EQ(lookup.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(lookup.out), password);

    const ToolResult store =
        secretTool({QStringLiteral("store"), QStringLiteral("--label=tool"), QStringLiteral("service"),
                    kService, QStringLiteral("account"), account + QStringLiteral("x")},
                   "from the tool");
    ASSERT_EQ(store.exitCode, 0);
    EXPECT_EQ(keyChain.genericPasswordForService(kService, account + QStringLiteral("x")),
              QStringLiteral("from the tool"));
    EXPECT_TRUE(keyChain.removeGenericPasswordForService(kService, account + QStringLiteral("x")));
    EXPECT_EQ(itemCount(account + QStringLiteral("x")), 0);
}

TEST_F(KeyChainTest, StoringAgainReplacesTheOneItem) {
    ASSERT_TRUE(keyChain.setGenericPassword(QStringLiteral("first"), kService, account));
    ASSERT_TRUE(keyChain.setGenericPassword(QStringLiteral("second"), kService, account));
    EXPECT_EQ(itemCount(account), 1);
    EXPECT_EQ(keyChain.genericPasswordForService(kService, account), QStringLiteral("second"));
}

TEST_F(KeyChainTest, AnEmptyPasswordRemovesTheItem) {
    ASSERT_TRUE(keyChain.setGenericPassword(QStringLiteral("first"), kService, account));
    EXPECT_TRUE(keyChain.setGenericPassword(QString(), kService, account));
    EXPECT_EQ(itemCount(account), 0);
    EXPECT_EQ(keyChain.genericPasswordForService(kService, account), QString());
    // Removing what is not there is no failure.
    EXPECT_TRUE(keyChain.removeGenericPasswordForService(kService, account));
}

TEST_F(KeyChainTest, EmptyServiceOrAccountTouchesNothing) {
    EXPECT_FALSE(keyChain.setGenericPassword(QStringLiteral("pw"), kService, QString()));
    EXPECT_FALSE(keyChain.setGenericPassword(QStringLiteral("pw"), QString(), account));
    EXPECT_EQ(keyChain.genericPasswordForService(kService, QString()), QString());
    EXPECT_EQ(itemCount(account), 0);
}

TEST_F(KeyChainTest, ReadsUpToTheLengthLimit) {
    EXPECT_EQ(keyChain.maxPasswordLength(), 127u);
    const QString longest(127, QLatin1Char('p'));
    ASSERT_TRUE(keyChain.setGenericPassword(longest, kService, account));
    EXPECT_EQ(keyChain.genericPasswordForService(kService, account), longest);

    // Another program stores one byte more: it reads as no password.
    ASSERT_EQ(secretTool({QStringLiteral("store"), QStringLiteral("--label=tool"), QStringLiteral("service"),
                          kService, QStringLiteral("account"), account},
                         QByteArray(128, 'q'))
                  .exitCode,
              0);
    EXPECT_EQ(keyChain.genericPasswordForService(kService, account), QString());
}

// A fresh process (a death-test child) meets the bus with no connection cached yet.
TEST(KeyChainWithoutService, NothingIsStoredAndFailuresNeverShowThePassword) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
            qunsetenv("XDG_RUNTIME_DIR");
            Log::setMirrorToStderr(true);
            testing::internal::CaptureStderr();
            KeyChain keyChain;
            const bool failed = !KeyChain::defaultKeyChain() &&
                                !keyChain.setGenericPassword(QStringLiteral("hunter2-visible"), kService,
                                                             QStringLiteral("bob")) &&
                                keyChain.genericPasswordForService(kService, QStringLiteral("bob")).isEmpty();
            const std::string logged = testing::internal::GetCapturedStderr();
            const bool reported = logged.find("storing the password of") != std::string::npos;
            const bool leaked = logged.find("hunter2") != std::string::npos;
            std::exit(failed && reported && !leaked ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
