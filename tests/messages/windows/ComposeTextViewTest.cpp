/*
 * Puts two compose windows side by side to check that an emoticon picked in the shared picker
 * lands only in the window whose button opened it, and that the picker sits just above that
 * button. It also checks that keypad Enter calls the send callback without adding text, while
 * Return adds a line break.
 */
#include "messages/windows/ComposeTextView.h"

#include "messages/windows/ComposeEmoticonPicker.h"
#include "ui/EmoticonCell.h"
#include "ui/EmoticonWindowController.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// One compose window's worth: a text and an emoticon button.
struct Composer {
    QWidget window;
    QPushButton *emoticonButton = new QPushButton(QStringLiteral(":-)"), &window);
    int enters = 0;
    // The callback counts each Enter press; text is declared after window, so window exists when
    // it is used as parent.
    ComposeTextView text{&window, [this] { ++enters; }};
    // Passed to listen as the context object of the text's connections.
    QObject observer;

    Composer() {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(emoticonButton);
        column->addWidget(text.textView());
        text.listen(
            &observer, [] { return QString(); }, emoticonButton);
        window.show();
    }
};

TEST(ComposeTextView, AnEmoticonGoesOnlyToTheWindowWhoseButtonOpenedThePickerAboveIt) {
    Composer first;
    Composer second;
    ComposeEmoticonPicker::show(&second.window, second.emoticonButton);
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    const QWidget *pickerWindow = picker ? picker->window() : nullptr;
    ASSERT_TRUE(pickerWindow);
    EXPECT_TRUE(pickerWindow->isVisible());
    // Above the button, 4 points in from its left edge.
    const QPoint corner = second.emoticonButton->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(pickerWindow->pos(), QPoint(corner.x() + 4, corner.y() - pickerWindow->height()));

    ASSERT_FALSE(picker->cells().isEmpty());
    picker->cells().at(1)->click();
    EXPECT_EQ(second.text.textView()->toPlainText(), QStringLiteral(":)"));
    EXPECT_TRUE(first.text.textView()->toPlainText().isEmpty());
    // Disposes of the shared picker, so a later test does not find this one still open.
    EmoticonWindowController::dispose();
}

TEST(ComposeTextView, EnterAsksToSendAndReturnBreaksTheLine) {
    Composer composer;
    QTextEdit *text = composer.text.textView();
    QTest::keyClicks(text, QStringLiteral("one"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("two"));
    QTest::keyClick(text, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(composer.enters, 1);
    // The only newline is Return's; keypad Enter added none.
    EXPECT_EQ(text->toPlainText(), QStringLiteral("one\ntwo"));
}

} // namespace
