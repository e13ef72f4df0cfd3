/*
 * Checks that ASPErrorTable::textsForCode turns a return code and a reason into an alert title and
 * message. Known codes give fixed texts, and other codes give a generic text with the code in it.
 * Codes 997 to 999 fold the reason into the message, and missingReasonText takes its place when
 * the reason is empty. Code 0 gives no texts at all.
 */
#include "protocols/ASPErrorTable.h"

#include <gtest/gtest.h>

namespace {
TEST(ASPErrorTable, CodesGiveTheirTitleAndMessage) {
    // Expected messages for 998 and 999 with an empty reason are built from this text, so the test
    // follows whatever the table supplies.
    const QString missing = ASPErrorTable::missingReasonText();
    // Each row is a code, the reason passed in, and the exact title and message expected; for
    // example code 996 is not in the table, so it reads "An unknown error (996) occurred
    // performing the requested task." under "Unknown Error".
    const struct {
        int code;
        const char *reason;
        const char *title;
        QString message;
    } cases[] = {
        {101, "", "Invalid user ID / session ID pair",
         QStringLiteral("Invalid parameters were sent to the server.")},
        {102, "", "Account authentication error",
         QStringLiteral(
             "The server failed to authenticate this account.  Please verify that the name and password "
             "are correct.")},
        {147, "", "User only accepts messages from Pals",
         QStringLiteral(
             "The selected user only accepts quick messages from people on his/her Pal list.  You are "
             "not on that list.")},
        {103, "", "Unknown Error",
         QStringLiteral("An unknown error (103) occurred performing the requested task.")},
        {996, "", "Unknown Error",
         QStringLiteral("An unknown error (996) occurred performing the requested task.")},
        {-5, "", "Unknown Error",
         QStringLiteral("An unknown error (-5) occurred performing the requested task.")},
        {997, "HTTP status 404", "Account creation failed",
         QStringLiteral("Unable to create the account, HTTP status 404.")},
        {998, "HTTP status 500", "Login failed",
         QStringLiteral(
             "The server is temporarily unavailable due to system maintenance.  It will be brought back "
             "online soon.  We apologize for any inconvenience.")},
        {998, "HTTP status 503", "Login failed",
         QStringLiteral(
             "Unable to complete the login process successfully, HTTP status 503.  Please try again "
             "shortly.")},
        {998, "", "Login failed",
         QStringLiteral("Unable to complete the login process successfully, %1.  Please try again shortly.")
             .arg(missing)},
        {998, "HTTP status 5000", "Login failed",
         QStringLiteral(
             "Unable to complete the login process successfully, HTTP status 5000.  Please try again "
             "shortly.")},
        {999, "", "Operation failed",
         QStringLiteral("Unable to complete the requested operation, %1.").arg(missing)},
        // The reason goes in as it stands: markers inside it are not filled in again.
        {999, "bad %1 and %@ and %d", "Operation failed",
         QStringLiteral("Unable to complete the requested operation, bad %1 and %@ and %d.")},
    };
    // SCOPED_TRACE adds the code to every failure raised in this pass, so a failing row can be
    // told apart from the others.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const auto texts = ASPErrorTable::textsForCode(c.code, QString::fromLatin1(c.reason));
        // Stops this row before the optional is dereferenced if the code produced no texts.
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(texts->title, QString::fromLatin1(c.title));
        EXPECT_EQ(texts->message, c.message);
    }
}

TEST(ASPErrorTable, CodeZeroShowsNothing) {
    // Code 0 means success, so no texts come back even when a reason is given.
    EXPECT_FALSE(ASPErrorTable::textsForCode(0, QStringLiteral("anything")).has_value());
    EXPECT_FALSE(ASPErrorTable::missingReasonText().isEmpty());
}
} // namespace
