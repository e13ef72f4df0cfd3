// Help on a desktop without a web browser: a click on a pane's help button says at once, in the window, that
// no program here opens web pages, and names the page without the session's credentials, which neither the
// window nor the log shows.
#include "platform/DesktopHandlers.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QJsonArray>
#include <gtest/gtest.h>

TEST(HelpPages, WithoutABrowserTheMemberIsToldAtOnceWithoutTheSessionsCredentials) {
    if (desktophandlers::hasHandlerForScheme(QStringLiteral("http")))
        GTEST_SKIP() << "this desktop has a web browser, which the help page would open";
    const E2EMember &alice = e2emembers::alice;
    StandInProcess standIn({alice.onService()});
    ASSERT_TRUE(standIn.start()) << standIn.diagnostics().toStdString();
    auto session = MemberSession::started(alice, standIn);
    ASSERT_TRUE(session->logInUntilTheServiceHasIt(standIn, QStringLiteral("login"), "presence"));
    ProgramDriver &program = session->program();
    const QString main = alice.mainWindow();
    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showCommunity:"), main)));

    const QJsonObject clicked = program.click(main, QStringLiteral("helpButton"));
    ASSERT_TRUE(succeeded(clicked)) << clicked.value("error").toString().toStdString();
    // Told before the click's request was answered: no wait for the desktop's opener.
    const QJsonArray boxes = program.messageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QJsonObject box = boxes.first().toObject();
    const QString told =
        box.value("text").toString() + QLatin1Char('\n') + box.value("informativeText").toString();
    EXPECT_EQ(box.value("window").toString(), main);
    EXPECT_TRUE(told.contains(QLatin1String("No web browser is set up"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String("Page=CommunityTabHelp"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("Auth"), Qt::CaseInsensitive)) << told.toStdString();
    EXPECT_TRUE(succeeded(program.answer(QStringLiteral("OK"))));
    EXPECT_FALSE(program.output().contains(QLatin1String("Auth="), Qt::CaseInsensitive))
        << program.output().toStdString();
    EXPECT_TRUE(program.quit());
}
