#pragma once

#include "mainwindow/MainWindowPanes.h"
#include "mainwindow/PalsDataSource.h"
#include "mainwindow/PaneWindowDelegate.h"
#include "mainwindow/RatingsOverlay.h"
#include "mainwindow/SelfViewWindowController.h"
#include "platform/windows/ActionResponder.h"
#include "ui/MenuValidator.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "mainwindow/RatesController.h"
#include "mainwindow/VideoChatWindow.h"
#include "media/windows/LocalVideoGLView.h"
#include "ui/BannerImageView.h"
#include "ui/DWKOutlineView.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

class PanelController;
class SetupPalsWindowController;
class VideoChatPaneController;
class QuickMessagesController;
class CommunityController;
class CommunityPanel;
class DirectoryChatPane;

// The main window of a session: the Community, Quick Messages and Video Chat tabs, the pals outline,
// the self view with its frame rate, the online-state pop-up and the banner. It routes the window's menu
// and toolbar actions to the selected pal (when the pals outline has the keyboard) or to the selected
// tab's controller, validates them the same way, hosts the add-pal and refuse-user sheets for any window
// and asks before logging out. One per process; it outlives sessions. Main thread only.
class MainWindowController : public QObject, public ActionResponder, public MenuValidator {
    Q_OBJECT
public:
    enum Panel { Community = 0, QuickMessages = 1, VideoChat = 2 };

    static MainWindowController *sharedInstance(); // made on first use (without the optional panes)
    static MainWindowController *existingInstance() { return s_instance; } // nullptr before the first use
    // The one made first, made with these panes when there is none yet (the main window's opener).
    static MainWindowController *instanceWithPanes(const MainWindowPanes &panes);
    static void dispose();

    ~MainWindowController() override;

    VideoChatWindow *window() const { return window_; }
    PanelController *communityController() const { return panels_[Community]; }
    PanelController *quickMessagesController() const { return panels_[QuickMessages]; }
    PanelController *videoChatController() const { return panels_[VideoChat]; }
    // A pane's subsystem hands over its controller; the tab shows its view from then on. nullptr brings
    // the placeholder back. The controller must outlive its registration.
    void setPanelController(Panel panel, PanelController *controller);

    int communityTabIndex() const { return tabIndex_[Community]; }
    int quickMessagesTabIndex() const { return tabIndex_[QuickMessages]; }
    int videoChatTabIndex() const { return tabIndex_[VideoChat]; }

    void showWindow(QObject *sender = nullptr);
    void showCommunity();
    void showQuickMessages();
    void showVideoChat();
    void setFlaggedPanel(int panel, bool isFlagged, bool onlyIfHidden);
    void addPal(const QVariant &userID, const QString &name, QWidget *window);
    void addRefuseUser(const QVariant &userID, const QString &name, QWidget *window);
    void confirmLogout(QObject *sender = nullptr);

    // ActionResponder
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;
    // MenuValidator (toolbar buttons)
    bool validateMenuItem(const QAction &item) override;

    // Detached panes: the Quick Messages and Video Chat panes and the self view move into windows of
    // their own and back. The member's choice is kept per login name, so the next session opens them
    // detached again; forget clears it (the member closed the pane's window).
    void detatchQuickMessages();
    void detatchVideoChat();
    void detatchSelfView();
    void attachQuickMessages(bool forget);
    void attachVideoChat(bool forget);
    void attachSelfView(bool forget);
    bool isSelfViewDetached() const { return selfViewDetached_; }
    float palsSizeChange() const { return palsSizeChange_; }
    VideoChatWindow *quickMessagesWindow() const { return paneWindows_[QuickMessages].window; }
    VideoChatWindow *videoChatWindow() const { return paneWindows_[VideoChat].window; }
    SelfViewWindowController *selfViewWindowController() const { return selfView_; }

    // The member's own ratings over the window's top-right corner; an increase shows only for a change
    // the service reported.
    RatingsOverlay *ratingsOverlay() const { return ratingsOverlay_; }
    void updateRatings(bool showChange);

