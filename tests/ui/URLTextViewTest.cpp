/*
 * Tests that detectURLs turns address-like words in a QTextDocument into anchor runs, and that
 * URLTextView opens a link only on a full press and release over it. linksOf reads every anchored
 * fragment back as its text and its href. The fixture installs a LinkHandler callback that records
 * each opened URL, shows a read-only view holding one detected link, and works out one point
 * inside the link and one over plain text. The tests send mouse events at those points and check
 * the run's colour, the recorded opens and the tracking state. TearDown clears the handler so it
 * never appends to a destroyed fixture's list.
 */
#include "ui/URLTextView.h"
#include "ui/LinkColors.h"
#include "ui/LinkHandler.h"
#include "ui/ReadableColors.h"
#include "ui/URLTextViewAdditions.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {
// The links of a document: each run's text and its address.
QList<QPair<QString, QString>> linksOf(const QTextDocument &document) {
    QList<QPair<QString, QString>> links;
    // Walks every block and each fragment in it; a link split over fragments with different
    // formats would come back as several entries.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links.append({it.fragment().text(), it.fragment().charFormat().anchorHref()});
    return links;
}
} // namespace

TEST(DetectURLs, LinksOnlyWordsThatAreSafeAddresses) {
    const struct {
        const char *word;
        const char *address; // empty: stays plain text
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"ftp.example.com", "ftp://ftp.example.com"},
        {"gopher.example.com", "gopher://gopher.example.com"},
        {"mailto:a@example.com", "mailto:a@example.com"},
        {"https://example.com/a?b=c.", "https://example.com/a?b=c."},
        {"orvo://ShowInterest?cats", "orvo://ShowInterest?cats"},
        {"WWW.example.com", ""},
        {"(www.example.com)", ""},
        {"javascript://alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"example.com", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        QTextDocument document;
        // Each word sits between "see " and " now", so a match that ran into its neighbours fails
        // the text check below.
        document.setPlainText(QStringLiteral("see %1 now").arg(QLatin1String(c.word)));
        urltextviewadditions::detectURLs(&document, Qt::red);
        const auto links = linksOf(document);
        if (*c.address == 0) {
            EXPECT_TRUE(links.isEmpty());
            continue;
        }
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].first, QLatin1String(c.word)) << "neighbouring words stay plain";
        // Compared as QUrl values rather than as raw strings.
        EXPECT_EQ(QUrl(links[0].second), QUrl(QLatin1String(c.address)));
    }
}

class URLTextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, which is why TearDown resets the handler before the fixture
        // goes.
        LinkHandler::setHandler([this](const QUrl &url) { opened.append(url); });
        view.setReadOnly(true);
        view.resize(400, 200);
        view.setPlainText(QStringLiteral("go to www.example.com today"));
        urltextviewadditions::detectURLs(view.document(), Qt::blue);
        view.show();
        // Lets the shown view lay out before cursorRect is asked for positions.
        QCoreApplication::processEvents();
        QTextCursor cursor(view.document());
        cursor.setPosition(10); // inside the link
        linkPoint = view.cursorRect(cursor).center();
        cursor.setPosition(1);
        plainPoint = view.cursorRect(cursor).center();
    }
    void TearDown() override { LinkHandler::setHandler({}); }

    QColor runColour() {
        QTextCursor cursor(view.document());
        // A cursor's charFormat is that of the character before its position, so position 11 reads
        // character 10, inside the link.
        cursor.setPosition(11);
        return cursor.charFormat().foreground().color();
    }

    URLTextView view;
    QList<QUrl> opened;
    QPoint linkPoint;
    QPoint plainPoint;
};

TEST_F(URLTextViewTest, PressAndReleaseOnALinkOpensItOnce) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, linkPoint);
    // The pressed orange, made readable on the view's white.
    EXPECT_EQ(runColour(), readablecolors::readableOn(linkcolors::pressedRun(), Qt::white));
    EXPECT_NE(runColour(), linkcolors::pressedRun());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, linkPoint);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://www.example.com")));
    EXPECT_EQ(runColour(), linkcolors::releasedRun());
}

TEST_F(URLTextViewTest, DraggingOffTheLinkCancels) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, linkPoint);
    // Sent directly as a move with no button changing but the left one still held, as during a
    // drag.
    QMouseEvent drag(QEvent::MouseMove, plainPoint, view.viewport()->mapToGlobal(plainPoint), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drag);
    EXPECT_EQ(runColour(), linkcolors::releasedRun());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, plainPoint);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(runColour(), linkcolors::releasedRun());
    // Once the drag leaves the link, the view stops tracking the press, so the later release opens
    // nothing.
    EXPECT_FALSE(view.isTracking());
}
