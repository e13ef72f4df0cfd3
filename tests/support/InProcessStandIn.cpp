#include "support/InProcessStandIn.h"

#include "standin/AccountBook.h"

#include <gtest/gtest.h>

InProcessStandIn::~InProcessStandIn() {
    qunsetenv("ORVO_WEB_HOST");
}

void InProcessStandIn::startStandIn() {
    ASSERT_TRUE(folder.isValid());
    AccountBook accounts;
    ASSERT_FALSE(accounts.addArgument(QStringLiteral("alice:pw:1001:brian")));
    ASSERT_FALSE(accounts.addArgument(QStringLiteral("brian:pw:1002:alice")));
    aliceSession = accounts.openSession(kAliceID);
    brianSession = accounts.openSession(kBrianID);
    ASSERT_TRUE(log.openFile(requestLogPath()));
    standIn = std::make_unique<StandInService>(std::move(accounts), log);
    ASSERT_FALSE(standIn->start({}, false));
    // The web host is read from the service's ready information, which is available only after
    // start().
    qputenv("ORVO_WEB_HOST", standIn->ready().value(QLatin1String("webHost")).toString().toUtf8());
}

QString InProcessStandIn::requestLogPath() const {
    return folder.filePath(QStringLiteral("requests.log"));
}
