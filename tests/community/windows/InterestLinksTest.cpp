// The interest links: what a click searches for, and documents that stay well-formed whatever the
// interests hold.
#include "community/windows/InterestLinks.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

// Only links with the orvo scheme and the ShowInterest host give an interest back, and the host
// matches in either case, so showinterest works too; a ShowProfile link or a web link gives
// nothing. In the query a plus sign stands for a space, so Two+Words reads as "Two Words".
TEST(InterestLinks, ClickedLinksGiveTheInterestBack) {
    EXPECT_EQ(interestlinks::interestFromUrl(QUrl("orvo://ShowInterest?Two+Words")), "Two Words");
    EXPECT_EQ(interestlinks::interestFromUrl(QUrl("orvo://showinterest?Jazz")), "Jazz");
    EXPECT_FALSE(interestlinks::interestFromUrl(QUrl("orvo://ShowProfile?Jazz")));
    EXPECT_FALSE(interestlinks::interestFromUrl(QUrl("https://example.com/?Jazz")));
    // What the program writes, it reads back as it was, markup and line breaks included.
    for (const QString &interest :
         {QStringLiteral("C++ & <b>bold</b>"), QStringLiteral("say \"hi\" 'there'"),
          QStringLiteral("100% + more"), QStringLiteral("two\r\nJOIN #x"), QStringLiteral("caf\u00e9")}) {
        // Each interest goes through linkFor and back through interestFromUrl, so ampersands,
        // quotes, percent signs, plus signs, markup, a CR LF pair and a non-ASCII letter all have
        // to come back unchanged.
        const QUrl link(interestlinks::linkFor(interest));
        EXPECT_EQ(interestlinks::interestFromUrl(link), interest) << interest.toStdString();
    }
    EXPECT_EQ(interestlinks::linkFor("Two Words"), "orvo://ShowInterest?Two+Words");
}

TEST(InterestLinks, AnchorsSkipHiddenInterestsAndMarkOwnOnes) {
    const QString html = interestlinks::anchors({"Jazz", "-secret", "Chess"}, true,
                                                [](const QString &i) { return i == "Chess"; });
    EXPECT_EQ(html, "<a href=\"orvo://ShowInterest?Jazz\">Jazz</a>, "
                    "<a class=\"myInterest\" href=\"orvo://ShowInterest?Chess\">Chess</a>");
    EXPECT_TRUE(interestlinks::anchors({"-secret"}, false).contains("-secret"));
}

TEST(InterestLinks, HostileInterestsMakeAWellFormedDocument) {
    // Each of these interests would open a tag, an entity or an attribute if it went into the
    // document as it stands.
    const QString document = interestlinks::document(interestlinks::anchors(
        {"<b>", "&", "\"quoted\"", "'single'", "</a><script>x</script>", "a\"><img src=x>"}, false));
    EXPECT_FALSE(document.contains("<b>"));
    EXPECT_FALSE(document.contains("<script>"));
    EXPECT_FALSE(document.contains("<img"));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(document.toUtf8());
    file.flush();
    QProcess lint;
    // xmllint checks the written file as HTML. An exit code of 0 with nothing on standard error
    // means it found neither errors nor warnings.
    lint.start("xmllint", {"--html", "--noout", file.fileName()});
    ASSERT_TRUE(lint.waitForFinished(60000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}