    // The Setup Pals window of the session, made on first use.
    SetupPalsWindowController *setupPalsWindowController();
    bool hasSetupPalsWindow() const { return setupPals_ != nullptr; }
    void disposeSetupPalsWindow();

    // Pal model changes.
    void willChangePals();
    // A pushed change (kPalsChangePushedKey) reloads the outline on the event loop's next turn, once for
    // every push that came before it, moving only the rows of the pals pushed (when the pushes named
    // them); any other change reloads it at once.
    void didChangePals(bool pushed = false, std::optional<qint64> pushedUserID = std::nullopt);
    void palsTableViewSelectionDidChange();
    void toggleHideFromPal();
    void renamePalOrGroup();
    void updatePreferences();
    void setupOnlineState();
    // The state of the Online State item that sent it (its tag), else of the pop-up's selected item.
    void changeOnlineState(const QObject *sender = nullptr);
    void pauseVideoToggle();
    void hideVideoToggle();
    void showNewVersionSheet();
    // The presence server no longer takes the session (the service restarted and forgot it): only a new
    // login brings the member back, which the sheet offers.
    void showLoginRefusedSheet();

    // Outlets and state that tests and neighbours read.
    DWKOutlineView *palsListView() const { return palsListView_; }
    PalsDataSource *palsDataSource() const { return palsDataSource_.get(); }
    QTabWidget *panelsTabView() const { return panelsTabView_; }
    QWidget *palsContainerView() const { return palsContainerView_; }
    QWidget *videoContainer() const { return videoContainer_; }
    LocalVideoGLView *videoFrame() const { return videoFrame_; }
    QLabel *fpsTextField() const { return fpsTextField_; }
    QComboBox *statePopUpButton() const { return statePopUpButton_; }
    QPushButton *showHideVideoButton() const { return showHideVideoButton_; }
    QMenu *palContextMenu() const { return contextMenu_; }
    RatesController *ratesController() const { return ratesController_.get(); }
    QDialog *newPalSheet() const { return newPalSheet_; }
    QDialog *refuseUserSheet() const { return refuseUserSheet_; }
    // Whether the pal actions go to the outline's selection: the outline is the window's first
    // responder.
    bool isPalsOutlineFocused() const;
    // The item of the outline's selected row (none when no row is selected).
    PalsDataSource::Item selectedItem() const;

private:
    explicit MainWindowController(const MainWindowPanes &panes);
    void loadInterface();
    void buildSheets();
    void buildContextMenu();
    void observeNotifications();
    void showNoVideo();
    void showCameraStatus(const VideoDigitizer &camera);
    void attachMainMenu();
    void firstShowOfSession();
    void bringMainWindowForward();
    void windowWillClose();
    bool hasAttachedSheet() const;
    void didSelectTab(int index);
    void restoreSelection();

    // The own window of a detachable pane and the tab view in it.
    struct PaneWindow {
        QPointer<VideoChatWindow> window;
        QPointer<QTabWidget> tabView;
        std::unique_ptr<PaneWindowDelegate> delegate;
    };
    void buildPaneWindow(Panel panel);
    void detach(Panel panel);
    void attach(Panel panel, bool forget);
    QString paneKey(Panel panel) const;
    QString userDefaultsKey(const QString &format) const;

