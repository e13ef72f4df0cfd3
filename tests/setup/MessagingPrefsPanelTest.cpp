/*
 * Tests the messaging preferences pane: its static pop-up mappings, its length checks, how it
 * saves into the session and the per-user defaults, and how it writes the away picture to disk and
 * reads it back. Each fixture test builds a pane over a temporary folder, so the picture file
 * lands at a known path and is removed with the test. The picture checks read the written file
 * back in two ways: with the tiffinfo tool, and with a second pane built over the same folder.
 */
#include "setup/MessagingPrefsPanel.h"
#include "media/windows/StillVideoView.h"
#include "setup/PaneFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class MessagingPane : public PaneFixture {
protected:
    // Removed with the fixture, taking any written picture with it.
    QTemporaryDir folder;

    std::unique_ptr<MessagingPrefsPanel> makePane() {
        auto pane = std::make_unique<MessagingPrefsPanel>(MessagingPrefsPanel::Collaborators{
            services(), folder.filePath(QStringLiteral("alice")), nullptr, nullptr});
        pane->setupPreferenceData();
        return pane;
    }
    // Where the picture is expected to be written, inside the member's folder.
    QString picturePath() const { return folder.filePath(QStringLiteral("alice/Away Image.tiff")); }
    // What tiffinfo reads of the file.
    static QString tiffinfo(const QString &path) {
        QProcess tool;
        // Channels are merged so tiffinfo's errors also land in the returned text. If the tool
        // doesn't finish within 60 s, the result is an empty string.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("tiffinfo"), {path});
        if (!tool.waitForFinished(60000)) return {};
        return QString::fromUtf8(tool.readAll());
    }
};

} // namespace

// Levels off the list (5, 55 and 110) fall on item 4, which saves 50, while 109 still maps to item
// 9 and saves 100. A rating of 75 shows as item 1 and saves as 100.
TEST(MessagingPaneChecks, PopUpItemsAndTheirValues) {
    const struct {
        int level;
        int item;
        int saved;
    } levels[] = {{5, 4, 50}, {10, 0, 10}, {55, 4, 50}, {100, 9, 100}, {109, 9, 100}, {110, 4, 50}};
    for (const auto &c : levels) {
        EXPECT_EQ(MessagingPrefsPanel::scrambleItem(c.level), c.item) << c.level;
        EXPECT_EQ(MessagingPrefsPanel::scrambleLevel(c.item), c.saved) << c.level;
    }
    const struct {
        int value;
        int item;
        int saved;
    } ratings[] = {{50, 0, 50}, {75, 1, 100}, {100, 1, 100}, {300, 2, 300}};
    for (const auto &c : ratings) {
        EXPECT_EQ(MessagingPrefsPanel::ratingItem(c.value), c.item) << c.value;
        EXPECT_EQ(MessagingPrefsPanel::ratingValue(c.item), c.saved) << c.value;
    }
}

TEST_F(MessagingPane, SubjectAndMessageLimits) {
    logIn();
    const struct {
        int subject;
        int message;
        bool valid;
    } cases[] = {{75, 32767, true}, {76, 0, false}, {0, 32768, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.subject << " " << c.message);
        // A fresh pane for each case, so no text carries over from the previous one.
        auto pane = makePane();
        // Raised to 100 so the field cannot cut the 76-character case short before the pane's own
        // check sees it.
        control<QLineEdit>(*pane, "subjectField")->setMaxLength(100);
        control<QLineEdit>(*pane, "subjectField")->setText(QString(c.subject, QLatin1Char('s')));
        control<QTextEdit>(*pane, "messageView")->setPlainText(QString(c.message, QLatin1Char('m')));
        // 75 subject characters and 32767 message characters pass; one more of either fails.
        EXPECT_EQ(pane->validatePreferenceData(), c.valid);
    }
}

TEST_F(MessagingPane, SavesIntoTheSessionAndTheMembersDefaults) {
    logIn();
    session.setScrambleQMs(true);
    // 110 is off the list, so the pop-up shows item 4 and a save writes 50.
    session.setScrambleLevel(110);
    // 75 shows as rating item 1, which saves 100.
    session.setScrambleNegativeUserLevel(75);
    auto pane = makePane();
    EXPECT_EQ(control<QComboBox>(*pane, "scrambleLevelPopUp")->currentIndex(), 4);
    EXPECT_EQ(control<QLineEdit>(*pane, "subjectField")->text(), "Away Message");
    control<QCheckBox>(*pane, "palsOnlyCheckbox")->setChecked(true);
    control<QTextEdit>(*pane, "messageView")->setPlainText(QStringLiteral("Back soon"));
    // Unticking scrambling greys out what depends on it; those values are still saved.
    control<QCheckBox>(*pane, "scrambleImagesCheckbox")->click();
    EXPECT_FALSE(control<QComboBox>(*pane, "ratingPopUp")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(*pane, "dontScramblePalsCheckbox")->isEnabled());
    pane->savePreferenceData();

    EXPECT_TRUE(session.onlyQMFromPals());
    EXPECT_FALSE(session.scrambleQMs());
    EXPECT_EQ(session.scrambleLevel(), 50);
    EXPECT_EQ(session.scrambleNegativeUserLevel(), 100);
    EXPECT_EQ(stored(key(userkeys::awayMessageBody)), "<string>Back soon</string>");
    EXPECT_EQ(stored(key(userkeys::dontScramblePals)), "<true/>");
    // The picture was not touched: no file.
    EXPECT_FALSE(QFileInfo::exists(picturePath()));
}

TEST_F(MessagingPane, AChangedPictureIsWrittenAsTIFFAndReadBack) {
    logIn();
    auto pane = makePane();
    // 640 by 480; the saved TIFF reports half that, 320 by 240.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString imported = folder.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(imported));
    // A file that doesn't exist makes the import fail.
    EXPECT_FALSE(pane->importPictureFile(folder.filePath(QStringLiteral("missing.png"))));
    ASSERT_TRUE(pane->importPictureFile(imported));
    pane->savePreferenceData();
    const QString info = tiffinfo(picturePath());
    EXPECT_TRUE(info.contains("Image Width: 320 Image Length: 240")) << info.toStdString();

    // The next window shows it, and saving without touching it leaves the file alone.
    const QDateTime written = QFileInfo(picturePath()).lastModified();
    auto next = makePane();
    EXPECT_EQ(next->pictureWell()->image().size(), QSize(320, 240));
    EXPECT_EQ(next->pictureWell()->image().pixelColor(10, 10), QColor(Qt::darkGreen));
    // Lets the clock move on, so any rewrite would show a new modification time.
    QTest::qWait(20);
    next->savePreferenceData();
    EXPECT_EQ(QFileInfo(picturePath()).lastModified(), written);

    // The default picture chosen with its button is written like any other.
    control<QPushButton>(*next, "defaultPictureButton")->click();
    next->savePreferenceData();
    EXPECT_NE(QFileInfo(picturePath()).lastModified(), written);
}

TEST_F(MessagingPane, OutsideASessionEverythingIsDisabled) {
    auto pane = makePane();
    for (const char *name : {"palsOnlyCheckbox", "scrambleImagesCheckbox", "minimumFontSizeCheckbox"})
        EXPECT_FALSE(control<QCheckBox>(*pane, name)->isEnabled()) << name;
    EXPECT_TRUE(control<QTextEdit>(*pane, "messageView")->isReadOnly());
    EXPECT_FALSE(control<QPushButton>(*pane, "importButton")->isEnabled());
    // Even outside a session, the well still holds an image.
    EXPECT_FALSE(pane->pictureWell()->image().isNull());
}
