/*
 * Tests the preferences window controller with three fake panes that log every call into one
 * shared list, so the tests can check which pane methods ran and in what order. Each pane's view
 * reports a fixed size, which makes the window's change in size on switching predictable. open()
 * builds the controller on the heap and returns a QPointer. The tests flush deferred deletions and
 * then check whether closing, cancelling or saving destroyed the controller. The last pane shown
 * is kept in the shared fixture's defaults.
 */
#include "setup/ModalPreferencesWindowController.h"
#include "platform/NotificationCenter.h"
#include "protocols/PreferencesWindow.h"
#include "setup/PaneFixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// What the panes were asked, in order, across all of them.
QStringList calls;

// A pane's view of a set size.
class SizedView : public QLabel {
public:
    // Reports the same size as both hint and minimum, so the window's size difference between
    // panes comes out exactly.
    SizedView(const QString &text, QSize size)
        : QLabel(text)
        , size_(size) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

class FakePane : public ModalPreferencePaneProtocol {
public:
    // valid sets what validatePreferenceData answers, which lets a test make one pane refuse.
    FakePane(QString name, QSize size, bool valid = true)
        : name_(std::move(name))
        , size_(size)
        , valid_(valid) {}
    // Builds the view on first request and keeps returning the same one.
    QWidget *paneView() override {
        if (!view_) view_ = std::make_unique<SizedView>(name_, size_);
        return view_.get();
    }
    QString paneName() const override { return name_; }
    QIcon paneIcon() const override { return {}; }
    QString paneToolTip() const override { return name_ + QStringLiteral(" settings"); }
    bool allowsHorizontalResizing() const override { return false; }
    bool allowsVerticalResizing() const override { return false; }
    void setupPreferenceData() override { calls << QStringLiteral("setup ") + name_; }
    void savePreferenceData() override { calls << QStringLiteral("save ") + name_; }
    bool validatePreferenceData() override {
        calls << QStringLiteral("validate ") + name_;
        return valid_;
    }
    void paneIsBecomingActive() override { calls << QStringLiteral("active ") + name_; }
    // Only Sounds offers no help, so the test can see the help button turn off.
    bool isHelpAvailable() const override { return name_ != QStringLiteral("Sounds"); }
    void showHelp() override { calls << QStringLiteral("help ") + name_; }

private:
    QString name_;
    QSize size_;
    bool valid_;
    std::unique_ptr<SizedView> view_;
};

class PreferencesWindowShell : public PaneFixture {
protected:
    // The call list is global, so each test begins with it empty.
    void SetUp() override { calls.clear(); }

