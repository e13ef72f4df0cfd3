// Opening an address with the desktop's programs: a machine where nothing opens it tells the member.
#include "ui/LinkHandler.h"

#include "support/ScopedDesktop.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

class LinkHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Only this test's own programs are found, no browser is named, and the desktop's files name
        // no program for any address.
        desktop.emplace(folder.path());
        window.setWindowTitle(QStringLiteral("Clicked in"));
        window.show();
        window.activateWindow();
        // Where the display lets it become active, a box appears on it; elsewhere without a parent.
        active = QTest::qWaitForWindowActive(&window, 2000);
    }
    void TearDown() override {
        desktop.reset();
        for (QMessageBox *box : boxes())
            delete box;
    }

    // An xdg-open that notes the arguments it got and ends with that code; with a browser beside it
    // unless said otherwise, so that the desktop has a program for web pages.
    void fakeOpener(int exitCode, bool withBrowser = true) {
        if (withBrowser) {
            QFile browser(desktop->binFolder() + QStringLiteral("/x-www-browser"));
            ASSERT_TRUE(browser.open(QIODevice::WriteOnly | QIODevice::Truncate));
            browser.close();
            browser.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        QFile script(desktop->binFolder() + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'\nprintf '\\n' >> '%1'\nexit %2\n")
                         .arg(arguments(), QString::number(exitCode))
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString arguments() const { return folder.filePath(QStringLiteral("arguments")); }
    QStringList calls() const {
        QFile file(arguments());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QList<QMessageBox *> boxes() {
        QList<QMessageBox *> found;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) found << box;
        return found;
    }
    static QString textOf(const QMessageBox *box) {
        QStringList texts;
        for (const QLabel *label : box->findChildren<QLabel *>())
            texts << label->text();
        // Without the places the box made to break a long run.
        return texts.join(QLatin1Char('\n')).remove(QChar(0x200B));
    }

    QTemporaryDir folder;
    std::optional<ScopedDesktop> desktop;
    QWidget window;
    bool active = false;
};

} // namespace

TEST_F(LinkHandlerTest, AnAddressNoProgramOpensIsReportedInTheWindowItWasClickedIn) {
    // A desktop program takes the page: nothing to say.
    fakeOpener(0);
    const QUrl page(QStringLiteral("https://example.invalid/help?page=1&x=-y"));
    ASSERT_TRUE(LinkHandler::openInBrowser(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls().size() == 1; }, 30000));
    EXPECT_EQ(calls().first(), page.toString(QUrl::FullyEncoded) + QLatin1Char('|')) << "one argument";

    // No program for it (xdg-open's 3) or the program failed (4): the member is told which address.
    const struct {
        int exitCode;
        QUrl url;
        const char *says;
    } cases[] = {
        {3, QUrl(QStringLiteral("https://example.invalid/faq")), "The page could not be opened"},
        {4, QUrl(QStringLiteral("mailto:help@example.invalid")), "The message could not be started"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        // Clicked in the window: it is the active one again once the last box has gone.
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window, 2000);
        fakeOpener(c.exitCode);
        ASSERT_TRUE(LinkHandler::openInBrowser(c.url));
        ASSERT_TRUE(QTest::qWaitFor([] { return !boxes().isEmpty(); }, 30000));
        ASSERT_EQ(boxes().size(), 1) << "only the address that failed";
        QMessageBox *box = boxes().first();
        EXPECT_TRUE(textOf(box).contains(QLatin1String(c.says))) << textOf(box).toStdString();
        EXPECT_TRUE(textOf(box).contains(c.url.toString())) << textOf(box).toStdString();
        if (active) {
            EXPECT_EQ(box->parentWidget(), &window);
        }
        delete box;
    }
}

TEST_F(LinkHandlerTest, WithoutAnyBrowserTheMemberIsToldAtOnceWithoutTheSessionsCredentials) {
    // The desktop's opener is there but nothing it could hand the page to: it is not even asked.
    fakeOpener(3, false);
    const QUrl page(QStringLiteral(
        "http://web.example.invalid/direct.asp?Version=9&Page=CommunityTabHelp&Auth=uid-SECRET-42"));
    ASSERT_TRUE(LinkHandler::openInBrowser(page));
    ASSERT_EQ(boxes().size(), 1) << "told before the call returns";
    const QString told = textOf(boxes().first());
    EXPECT_TRUE(told.contains(QLatin1String("No web browser is set up"))) << told.toStdString();
    EXPECT_TRUE(
        told.contains(QLatin1String("web.example.invalid/direct.asp?Version=9&Page=CommunityTabHelp")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QLatin1String("SECRET"))) << told.toStdString();
    EXPECT_TRUE(calls().isEmpty());
    // Addresses the program does not hand out open nothing and say nothing.
    EXPECT_FALSE(LinkHandler::openInBrowser(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(LinkHandler::openInBrowser(QUrl()));
    EXPECT_EQ(boxes().size(), 1);
}

TEST(LinkHandlerShownAddress, LeavesOutTheCredentials) {
    const struct {
        const char *url;
        const char *shown;
    } cases[] = {
        {"http://h.invalid/direct.asp?Version=9&Page=A&Auth=s3cret",
         "http://h.invalid/direct.asp?Version=9&Page=A"},
        {"http://h.invalid/direct.asp?auth=s3cret&Page=A&UserID=7",
         "http://h.invalid/direct.asp?Page=A&UserID=7"},
        {"https://member:s3cret@h.invalid/p?password=s3cret", "https://h.invalid/p"},
        {"mailto:help@h.invalid", "mailto:help@h.invalid"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkHandler::shownAddress(QUrl(QLatin1String(c.url))), QLatin1String(c.shown)) << c.url;
}
