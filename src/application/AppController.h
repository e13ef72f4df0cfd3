#pragma once

#include "application/OptionalWindows.h"
#include "application/UpdateChecker.h"
#include "platform/windows/ActionResponder.h"

#include <QAction>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMenuBar;
class SingleInstance;
class UserDefaults;

// The application delegate: registers the global defaults before anything reads them, sets up the
// shared facilities in a fixed order when launching ends and shows the login window or the
// first-run assistant, answers the menus, takes the program's own "orvo:" links, switches the
// member to Away and back while the machine is idle, and takes every subsystem down in a fixed
// order when the program ends. It is the application delegate of the action router: actions the
// active window does not take come here. One per process; main thread only.
class AppController : public QObject, public ActionResponder {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kIdleCheckInterval{2000};
    static inline const QString kFirstTimeSetupKey = QStringLiteral("firstTimeSetup");
    // Posted when the member flips spell checking.
    static inline const QString kUpdateSpellingCheckerPreferenceNotification =
        QStringLiteral("updateSpellingCheckerPreference");
    // The member's "check spelling while typing" setting, a per-user flag.
    static QString spellingKey(const QString &userName) {
        return QStringLiteral("checkSpellingAsYouType %1").arg(userName);
    }

    // The delegate once launching has ended; nullptr before.
    static AppController *sharedInstance();

    // The 14 global defaults; registering them never overwrites stored values.
    static QVariantMap globalDefaults();
    static void registerGlobalDefaults(UserDefaults &defaults);

    // windows: those of the menus that this build has. Makes the session object when there is none.
    explicit AppController(const OptionalWindows &windows = {}, QObject *parent = nullptr);
    ~AppController() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // Menus, built in code; each action's object name is its action name ("logOut:").
    QMenuBar *mainMenu() const { return mainMenu_.get(); }
    // Puts the program's menu bar into a top-level window (once; later calls answer the bar it has). The
    // bar shows the application's menus, shared by every window's bar.
    QMenuBar *installMenuBar(QWidget *window) const;
    static inline const QString kMenuBarName = QStringLiteral("programMenuBar");
    QMenu *dockMenu() const { return dockMenu_.get(); }
    QAction *action(const QString &name) const { return actions_.value(name); }
    const QList<QAction *> &onlineStateItems() const { return stateItems_; }
    const QList<QAction *> &dockOnlineStateItems() const { return dockStateItems_; }
    // The application's own actions; the others belong to the windows.
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    // Enabled by the item's action, the login state and whether the window it opens is built into the
    // program; the spelling item is also checked.
    bool validateMenuItem(QAction &item) override;
    // The staff item, inserted for members with staff rights and removed by reference.
    void insertCommunityConsoleItem();
    void removeCommunityConsoleItem();
    QAction *communityConsoleItem() const { return communityConsoleItem_; }
    QMenu *windowMenu() const { return windowMenu_; }

    // Entry points.
    void showLoginWindow();
    void showFirstTimeSetupWindow();
    void showMainWindow();
    // A link of the program's own scheme, from a later start or a clicked link.
    void getUrl(const QString &urlText);
    // The idle check, every 2 s while a session runs.
    void startIdleCheck();
    void stopIdleCheck();
    void checkIdleState();
    bool isAutoAway() const { return isAutoAway_; }
    bool isIdleTimerRunning() const { return idleTimer_ && idleTimer_->isActive(); }
    // Seconds since the last input; nullopt when unknown, which counts as active.
    using IdleSource = std::function<std::optional<double>()>;
    void setIdleSource(IdleSource source);
    // Observers.
    void setupOnlineState();
    void updatePreferences();

    // Later starts hand their links to this instance through the channel.
    void setInstanceChannel(SingleInstance *channel) { instanceChannel_ = channel; }
    const UpdateChecker &updater() const { return updater_; }
    // The application icon as it was at launch, shown again at logout and shutdown.
    void restoreApplicationIcon();

private:
    void buildMenus();
    QAction *addItem(QMenu *menu, const QString &title, const QString &actionName, int tag = 0,
                     const QString &image = QString());
    void perform(const QString &action, int tag);
    QMenu *addStateMenu(QMenu *parent, QList<QAction *> &items);
    void setMenuImages();
    void toggleContinuousSpellChecking();
    void joinCommunityRoom(const QVariantMap &server);
    static QIcon imageNamed(const QString &name);

    static AppController *s_instance;

    const OptionalWindows windows_;
    UpdateChecker updater_;
    std::unique_ptr<QMenuBar> mainMenu_;
    std::unique_ptr<QMenu> dockMenu_;
    QMap<QString, QAction *> actions_;
    QList<QAction *> stateItems_;
    QList<QAction *> dockStateItems_;
    QMenu *windowMenu_ = nullptr;
    QPointer<QAction> communityConsoleItem_;
    std::unique_ptr<QTimer> idleTimer_;
    bool isAutoAway_ = false;
    IdleSource idleSource_;
    SingleInstance *instanceChannel_ = nullptr;
    QIcon applicationIcon_;
    bool terminated_ = false;
};
