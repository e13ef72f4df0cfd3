/*
 * Checks that InterfaceForm::setUp builds the generated TestPanel form onto a given widget. The
 * widget takes the file's object name and window title, each member points to a child of that
 * widget, and label text is set to plain format.
 */
#include "platform/windows/InterfaceForm.h"
#include "ui_TestPanel.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// resources/ui/TestPanel.ui: a QWidget "TestPanel" holding a QLabel "titleField" and a QPushButton
// "okButton".

TEST(InterfaceForm, SetsUpTheFilesWidgetsAsTypedMembersWithPlainLabels) {
    QWidget parent;
    auto *panel = new QWidget(&parent);
    Ui::TestPanel form;
    InterfaceForm::setUp(form, panel);
    EXPECT_EQ(panel->objectName(), QStringLiteral("TestPanel"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Test Panel"));
    ASSERT_NE(form.titleField, nullptr);
    EXPECT_EQ(form.titleField->parentWidget(), panel);
    EXPECT_EQ(form.titleField->text(), QStringLiteral("Title"));
    EXPECT_EQ(form.titleField->textFormat(), Qt::PlainText) << "what goes in it later may come from outside";
    EXPECT_EQ(form.okButton->text(), QStringLiteral("OK"));
}
