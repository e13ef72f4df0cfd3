/*
 * Tests emoticon parsing, loading of the emoticon table, and the one picker window the program
 * shares. parsed() runs text through parseEmoticons in a QTextDocument and turns each inserted
 * picture into "#", so the expected results read as plain strings. The table test reads the
 * default table, then a list in a temporary folder where one named picture is missing, which must
 * make loading fail as a whole. The picker tests create the controller, show it over a window and
 * button, listen for the insert notification and dispose of the controller at the end.
 */
#include "ui/Emoticons.h"
#include "platform/NotificationCenter.h"
#include "ui/EmoticonCell.h"
#include "ui/EmoticonWindowController.h"
#include "ui/UINotifications.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// QTextDocument's plain text shows each inline picture as the object replacement character,
// U+FFFC.
const QChar kPicture = QChar::ObjectReplacementCharacter;

// The text with each picture shown as "#".
QString parsed(const QString &text) {
    QTextDocument document;
    document.setPlainText(text);
    emoticons::parseEmoticons(&document);
    return document.toPlainText().replace(kPicture, u'#');
}

} // namespace

// A form becomes a picture only with whitespace or an edge of the text on both sides. A letter,
// digit, dot or another form right beside it leaves it as typed, as in ":)a", "1:)", ":):)" and
// ":o:O".
TEST(Emoticons, OnlyFormsThatStandAloneBecomePictures) {
    const QList<std::pair<QString, QString>> cases{
        {":)", "#"},
        {"hi :) there", "hi # there"},
        {":) first", "# first"},
        {"line\n:)", "line\n#"},
        {"tab\t:-)\n", "tab\t#\n"},
        {":)a", ":)a"},
        {"a:)", "a:)"},
        {":).", ":)."},
        {"1:)", "1:)"},
        {":) :)", "# #"},
        {":):)", ":):)"},
        {">:(", "#"}, // the angry face, not a frown after ">"
        {":P :p", "# #"},
        {":o:O", ":o:O"},
        {"XD <3", "# #"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parsed(text), expected) << text.toStdString();
}

TEST(Emoticons, TheTableIsReadWithItsPicturesOrNotAtAll) {
    const auto table = emoticons::loadEmoticons();
    ASSERT_TRUE(table);
    // The default table has exactly one entry per picker cell. Entry 1 is the smile, with both its
    // forms, its name and non-empty image bytes.
    ASSERT_EQ(table->size(), EmoticonWindowController::kCellCount);
    EXPECT_EQ(table->at(1).value(emoticons::asciiKey).toStringList(), QStringList({":)", ":-)"}));
    EXPECT_EQ(table->at(1).value(emoticons::smileyNameKey), "Smile");
    EXPECT_FALSE(table->at(1).value(emoticons::imageDataKey).toByteArray().isEmpty());

    // One picture missing: no table, so nothing is replaced.
    QTemporaryDir folder;
    // Only Smile.png is copied, while the list written below also names a picture called Gone,
    // which the folder lacks.
    QFile::copy(emoticons::kPictureFolder + QStringLiteral("/Smile.png"),
                folder.filePath(QStringLiteral("Smile.png")));
    QFile list(folder.filePath(QStringLiteral("table.plist")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>SmileyList</key><array>
<dict><key>ASCII</key><array><string>:)</string></array><key>Filename</key><string>Smile</string></dict>
<dict><key>ASCII</key><array><string>:(</string></array><key>Filename</key><string>Gone</string></dict>
</array></dict></plist>)");
    list.close();
    // One missing picture makes loadEmoticons return nothing at all. readTable still reads both
    // entries of the list, and a list that does not exist reads as empty.
    EXPECT_FALSE(emoticons::loadEmoticons(list.fileName(), folder.path()));
    EXPECT_EQ(emoticons::readTable(list.fileName()).size(), 2);
    EXPECT_TRUE(emoticons::readTable(folder.filePath(QStringLiteral("none.plist"))).isEmpty());
}

TEST(EmoticonPicker, ChoosingInsertsOnceForTheOpeningButtonAndFadesOut) {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QWidget *pickerWindow = picker->window();
    ASSERT_TRUE(pickerWindow);
    ASSERT_EQ(picker->cells().size(), EmoticonWindowController::kCellCount);
    QWidget parent;
    QPushButton button(&parent);
    parent.show();
    QObject observer;
    QStringList inserted;
    // Each insert notification records its text and checks that the picker still names the button
    // it was opened for at the moment it posts.
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString::fromLatin1(kInsertEmoticon), nullptr, [&](const Notification &n) {
            inserted << n.userInfo.value(QStringLiteral("text")).toString();
            EXPECT_EQ(picker->parentButton(), &button);
        });
    picker->showOverWindow(&parent, &button);
    EXPECT_TRUE(pickerWindow->isVisible());

    // Pointing at a cell shows its form and name; leaving it clears both.
    EmoticonCell *smile = picker->cells().at(1);
    // Entering a cell fills the text and description fields. Only the exit of that same cell
    // clears them; another cell's exit leaves them as they are.
    picker->enterEmoticon(smile);
    EXPECT_EQ(picker->textField()->text(), ":)");
    EXPECT_EQ(picker->descriptionField()->text(), "Smile");
    picker->exitEmoticon(picker->cells().at(2)); // another cell's leaving keeps them
    EXPECT_EQ(picker->textField()->text(), ":)");
    picker->exitEmoticon(smile);
    EXPECT_TRUE(picker->textField()->text().isEmpty());
    EXPECT_TRUE(picker->descriptionField()->text().isEmpty());

    QElapsedTimer clock;
    clock.start();
    // One click posts exactly one insert and starts a fade. The wait allows up to 30 seconds, the
    // fade must take at least 180 ms, and after it the window is hidden and the button forgotten.
    smile->click();
    EXPECT_EQ(inserted, QStringList({":)"}));
    EXPECT_TRUE(picker->isFading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isFading(); }, 30000));
    EXPECT_GE(clock.elapsed(), 180);
    EXPECT_FALSE(pickerWindow->isVisible());
    EXPECT_EQ(picker->parentButton(), nullptr);
    EXPECT_EQ(inserted.size(), 1);

    // Shown again, losing the focus fades it out without inserting anything.
    picker->showOverWindow(&parent, &button);
    // Showing again starts fully opaque; losing key status then fades the picker out without
    // posting an insert.
    EXPECT_DOUBLE_EQ(picker->alpha(), 1.0);
    picker->windowDidResignKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->isFading(); }, 30000));
    EXPECT_EQ(inserted.size(), 1);
    // Disposes of the picker made by create() at the start of the test.
    EmoticonWindowController::dispose();
}