    PanelController *panelAt(int tabIndex) const;
    // The directory chat whoever made this window handed it, else the community pane's.
    DirectoryChatPane *directoryChat() const;
    // The tab rule: the action goes to each listed pane whose tab is selected.
    void sendToSelectedTab(const QString &action, QObject *sender, std::initializer_list<Panel> panels);
    bool validateBySelectedTab(QAction &item) const;
    // The selected pal for the pal actions: outline focused, a pal on the selected row.
    PalUserPtr selectedPalForAction() const;
    // What the pal checks read of the outline's selection: how many of its rows the member sees selected
    // and, when that is one, its item. Read once for all the checks of a pass.
    struct PalSelection {
        int rows = 0;
        PalsDataSource::Item item;
    };
    PalSelection palSelection() const;
    // Exactly one row selected holding a pal.
    PalUserPtr singleSelectedPal() const;
    // For the checks that act on the outline's one selected row: nullopt unless the outline is the
    // first responder with exactly one row selected; else the row's pal, nullptr for a group.
    std::optional<PalUserPtr> focusedSinglePal() const;
    // Has every toolbar button and routed menu item checked; the checks of the pass share one reading of
    // the outline's selection.
    void validateToolbarButtons();
    bool isRendezvousPal(const PalUser &pal) const;
    void runPalAction(const QString &action, const PalUser &pal);
    QWidget *sheetParent(QWidget *window) const;
    // Shows a sheet over the window the action came from, or over the main window.
    void openSheet(QDialog *sheet, QWidget *window) const;

    static MainWindowController *s_instance;

    QPointer<VideoChatWindow> window_;
    QPointer<QTabWidget> panelsTabView_;
    QPointer<BannerImageView> bannerImageView_;
    QPointer<QWidget> palsContainerView_;
    QPointer<QLabel> palsLabel_;
    QPointer<DWKOutlineView> palsListView_;
    QPointer<QWidget> videoContainer_;
    QPointer<QLabel> videoLabel_;
    QPointer<LocalVideoGLView> videoFrame_;
    QPointer<QLabel> cameraIcon_;
    QPointer<QLabel> fpsTextField_;
    QPointer<QPushButton> pausePlayButton_;
    QPointer<QPushButton> showHideVideoButton_;
    QPointer<QPushButton> detachVideoButton_;
    QPointer<QComboBox> statePopUpButton_;
    QPointer<QMenu> contextMenu_;

    QPointer<QDialog> newPalSheet_;
    QPointer<QLineEdit> palNameField_;
    QPointer<QComboBox> palGroupPopUpButton_;
    QPointer<QDialog> adminNewPalSheet_;
    QPointer<QLineEdit> adminPalIDField_;
    QPointer<QLineEdit> adminPalNameField_;
    QPointer<QComboBox> adminPalGroupPopUpButton_;
    QPointer<QDialog> refuseUserSheet_;
    QPointer<QLabel> refuseNameField_;

    const MainWindowPanes panes_;
    std::unique_ptr<PalsDataSource> palsDataSource_;
    std::array<std::unique_ptr<PanelController>, 3> placeholders_;
    std::array<PanelController *, 3> panels_{};
    std::unique_ptr<VideoChatPaneController> videoChatPane_;
    std::unique_ptr<QuickMessagesController> quickMessages_;
    std::unique_ptr<CommunityController> community_;
    std::unique_ptr<CommunityPanel> communityPanel_;
    std::unique_ptr<RatesController> ratesController_;
    qint32 tempPalID_ = 0;
    qint32 tempRefuseID_ = 0;
    std::unique_ptr<QTimer> newVersionSheetTimer_;
    std::array<int, 3> tabIndex_{0, 1, 2};
    float palsSizeChange_ = 0;
    bool selfViewDetached_ = false;
    std::array<PaneWindow, 3> paneWindows_; // Community's stays empty
    QPointer<SelfViewWindowController> selfView_;
    QPointer<RatingsOverlay> ratingsOverlay_;
    std::unique_ptr<SetupPalsWindowController> setupPals_;
    PalsDataSource::Item savedSelection_;
    PalsDataSource::Item selectionToRestore_;
    bool hasSelectionToRestore_ = false;
    mutable std::optional<PalSelection> passSelection_; // read by the check pass under way
    int checkPasses_ = 0;                               // check passes under way (one inside another)
    bool reloadDue_ = false;                            // a reload for pushed changes is on its way
    bool loginRefusedShown_ = false; // the sheet told of the refusal the presence client reports
};
