// Spell checking of a one-line field over the system's hunspell dictionary: the words it does not know are
// underlined in red while checking is on, and only then. The field's menu pastes as its paste key does.
#include "ui/LineSpellingHighlighter.h"

#include "support/ContextMenus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Pixels of the widget's picture that are plainly red: the underline of a misspelled word.
int redPixels(QWidget &widget) {
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
        }
    return red;
}

// Counts the paste keys that reach a field, as a field that cleans what is pasted into it watches them.
class PasteKeyWatcher : public QObject {
public:
    int pastes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
            ++pastes;
        return false;
    }
};

} // namespace

TEST(LineSpellingHighlighter, UnderlinesMisspelledWordsWhileTurnedOn) {
    SpellChecker english(QStringLiteral("en_US"));
    ASSERT_TRUE(english.hasDictionary()) << "hunspell-en-us is part of the test set-up";
    EXPECT_EQ(english.misspelledRanges(QStringLiteral("Thiss isn't rihgt, 42nd Street")),
              (QList<SpellChecker::Range>{{0, 5}, {12, 5}}));
    EXPECT_TRUE(english.suggestions(QStringLiteral("rihgt")).contains(QStringLiteral("right")));

    QWidget frame;
    auto *field = new QLineEdit(&frame);
    auto *spelling = new LineSpellingHighlighter(field, &english);
    field->resize(300, 30);
    frame.show();
    field->setText(QStringLiteral("Thiss is wrongg"));
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty()) << "off until the member turns it on";
    EXPECT_EQ(redPixels(*field), 0);
    spelling->setContinuousSpellCheckingEnabled(true);
    EXPECT_EQ(spelling->misspelledRanges(), (QList<SpellChecker::Range>{{0, 5}, {9, 6}}));
    EXPECT_GT(redPixels(*field), 5);
    field->setText(QStringLiteral("This is right"));
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(*field), 0);
    field->setText(QStringLiteral("wrongg again"));
    spelling->setContinuousSpellCheckingEnabled(false);
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(*field), 0);
}

TEST(LineSpellingHighlighter, TheMenusPasteReachesTheFieldAsThePasteKey) {
    QLineEdit field;
    new LineSpellingHighlighter(&field);
    PasteKeyWatcher watcher;
    field.installEventFilter(&watcher);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    ASSERT_TRUE(contextmenus::choose(field, QStringLiteral("Paste")));
    EXPECT_EQ(field.text(), QStringLiteral("pasted"));
    EXPECT_EQ(watcher.pastes, 1);
}