// The one picker of the program is no window's: the window it was last shown over may close for good
// while it shows, and the next window's button still opens it.
TEST(EmoticonPicker, OutlivesTheWindowItWasShownOver) {
    // The picker window is held through a QPointer, which turns null if the window is destroyed,
    // so the test can tell a hidden picker from one deleted along with the first window.
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QPointer<QWidget> pickerWindow = picker->window();
    const auto shown = [&] {
        const QWidget *window = pickerWindow.data();
        return window && window->isVisible();
    };
    ASSERT_TRUE(pickerWindow);
    auto *first = new QWidget;
    auto *firstButton = new QPushButton(first);
    first->show();
    picker->showOverWindow(first, firstButton);
    ASSERT_TRUE(shown());
    // Deleting the window it was shown over must hide the picker and clear its button, but the
    // picker window itself must survive.
    delete first;
    ASSERT_TRUE(pickerWindow) << "the picker went with the window";
    EXPECT_FALSE(shown());
    EXPECT_EQ(picker->parentButton(), nullptr);

    QWidget second;
    QPushButton secondButton(&second);
    second.show();
    picker->showOverWindow(&second, &secondButton);
    EXPECT_TRUE(shown());
    ASSERT_EQ(picker->cells().size(), EmoticonWindowController::kCellCount);
    QObject observer;
    QStringList inserted;
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString::fromLatin1(kInsertEmoticon), nullptr, [&](const Notification &n) {
            // Only inserts made for the second window's button are counted, so a picker still
            // naming a stale button would leave the list empty.
            if (picker->parentButton() == &secondButton)
                inserted << n.userInfo.value(QStringLiteral("text")).toString();
        });
    picker->cells().at(1)->click();
    EXPECT_EQ(inserted, QStringList({":)"}));
    EmoticonWindowController::dispose();
}
