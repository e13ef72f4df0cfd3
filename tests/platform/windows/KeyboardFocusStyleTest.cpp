/*
 * Checks KeyboardFocusStyle, the application style that decides which widgets the keyboard
 * reaches. Once it is installed, buttons, pop-ups, sliders and tab bars take focus by Tab only, so
 * a click on them leaves the keyboard where it was. Fields, editable pop-ups and views still take
 * it by a click, and scroll bars never take it. Tab and Ctrl+Tab move on from tables, lists and
 * text views instead of walking cells or typing a tab.
 */
#include "platform/windows/KeyboardFocusStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The program's style over Fusion, as the test driver's appearance has it, for the test's widgets.
class KeyboardFocusStyleTest : public testing::Test {
protected:
    // Fusion is set first so the program's style is installed over the same base on every
    // platform. TearDown puts plain Fusion back so later tests do not inherit the program's style.
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        KeyboardFocusStyle::install();
    }
    void TearDown() override { QApplication::setStyle(QStringLiteral("Fusion")); }
};

// A field, a table, a list, a text view and a button under each other, in one active window.
struct Column {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QTableView *table = new QTableView(&window);
    QListView *list = new QListView(&window);
    QTextEdit *text = new QTextEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("Zoom"), &window);
    QComboBox *popUp = new QComboBox(&window);
    // One 3 by 3 model feeds both the table and the list, so each has cells a Tab could walk.
    QStandardItemModel cells{3, 3};

    Column() {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{field, table, list, text, button, popUp})
            layout->addWidget(w);
        table->setModel(&cells);
        list->setModel(&cells);
        // A current cell is set so the Tab test can show afterwards that it did not move.
        table->setCurrentIndex(cells.index(0, 0));
        popUp->addItems({QStringLiteral("Online"), QStringLiteral("Away")});
    }
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

TEST_F(KeyboardFocusStyleTest, ControlsTakeTheFocusByTabOnlyAndFieldsAndViewsByAClickToo) {
    QWidget window;
    auto *given = new QPushButton(&window);
    given->setFocusPolicy(Qt::StrongFocus); // a policy of its own, set as it was made
    auto *editable = new QComboBox(&window);
    editable->setEditable(true);
    auto *table = new QTableView(&window);
    const struct {
        const char *name;
        QWidget *widget;
        Qt::FocusPolicy policy;
    } cases[] = {
        {"push button", new QPushButton(&window), Qt::TabFocus},
        {"button given strong focus", given, Qt::TabFocus},
        {"tool button", new QToolButton(&window), Qt::TabFocus},
        {"check box", new QCheckBox(&window), Qt::TabFocus},
        {"radio button", new QRadioButton(&window), Qt::TabFocus},
        {"pop-up", new QComboBox(&window), Qt::TabFocus},
        {"slider", new QSlider(&window), Qt::TabFocus},
        {"tab bar", new QTabBar(&window), Qt::TabFocus},
        {"scroll bar: never", new QScrollBar(&window), Qt::NoFocus},
        {"editable pop-up", editable, Qt::WheelFocus},
        {"text field", new QLineEdit(&window), Qt::StrongFocus},
        {"table", table, Qt::StrongFocus},
    };
    // Policies are read only after polishing, since a style acts on a widget when it polishes it;
    // even the button given StrongFocus is expected to end with TabFocus.
    window.ensurePolished();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->ensurePolished();
        EXPECT_EQ(c.widget->focusPolicy(), c.policy);
    }
    EXPECT_FALSE(table->tabKeyNavigation()) << "Tab moves on instead of walking the cells";
}

TEST_F(KeyboardFocusStyleTest, AClickOnAButtonOrPopUpLeavesTheKeyboardWhereItWas) {
    Column c;
    ASSERT_TRUE(c.showActive());
    // The typing is split around a click on the button. The second part goes to whatever has focus
    // after the click, so the field ends as "Hello there" only if the click left the keyboard in
    // it.
    c.field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(c.field, QStringLiteral("Hel"));
    QTest::mouseClick(c.button, Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lo there"));
    EXPECT_EQ(QApplication::focusWidget(), c.field);
    EXPECT_EQ(c.field->text(), QStringLiteral("Hello there"));
    // Opening the pop-up's list and closing it by code must also leave the field as the window's
    // focus widget.
    QTest::mouseClick(c.popUp, Qt::LeftButton);
    c.popUp->hidePopup();
    EXPECT_EQ(c.window.focusWidget(), c.field);
}

TEST_F(KeyboardFocusStyleTest, TabAndCtrlTabMoveOnFromListsTablesAndTextViews) {
    Column c;
    ASSERT_TRUE(c.showActive());
    // Each case puts the keyboard on one view and presses one key. Shift+Tab arrives as
    // Key_Backtab with Shift. Focus moves in layout order: field, table, list, text view, button.
    const struct {
        const char *name;
        QWidget *from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *to;
    } cases[] = {
        {"Tab from the table", c.table, Qt::Key_Tab, Qt::NoModifier, c.list},
        {"Shift+Tab from the table", c.table, Qt::Key_Backtab, Qt::ShiftModifier, c.field},
        {"Ctrl+Tab from the table", c.table, Qt::Key_Tab, Qt::ControlModifier, c.list},
        {"Ctrl+Shift+Tab from the list", c.list, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         c.table},
        {"Tab from the list", c.list, Qt::Key_Tab, Qt::NoModifier, c.text},
        {"Ctrl+Tab from the text view, which types Tab", c.text, Qt::Key_Tab, Qt::ControlModifier, c.button},
        {"Ctrl+Shift+Tab from the text view", c.text, Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, c.list},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The focus is set before each key, so every case starts from its own view whatever the
        // case before it left.
        k.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(k.from, k.key, k.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), k.to);
    }
    EXPECT_EQ(c.table->currentIndex(), c.cells.index(0, 0)) << "no Tab walked the cells";
    // The text view stayed empty, so neither Tab nor Ctrl+Tab typed a tab character into it.
    EXPECT_TRUE(c.text->toPlainText().isEmpty());
}