    // General, Messaging and Sounds, of three sizes; Messaging refuses when asked to.
    QPointer<ModalPreferencesWindowController> open(bool messagingValid = true) {
        std::vector<ModalPreferencesWindowController::Pane> panes;
        panes.push_back(std::make_unique<FakePane>(QStringLiteral("General"), QSize(300, 200)));
        panes.push_back(
            std::make_unique<FakePane>(QStringLiteral("Messaging"), QSize(420, 320), messagingValid));
        panes.push_back(std::make_unique<FakePane>(QStringLiteral("Sounds"), QSize(260, 150)));
        // Created with new and not deleted here. The QPointer lets a test see the controller
        // destroy itself once it closes.
        auto *controller = new ModalPreferencesWindowController(std::move(panes), defaults);
        controller->showWindow();
        return controller;
    }
    // Runs pending deleteLater calls now, without waiting for the event loop, so a controller that
    // scheduled its own deletion is gone by the time the test checks.
    static void endOfEvent() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

// With nothing stored, an unknown pane name or an empty string, the window opens on the first
// pane, General. A stored name that a pane has opens that pane.
TEST_F(PreferencesWindowShell, FillsEachPaneOnceAndOpensOnThePaneShownLast) {
    const struct {
        const char *stored;
        const char *opensOn;
    } cases[] = {{nullptr, "General"}, {"Messaging", "Messaging"}, {"Profile", "General"}, {"", "General"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        calls.clear();
        if (c.stored)
            defaults.setString(QString::fromLatin1(c.stored), ModalPreferencesWindowController::kLastPaneKey);
        else
            defaults.removeObject(ModalPreferencesWindowController::kLastPaneKey);
        QPointer<ModalPreferencesWindowController> controller = open();
        ModalPreferencesWindowController *shell = controller.data();
        ASSERT_NE(shell, nullptr);
        // Setup runs for every pane, in the given order, before anything else is logged.
        EXPECT_EQ(calls.mid(0, 3), (QStringList{"setup General", "setup Messaging", "setup Sounds"}));
        EXPECT_EQ(shell->selectedPaneName(), QLatin1String(c.opensOn));
        EXPECT_EQ(shell->window()->windowTitle(), QLatin1String(c.opensOn));
        EXPECT_TRUE(shell->toolbarItem(QLatin1String(c.opensOn))->isChecked());
        // The tooltip is compared in the form Qt::convertFromPlainText gives.
        EXPECT_EQ(shell->toolbarItem(QStringLiteral("Sounds"))->toolTip(),
                  Qt::convertFromPlainText(QStringLiteral("Sounds settings")));
        shell->cancel();
        endOfEvent();
        EXPECT_TRUE(controller.isNull());
    }
}

TEST_F(PreferencesWindowShell, SwitchingFitsThePaneKeepsTheTopEdgeAndRemembersIt) {
    QPointer<ModalPreferencesWindowController> controller = open();
    ModalPreferencesWindowController *shell = controller.data();
    ASSERT_NE(shell, nullptr);
    QMainWindow *window = shell->window();
    // Lets the window be laid out and placed before its geometry is read.
    QTest::qWait(50);
    const int top = window->geometry().top();
    const QSize general = window->size();

    shell->toolbarItem(QStringLiteral("Messaging"))->trigger();
    EXPECT_EQ(shell->selectedPaneName(), "Messaging");
    // Messaging's 420 by 320 view is 120 larger each way than General's 300 by 200. The window
    // grows by exactly that while its top edge stays where it was.
    EXPECT_EQ(window->size() - general, QSize(120, 120));
    EXPECT_EQ(window->geometry().top(), top);
    EXPECT_EQ(defaults.stringForKey(ModalPreferencesWindowController::kLastPaneKey), "Messaging");
    EXPECT_TRUE(calls.contains("active Messaging"));

    // The pane shown already: nothing happens. A name no pane has: nothing changes.
    calls.clear();
    shell->toolbarItem(QStringLiteral("Messaging"))->trigger();
    shell->showPanelNamed(QStringLiteral("Profile"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(shell->selectedPaneName(), "Messaging");

    // Help follows the pane shown.
    auto *help = window->findChild<QPushButton *>(QStringLiteral("helpButton"));
    help->click();
    EXPECT_EQ(calls, QStringList{"help Messaging"});
    shell->showPanelNamed(QStringLiteral("Sounds"));
    EXPECT_FALSE(help->isEnabled());
    // This window was never closed, so the test deletes it directly.
    delete controller.data();
}

TEST_F(PreferencesWindowShell, SaveValidatesInTheOrderShownThenSavesWritesAndAnnounces) {
    int announced = 0;
    QObject observer;
    // Counts every save announcement made while the observer exists.
    NotificationCenter::defaultCenter().addObserver(&observer,
                                                    QString::fromLatin1(kPreferencesSavedNotification),
                                                    nullptr, [&](const Notification &) { ++announced; });

    // A refusal: the panes after it are not asked, none saves, the window stays.
    QPointer<ModalPreferencesWindowController> refused = open(false);
    calls.clear();
    refused->save();
    // Validation stops at the first refusal: Sounds is never asked and no pane saves.
    EXPECT_EQ(calls, (QStringList{"validate General", "validate Messaging"}));
    endOfEvent();
    ASSERT_FALSE(refused.isNull());
    EXPECT_EQ(announced, 0);
    // A refused save leaves the window open, so the test deletes it directly.
    delete refused.data();

    QPointer<ModalPreferencesWindowController> controller = open();
    ModalPreferencesWindowController *shell = controller.data();
    ASSERT_NE(shell, nullptr);
    // Sounds is shown, yet validation still starts with General: panes are asked in their given
    // order, not with the current pane first.
    shell->showPanelNamed(QStringLiteral("Sounds"));
    calls.clear();
    shell->save();
    EXPECT_EQ(calls, (QStringList{"validate General", "validate Messaging", "validate Sounds", "save General",
                                  "save Messaging", "save Sounds"}));
    EXPECT_EQ(announced, 1);
    // The pane shown at save time is written as the last pane.
    EXPECT_EQ(stored(ModalPreferencesWindowController::kLastPaneKey), "<string>Sounds</string>");
    endOfEvent();
    EXPECT_TRUE(controller.isNull());
}

TEST_F(PreferencesWindowShell, CancelAndTheCloseControlSaveNothing) {
    for (const bool byCloseControl : {false, true}) {
        SCOPED_TRACE(byCloseControl ? "close control" : "Cancel");
        QPointer<ModalPreferencesWindowController> controller = open();
        ModalPreferencesWindowController *shell = controller.data();
        ASSERT_NE(shell, nullptr);
        calls.clear();
        if (byCloseControl) {
            shell->window()->close();
            // The short wait lets the close run its course before deferred deletions are flushed.
            QTest::qWait(20);
        } else {
            shell->window()->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        }
        endOfEvent();
        EXPECT_TRUE(controller.isNull());
        // Neither way validates or saves anything, yet both destroy the controller.
        EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    }
}
