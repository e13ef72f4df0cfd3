/*
 * Checks FirstResponder, the record of which view holds a window's keyboard. acceptsFirstResponder
 * decides which widgets may hold it: views and text entry that take focus, but not controls,
 * labels or menu bars. In an active window the record follows focus changes. It keeps its view
 * while focus passes through controls and menus, and it posts kValidateToolbarButtons from the
 * window only when its view changes. makeFirstResponder sets the view directly, and the record
 * stops answering a view that is hidden, moved to another window or deleted.
 */
#include "platform/windows/FirstResponder.h"

#include "platform/NotificationCenter.h"
#include "platform/windows/WindowNotifications.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window with one of each kind of widget the member meets, shown and active.
struct Window {
    // Every widget below is parented to window, so each is deleted with it.
    QWidget window;
    QMenuBar *menuBar = new QMenuBar(&window);
    QTableView *table = new QTableView(&window);
    QTreeView *outline = new QTreeView(&window);
    QLineEdit *field = new QLineEdit(&window);
    QTextEdit *text = new QTextEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("Zoom"), &window);
    QComboBox *popUp = new QComboBox(&window);
    QSlider *slider = new QSlider(Qt::Horizontal, &window);
    QTabBar *tabs = new QTabBar(&window);

    Window() {
        auto *layout = new QHBoxLayout(&window);
        layout->setMenuBar(menuBar);
        menuBar->addMenu(QStringLiteral("&Pals"))->addAction(QStringLiteral("View Profile"));
        for (QWidget *w :
             std::initializer_list<QWidget *>{table, outline, field, text, button, popUp, slider, tabs})
            layout->addWidget(w);
        popUp->addItems({QStringLiteral("Online"), QStringLiteral("Away")});
        tabs->addTab(QStringLiteral("Community"));
        tabs->addTab(QStringLiteral("Video Chat"));
        for (QWidget *control : std::initializer_list<QWidget *>{button, popUp, slider, tabs})
            control->setFocusPolicy(Qt::StrongFocus); // the keyboard can go there: the record stays
    }
    // Returns false when the window did not become active within QTest's wait; the focus tests
    // assert on it before anything else.
    bool showActive() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Counts the window's "validateToolbarButtons" posts.
struct Posts {
    // The observer object gives the registration its identity, and the registration names window
    // as the sender, so only this window's posts are counted.
    QObject observer;
    int count = 0;
    explicit Posts(QWidget &window) {
        NotificationCenter::defaultCenter().addObserver(&observer, QLatin1String(kValidateToolbarButtons),
                                                        &window, [this](const Notification &) { ++count; });
    }
};

} // namespace

TEST(FirstResponder, OnlyViewsThatTakeTheKeyboardForThemselvesAcceptIt) {
    QWidget window;
    QLineEdit unfocusable(&window);
    unfocusable.setFocusPolicy(Qt::NoFocus);
    QComboBox editable(&window);
    editable.setEditable(true);
    const struct {
        const char *name;
        std::unique_ptr<QWidget> widget;
        bool accepts;
    } cases[] = {
        {"table", std::make_unique<QTableView>(&window), true},
        {"outline", std::make_unique<QTreeView>(&window), true},
        {"list, gallery", std::make_unique<QListView>(&window), true},
        {"text field", std::make_unique<QLineEdit>(&window), true},
        {"text view", std::make_unique<QTextEdit>(&window), true},
        {"plain text view", std::make_unique<QPlainTextEdit>(&window), true},
        {"number field", std::make_unique<QSpinBox>(&window), true},
        {"push button", std::make_unique<QPushButton>(&window), false},
        {"tool button", std::make_unique<QToolButton>(&window), false},
        {"check box", std::make_unique<QCheckBox>(&window), false},
        {"pop-up", std::make_unique<QComboBox>(&window), false},
        {"slider", std::make_unique<QSlider>(&window), false},
        {"tab bar", std::make_unique<QTabBar>(&window), false},
        {"menu bar", std::make_unique<QMenuBar>(&window), false},
        {"label", std::make_unique<QLabel>(&window), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case but the label gets StrongFocus, so the answer rests on the kind of widget and
        // not on its policy: a button or pop-up that can take the keyboard is still refused.
        c.widget->setFocusPolicy(qobject_cast<QLabel *>(c.widget.get()) ? Qt::NoFocus : Qt::StrongFocus);
        EXPECT_EQ(FirstResponder::acceptsFirstResponder(c.widget.get()), c.accepts);
    }
    EXPECT_TRUE(FirstResponder::acceptsFirstResponder(&editable)) << "an editable pop-up is a text field";
    EXPECT_FALSE(FirstResponder::acceptsFirstResponder(&unfocusable)) << "a field the keyboard never reaches";
    EXPECT_FALSE(FirstResponder::acceptsFirstResponder(nullptr));
}

// The keyboard of the active window moves as a click or Tab moves it; the record follows it into views
// only and tells the toolbars each time it changes.
TEST(FirstResponder, FollowsTheKeyboardIntoViewsAndKeepsItsViewThroughControlsAndMenus) {
    Window w;
    ASSERT_TRUE(w.showActive());
    // of() answers one record for the window and for any widget inside it, as the next check
    // shows.
    const FirstResponder *record = FirstResponder::of(&w.window);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(FirstResponder::of(w.table), record) << "one record a window";
    Posts posts(w.window);
    // Each step moves the keyboard, then names the view the record should hold and the running
    // total of posts. The total rises only at the table, the field and the text view, where the
    // view changes; choosing the table a second time adds nothing.
    const struct {
        const char *name;
        std::function<void()> move;
        QWidget *responder;
        int posts;
    } steps[] = {
        {"a click in the outline", [&] { w.outline->setFocus(Qt::MouseFocusReason); }, w.outline, 1},
        {"a button", [&] { w.button->setFocus(Qt::TabFocusReason); }, w.outline, 1},
        {"a pop-up", [&] { w.popUp->setFocus(Qt::TabFocusReason); }, w.outline, 1},
        {"the pop-up's list open", [&] { w.popUp->showPopup(); }, w.outline, 1},
        {"the list closed", [&] { w.popUp->hidePopup(); }, w.outline, 1},
        {"a slider", [&] { w.slider->setFocus(Qt::TabFocusReason); }, w.outline, 1},
        {"a tab bar", [&] { w.tabs->setFocus(Qt::TabFocusReason); }, w.outline, 1},
        {"the menu bar by the keyboard", [&] { w.menuBar->setFocus(Qt::MenuBarFocusReason); }, w.outline, 1},
        {"the table", [&] { w.table->setFocus(Qt::TabFocusReason); }, w.table, 2},
        {"the table again", [&] { w.table->setFocus(Qt::MouseFocusReason); }, w.table, 2},
        {"a text field", [&] { w.field->setFocus(Qt::MouseFocusReason); }, w.field, 3},
        {"a text view", [&] { w.text->setFocus(Qt::MouseFocusReason); }, w.text, 4},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.move();
        // Lets the focus events be delivered before the record is read.
        QApplication::processEvents();
        EXPECT_EQ(record->view(), step.responder);
        EXPECT_EQ(posts.count, step.posts);
    }
}

TEST(FirstResponder, MakeFirstResponderTakesOnlyAViewOfItsOwnWindowActiveOrNot) {
    Window w, other;
    w.window.show();
    ASSERT_TRUE(other.showActive()); // the window of the record is not the active one
    FirstResponder *record = FirstResponder::of(&w.window);
    Posts posts(w.window);
    // makeFirstResponder works on a window that is not active and also makes the view the window's
    // focus widget. A second call with the same view changes nothing and posts nothing.
    EXPECT_TRUE(record->makeFirstResponder(w.outline));
    EXPECT_EQ(record->view(), w.outline);
    EXPECT_EQ(w.window.focusWidget(), w.outline) << "the view has the window's keyboard";
    EXPECT_EQ(posts.count, 1);
    EXPECT_TRUE(record->makeFirstResponder(w.outline));
    EXPECT_EQ(posts.count, 1) << "nothing changed";
    // Controls, a view of another window and null are each refused, and each refusal leaves the
    // outline in place.
    for (QWidget *refused : std::initializer_list<QWidget *>{w.button, w.popUp, other.table, nullptr}) {
        EXPECT_FALSE(record->makeFirstResponder(refused));
        EXPECT_EQ(record->view(), w.outline);
    }
    // A focus moved by code while the window is not active is what the member finds there.
    w.field->setFocus();
    EXPECT_EQ(record->view(), w.field);
    EXPECT_NE(FirstResponder::of(&other.window), record) << "the other window has its own";
}

TEST(FirstResponder, ForgetsAViewThatIsDeletedOrLeavesAndAnswersNoneWhileItIsHidden) {
    Window w, other;
    other.window.show();
    ASSERT_TRUE(w.showActive());
    FirstResponder *record = FirstResponder::of(&w.window);
    ASSERT_TRUE(record->makeFirstResponder(w.table));
    // The button takes the keyboard but, being a control, leaves the table as the record's view;
    // hiding the table is what makes the record answer none.
    w.button->setFocus(Qt::TabFocusReason);
    w.table->hide(); // its tab is no longer shown
    EXPECT_EQ(record->view(), nullptr);
    w.table->show();
    // The hidden view was kept, only answered as none meanwhile, so showing it brings it back.
    EXPECT_EQ(record->view(), w.table);

    ASSERT_TRUE(record->makeFirstResponder(w.text));
    w.text->setParent(&other.window); // its pane moved into a window of its own
    EXPECT_EQ(record->view(), nullptr);
    w.text->setParent(&w.window);
    EXPECT_EQ(record->view(), nullptr) << "back home it waits to be chosen again";

    ASSERT_TRUE(record->makeFirstResponder(w.outline));
    // Deleting the view also empties the record.
    delete w.outline;
    EXPECT_EQ(record->view(), nullptr);
}
