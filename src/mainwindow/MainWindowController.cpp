/*
 * Runs the session's main window: a tab view for the Community, Quick Messages and Video Chat
 * panes, the pals outline, the online-state pop-up and the camera's self view, plus separate
 * windows into which two panes and the self view can be detached. One shared instance is made on
 * first use from a MainWindowPanes; the constructor fills every pane slot with a placeholder, puts
 * the real controllers in, then loadInterface builds the widgets, sheets and notification
 * observers. Menu, toolbar and context-menu actions arrive as action names through ActionRouter
 * and MenuValidator: pal actions go to the outline's selection while it has focus, the others to
 * the pane of the selected tab. Pal changes arrive as will/did notifications around which the
 * outline's selection is saved and restored, and per-user keys record detached windows so the next
 * showWindow detaches them again.
 */
#include "mainwindow/MainWindowController.h"
#include "mainwindow/QuickMessagesController.h"

#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "application/InCallChatViews.h"
#include "community/windows/CommunityController.h"
#include "mainwindow/CommunityPanel.h"
#include "mainwindow/DirectoryChatPane.h"
#include "mainwindow/MiniProfilePane.h"
#include "mainwindow/PanelController.h"
#include "mainwindow/PlaceholderPanel.h"
#include "mainwindow/QuickMessagesWindowDelegate.h"
#include "mainwindow/RatesController.h"
#include "mainwindow/SetupPalsWindowController.h"
#include "mainwindow/VideoChatPaneController.h"
#include "mainwindow/VideoChatWindow.h"
#include "mainwindow/VideoChatWindowDelegate.h"
#include "media/VideoDigitizer.h"
#include "media/windows/LocalVideoGLView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/FirstResponder.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/DTSNotifications.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/ProfileCache.h"
#include "session/SessionNotifications.h"
#include "ui/BannerImageView.h"
#include "ui/ClickAction.h"
#include "ui/DWKOutlineView.h"
#include "ui/ElidingLabel.h"
#include "ui/ElidingPopUpButton.h"
#include "ui/ImageAndTextCell.h"
#include "ui/PlainLabel.h"
#include "ui/PlainMessageBox.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cerrno>

namespace {

namespace actions {
// These names match the object names of menu actions, which validateMenuItem and the context menu
// read as the action.
const QString showFullProfile = QStringLiteral("showFullProfile:");
const QString sendQuickMessage = QStringLiteral("sendQuickMessage:");
const QString sendVideoChatInvitation = QStringLiteral("sendVideoChatInvitation:");
const QString remove = QStringLiteral("delete:");
const QString saveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString customPrint = QStringLiteral("customPrint:");
const QString clear = QStringLiteral("clear:");
const QString refuseUser = QStringLiteral("refuseUser:");
const QString viewAccountInfo = QStringLiteral("viewAccountInfo:");
const QString sendPrivateMessage = QStringLiteral("sendPrivateMessage:");
const QString sendVMail = QStringLiteral("sendVMail:");
const QString refreshDirectory = QStringLiteral("refreshDirectory:");
const QString setupPals = QStringLiteral("setupPals:");
const QString changeOnlineState = QStringLiteral("changeOnlineState:");
const QString detatchQuickMessages = QStringLiteral("detatchQuickMessages:");
const QString detatchVideoChat = QStringLiteral("detatchVideoChat:");
const QString detatchSelfView = QStringLiteral("detatchSelfView:");
const QString renamePalOrGroup = QStringLiteral("renamePalOrGroup:");
const QString toggleHideFromPal = QStringLiteral("toggleHideFromPal:");
const QString confirmLogout = QStringLiteral("confirmLogout:");
const QString pauseVideoToggle = QStringLiteral("pauseVideoToggle:");
const QString hideVideoToggle = QStringLiteral("hideVideoToggle:");
const QString tableSelection = QStringLiteral("tableSelection:");
// Actions only the Quick Messages pane implements.
const QStringList quickMessagesOnly = {
    QStringLiteral("reply:"),        QStringLiteral("startSpeaking:"), QStringLiteral("stopSpeaking:"),
    QStringLiteral("play:"),         QStringLiteral("addPal:"),        QStringLiteral("ratePositive:"),
    QStringLiteral("rateNegative:"), QStringLiteral("blurImage:"),     QStringLiteral("sharpenImage:"),
};
} // namespace actions

// Notifications of other subsystems that the window follows.
const QString kPreferencesSavedNotification = QStringLiteral("preferencesSavedNotification");

// These "%@" formats are handed to the session's userDefaultsKey to make per-user keys.
const QString kSelfViewHiddenKey = QStringLiteral("selfViewHidden %@");
const QString kQuickMessagesWindowIsVisibleKey = QStringLiteral("QuickMessagesWindowIsVisible_%@");
const QString kVideoChatWindowIsVisibleKey = QStringLiteral("VideoChatWindowIsVisible_%@");
const QString kSelfViewWindowIsVisibleKey = QStringLiteral("SelfViewWindowIsVisible_%@");
// "%1" takes the user name through arg, giving one saved frame per member.
const QString kQuickMessagesWindowAutosaveName = QStringLiteral("QuickMessagesWindow_%1");
const QString kVideoChatWindowAutosaveName = QStringLiteral("VideoChatWindow_%1");
const QString kMainWindowAutosaveName = QStringLiteral("MainWindow_%1");
// Pixels by which hideVideoToggle shrinks or grows the video container on each call.
constexpr int kSelfViewSlide = 120;
// The state pop-up's item shown while the member is not present (after the four states).
constexpr int kNotConnectedItem = 4;
// Interval at which the new-version sheet is tried again while another sheet is open.
constexpr int kNewVersionRetryMs = 10000;

QPixmap imageNamed(const QString &name) {
    return PalsDataSource::imageNamed(name);
}

} // namespace

MainWindowController *MainWindowController::s_instance = nullptr;

MainWindowController *MainWindowController::sharedInstance() {
    // The panes count only on the first call; later calls return the existing instance whatever
    // panes they pass.
    return instanceWithPanes(MainWindowPanes{});
}

MainWindowController *MainWindowController::instanceWithPanes(const MainWindowPanes &panes) {
    if (!s_instance) s_instance = new MainWindowController(panes);
    return s_instance;
}

void MainWindowController::dispose() {
    delete s_instance;
    s_instance = nullptr;
}

MainWindowController::MainWindowController(const MainWindowPanes &panes)
    : panes_(panes)
    , palsDataSource_(std::make_unique<PalsDataSource>()) {
    // Every slot starts with its placeholder, so panels_ never holds null and the loops over it
    // need no checks.
    placeholders_[Community] = std::make_unique<PlaceholderPanel>(tr("Community"));
    placeholders_[QuickMessages] = std::make_unique<PlaceholderPanel>(tr("Quick Messages"));
    placeholders_[VideoChat] = std::make_unique<PlaceholderPanel>(tr("Video Chat"));
    for (int i = 0; i < 3; ++i)
        panels_[i] = placeholders_[i].get();
    quickMessages_ = std::make_unique<QuickMessagesController>(panes_.speech);
    // The quick messages pane flags its own tab wherever it sits; while the pane is detached its
    // tab index is -1 and setFlaggedPanel ignores it.
    quickMessages_->setTabFlagger(
        [this](bool flagged) { setFlaggedPanel(quickMessagesTabIndex(), flagged, false); });
    quickMessages_->setDetacher([this] { detatchQuickMessages(); });
    panels_[QuickMessages] = quickMessages_.get();
    // The community controller reaches back through Host: refusing a user opens the refuse sheet,
    // and its tab is flagged only while another tab is shown.
    community_ = std::make_unique<CommunityController>(CommunityController::Host{
        [this](qint32 userID, const QString &name, QWidget *window) { addRefuseUser(userID, name, window); },
        [this] { setFlaggedPanel(communityTabIndex(), false, false); },
        [this] { setFlaggedPanel(communityTabIndex(), true, true); }});
    // The adapter stands in the Community slot, so the window drives the controller through the
    // common pane interface.
    communityPanel_ = std::make_unique<CommunityPanel>(*community_);
    panels_[Community] = communityPanel_.get();
    // Loaded last, because setPanelController and the panes' setWindow need panels_ filled.
    loadInterface();
}

MainWindowController::~MainWindowController() {
    // Observers go first, so no notification reaches a controller that is being torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Every pane goes home before the windows go, so each is deleted by the window that holds it.
    attachQuickMessages(false);
    attachVideoChat(false);
    attachSelfView(false);
    delete selfView_.data();
    for (PaneWindow &pane : paneWindows_) {
        // The routers forget the pane windows' delegates before the windows go.
        if (pane.window) ActionRouter::setWindowDelegate(pane.window, nullptr);
        if (pane.window) MenuValidator::setWindowDelegate(pane.window, nullptr);
        delete pane.window.data();
    }
    setupPals_.reset();
    // The pane lets go of the call (its remote view above all) before the window takes its views along.
    if (videoChatPane_) setPanelController(VideoChat, nullptr);
    videoChatPane_.reset();
    // Timers stop before the rates controller is destroyed.
    if (ratesController_) ratesController_->shutdownTimers();
    ratesController_.reset();
    newVersionSheetTimer_.reset();
    if (window_) {
        ActionRouter::setWindowDelegate(window_, nullptr);
        MenuValidator::setWindowDelegate(window_, nullptr);
        // The data source lets go of the outline before the window deletes it along with its other
        // children.
        palsDataSource_->setOutlineView(nullptr);
        delete window_;
    }
}

// ---------------------------------------------------------------------------------------------
// Loading

void MainWindowController::loadInterface() {
    // The main window is a VideoChatWindow holding the form's content widget in a margin-free
    // layout.
    auto *window = new VideoChatWindow;
    window_ = window;
    window->setObjectName(QStringLiteral("window"));
    auto *content = new QWidget(window);
    Ui::MainWindow form;
    InterfaceForm::setUp(form, content);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The window starts at the size the form gave its content.
    window->resize(content->size());
    ActionRouter::setWindowDelegate(window, this);
    MenuValidator::setWindowDelegate(window, this);
    // The close button never closes the window by itself: it opens the logout sheet and answers
    // false.
    window->setShouldClose([this] {
        confirmLogout();
        return false;
    });
    window->setWillClose([this] { windowWillClose(); });

    panelsTabView_ = form.panelsTabView;
    bannerImageView_ = form.bannerImageView;
    palsContainerView_ = form.palsContainerView;
    palsLabel_ = form.palsLabel;
    palsListView_ = form.palsListView;
    videoContainer_ = form.videoContainer;
    videoLabel_ = form.videoLabel;
    videoFrame_ = form.videoFrame;
    cameraIcon_ = form.cameraIcon;
    fpsTextField_ = form.fpsTextField;
    pausePlayButton_ = form.pausePlayButton;
    showHideVideoButton_ = form.showHideVideoButton;
    detachVideoButton_ = form.detachVideoButton;
    statePopUpButton_ = form.statePopUpButton;

    // The panes' views go into their tabs; the panes learn their window.
    for (int panel = Community; panel <= VideoChat; ++panel)
        setPanelController(Panel(panel),
                           panels_[panel] == placeholders_[panel].get() ? nullptr : panels_[panel]);
    // The video chat pane, made here with this controller, replaces the Video Chat placeholder
    // installed by the loop above.
    videoChatPane_ = std::make_unique<VideoChatPaneController>(this);
    setPanelController(VideoChat, videoChatPane_.get());
    // Every slot, placeholders included, learns the main window; the loop above gave setWindow
    // only to real controllers.
    for (PanelController *panel : panels_)
        panel->setWindow(window_);
    // The in-call chat view is built only when the panes supply a maker, inside the pane's chat
    // area.
    if (auto *chat = panes_.inCallChat)
        videoChatPane_->setChatView(chat->makeChatView(videoChatPane_->chatArea()));
    connect(panelsTabView_, &QTabWidget::currentChanged, this, &MainWindowController::didSelectTab);
    // Built after the tab view is known, since each pane window takes its starting size from it.
    buildPaneWindow(QuickMessages);
    buildPaneWindow(VideoChat);

    palsLabel_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    palsLabel_->setTextFormat(Qt::PlainText);
    palsListView_->setIndentation(10);
    // An editable delegate lets renamePalOrGroup edit a pal's name in place.
    auto *cell = new ImageAndTextCell(palsListView_);
    cell->setEditable(true);
    palsListView_->setItemDelegate(cell);
    palsDataSource_->setOutlineView(palsListView_);
    palsDataSource_->setSheetWindow(window_);
    // The context menu comes after the data source has its outline, and is handed to the data
    // source.
    buildContextMenu();
    // A double-click sends a quick message through the same path as the menu command.
    connect(palsListView_, &QAbstractItemView::doubleClicked, this,
            [this] { performAction(actions::sendQuickMessage, palsListView_); });
    // The toolbars act on the selection: they are checked again after every change of it, and after every
    // click on a row (the outline's click action), which chooses the pal already selected again: the card
    // shows him and the toolbars follow.
    ClickAction::install(*palsListView_, [this] { performAction(actions::tableSelection, palsListView_); });
    // Selections made by code, such as restoreSelection's, fire this as well.
    connect(palsListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        passSelection_.reset(); // changed under a pass: its checks read it again
        palsTableViewSelectionDidChange();
        validateToolbarButtons();
    });
    // After every reload the selection noted in willChangePals is put back.
    connect(palsListView_, &DWKOutlineView::didReloadData, this, &MainWindowController::restoreSelection);

    const QStringList stateImages = {QStringLiteral("Pal-Online"), QStringLiteral("Pal-Away"),
                                     QStringLiteral("Pal-Invisible"), QStringLiteral("Pal-DoNotDisturb")};
    // Icons go to the first four items in state order; a pop-up with fewer items gets fewer icons.
    for (int i = 0; i < stateImages.size() && i < statePopUpButton_->count(); ++i)
        statePopUpButton_->setItemIcon(i, imageNamed(stateImages[i]));
    // The pop-up shows the current state before the member can choose one.
    setupOnlineState();
    // activated fires only on the member's own choice, so the setCurrentIndex calls in
    // setupOnlineState never come back here.
    connect(statePopUpButton_, &QComboBox::activated, this, [this] { changeOnlineState(); });

    fpsTextField_->setTextFormat(Qt::PlainText);
    // Without a camera no rates controller is made: every later use checks ratesController_, and
    // the fps field is left alone.
    if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer()) {
        if (cameraIcon_) cameraIcon_->setPixmap(imageNamed(QStringLiteral("Green_LED")));
        pausePlayButton_->setEnabled(true);
        ratesController_ = std::make_unique<RatesController>();
        ratesController_->setLabel(tr(" fps"));
        ratesController_->setTextField(fpsTextField_);
        // Shows the camera's status at load; later changes arrive through the status notification.
        showCameraStatus(*camera);
    } else {
        showNoVideo();
    }
    connect(pausePlayButton_, &QPushButton::clicked, this, [this] { pauseVideoToggle(); });
    connect(showHideVideoButton_, &QPushButton::clicked, this, [this] { hideVideoToggle(); });
    if (detachVideoButton_)
        connect(detachVideoButton_, &QPushButton::clicked, this, [this] { detatchSelfView(); });
    if (videoLabel_) videoLabel_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));

    ratingsOverlay_ = new RatingsOverlay(window_, {&CoreORVO::getURL});

    // Sheets and observers come last, once every widget they touch exists.
    buildSheets();
    observeNotifications();
}

void MainWindowController::buildContextMenu() {
    contextMenu_ = new QMenu(window_);
    contextMenu_->setObjectName(QStringLiteral("contextMenu"));
    // Each entry pairs a translated title with the action name it sends.
    const struct {
        QString title;
        const QString &action;
    } items[] = {
        {tr("Send &Quick Message"), actions::sendQuickMessage},
        {tr("&View Profile"), actions::showFullProfile},
        {tr("&Invite to Video Chat"), actions::sendVideoChatInvitation},
        {tr("Re&name Pal"), actions::renamePalOrGroup},
        {tr("&Hide from Pal"), actions::toggleHideFromPal},
        {tr("&Delete Pal"), actions::remove},
    };
    for (const auto &item : items) {
        // A separator splits the actions that reach a pal from those that change him.
        if (item.action == actions::renamePalOrGroup) contextMenu_->addSeparator();
        QAction *action = contextMenu_->addAction(item.title);
        // The object name carries the action name: the router sends it and validateMenuItem reads
        // it.
        action->setObjectName(item.action);
    }
    // The menu's actions travel the responder chain of the main window like the menu bar's.
    for (QAction *action : contextMenu_->actions()) {
        if (action->isSeparator()) continue;
        // Each choice goes through the router to the main window, whose delegate is this
        // controller, like a menu bar command.
        connect(action, &QAction::triggered, this, [this, action] {
            ActionRouter::sharedRouter().sendAction(action->objectName(), action, window_);
        });
    }
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] {
        // Items are enabled or disabled just before the menu opens, by the same validation as the
        // menu bar.
        for (QAction *action : contextMenu_->actions())
            if (!action->isSeparator()) ActionRouter::sharedRouter().validate(action, window_);
    });
    palsDataSource_->setContextMenu(contextMenu_);
}

void MainWindowController::buildSheets() {
    // Sheets are window-modal dialogs of the main window; openSheet moves each to the window it is
    // opened over.
    auto makeSheet = [this](const QString &name) {
        auto *sheet = new QDialog(window_);
        sheet->setObjectName(name);
        sheet->setWindowModality(Qt::WindowModal);
        return sheet;
    };
    auto addButtons = [](QDialog *sheet, QBoxLayout *layout, const QString &accept) {
        auto *buttons = new QDialogButtonBox(sheet);
        buttons->addButton(accept, QDialogButtonBox::AcceptRole)
            ->setObjectName(QStringLiteral("acceptButton"));
        buttons->addButton(QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
        layout->addWidget(buttons);
    };

    newPalSheet_ = makeSheet(QStringLiteral("newPalSheet"));
    {
        auto *layout = new QVBoxLayout(newPalSheet_);
        auto *form = new QFormLayout;
        palNameField_ = new QLineEdit(newPalSheet_);
        palNameField_->setObjectName(QStringLiteral("palNameField"));
        palGroupPopUpButton_ = new ElidingPopUpButton(newPalSheet_);
        palGroupPopUpButton_->setObjectName(QStringLiteral("palGroupPopUpButton"));
        form->addRow(tr("Display name:"), palNameField_);
        form->addRow(tr("Group:"), palGroupPopUpButton_);
        layout->addLayout(form);
        addButtons(newPalSheet_, layout, tr("Add"));
        // Only an accepted sheet adds a pal; tempPalID_ is the user ID addPal noted when it opened
        // the sheet.
        connect(newPalSheet_, &QDialog::finished, this, [this](int result) {
            if (result != QDialog::Accepted) return; // discardNewPal:
            const LoginSession *session = LoginSession::sharedInstance();
            // The pop-up was filled from the session's groups in their order, so its index picks
            // the group; the bound check covers groups that changed while the sheet was open.
            const int index = palGroupPopUpButton_->currentIndex();
            // With no group there is nothing to add the pal to.
            if (!session || !session->palGroups() || index < 0 || index >= session->palGroups()->size())
                return;
            ASPScriptsController::sharedInstance()->addPal(
                tempPalID_, session->palGroups()->at(index)->groupID(), palNameField_->text(), QString());
        });
    }

    adminNewPalSheet_ = makeSheet(QStringLiteral("adminNewPalSheet"));
    {
        auto *layout = new QVBoxLayout(adminNewPalSheet_);
        auto *form = new QFormLayout;
        adminPalIDField_ = new QLineEdit(adminNewPalSheet_);
        adminPalIDField_->setObjectName(QStringLiteral("adminPalIDField"));
        // The validator keeps the ID field to integers; an empty field still reads 0 through
        // toInt.
        adminPalIDField_->setValidator(new QIntValidator(adminPalIDField_));
        adminPalNameField_ = new QLineEdit(adminNewPalSheet_);
        adminPalNameField_->setObjectName(QStringLiteral("adminPalNameField"));
        adminPalGroupPopUpButton_ = new ElidingPopUpButton(adminNewPalSheet_);
        adminPalGroupPopUpButton_->setObjectName(QStringLiteral("adminPalGroupPopUpButton"));
        form->addRow(tr("User ID:"), adminPalIDField_);
        form->addRow(tr("Display name:"), adminPalNameField_);
        form->addRow(tr("Group:"), adminPalGroupPopUpButton_);
        layout->addLayout(form);
        addButtons(adminNewPalSheet_, layout, tr("Add"));
        connect(adminNewPalSheet_, &QDialog::finished, this, [this](int result) {
            if (result != QDialog::Accepted) return; // discardAdminNewPal:
            const LoginSession *session = LoginSession::sharedInstance();
            const int index = adminPalGroupPopUpButton_->currentIndex();
            if (!session || !session->palGroups() || index < 0 || index >= session->palGroups()->size())
                return;
            ASPScriptsController::sharedInstance()->addPal(adminPalIDField_->text().toInt(),
                                                           session->palGroups()->at(index)->groupID(),
                                                           adminPalNameField_->text(), QString());
        });
    }

    refuseUserSheet_ = makeSheet(QStringLiteral("refuseUserSheet"));
    {
        auto *layout = new QVBoxLayout(refuseUserSheet_);
        auto *question =
            new PlainLabel(tr("Refuse all messages and invitations from this member?"), refuseUserSheet_);
        refuseNameField_ = new ElidingLabel(refuseUserSheet_);
        refuseNameField_->setObjectName(QStringLiteral("refuseNameField"));
        layout->addWidget(question);
        layout->addWidget(refuseNameField_);
        auto *help = new QPushButton(tr("Help"), refuseUserSheet_);
        // Help opens the page named "RefuseInfo" through CoreORVO.
        connect(help, &QPushButton::clicked, this,
                [] { CoreORVO::showWebPage(QStringLiteral("RefuseInfo")); });
        layout->addWidget(help);
        addButtons(refuseUserSheet_, layout, tr("Refuse"));
        connect(refuseUserSheet_, &QDialog::finished, this, [this](int result) {
            // tempRefuseID_ is the member noted by addRefuseUser.
            if (result == QDialog::Accepted) ASPScriptsController::sharedInstance()->addRefuse(tempRefuseID_);
        });
    }
}

void MainWindowController::observeNotifications() {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kWillChangePalsNotification), nullptr,
                       [this](const Notification &) { willChangePals(); });
    center.addObserver(
        this, QLatin1String(kDidChangePalsNotification), nullptr, [this](const Notification &notification) {
            // A missing pushed user ID goes on as nullopt, so didChangePals treats the change as
            // no single pal's push.
            const QVariant userID = notification.userInfo.value(QLatin1String(kPalsChangePushedUserIDKey));
            didChangePals(notification.userInfo.value(QLatin1String(kPalsChangePushedKey)).toBool(),
                          userID.isValid() ? std::optional<qint64>(userID.toLongLong()) : std::nullopt);
        });
    center.addObserver(this, QLatin1String(kVideoFrameNotification), nullptr, [this](const Notification &) {
        // Each video frame counts one toward the fps shown.
        if (ratesController_) ratesController_->increment(1);
    });
    // Only status changes posted by the shared camera are followed, and only when a camera exists
    // at load.
    if (VideoDigitizer *camera = VideoDigitizer::sharedDigitizer())
        center.addObserver(this, QLatin1String(kVideoDigitizerStatusNotification), camera,
                           [this, camera](const Notification &) { showCameraStatus(*camera); });
    center.addObserver(this, QLatin1String(kOnlineStateChangedNotification), nullptr,
                       [this](const Notification &) { setupOnlineState(); });
    // The presence connection's ups and downs show in the state pop-up.
    for (const char *name : {kNetworkingStateNotification, kDTSLoginNotification})
        center.addObserver(this, QLatin1String(name), nullptr,
                           [this](const Notification &) { setupOnlineState(); });
    center.addObserver(this, kPreferencesSavedNotification, nullptr,
                       [this](const Notification &) { updatePreferences(); });
    // showChange true lets the overlay show the change, unlike the quiet update on first show.
    center.addObserver(this, QLatin1String(kRatingsHaveChangedNotification), nullptr,
                       [this](const Notification &) { updateRatings(true); });
}

void MainWindowController::setPanelController(Panel panel, PanelController *controller) {
    // A null controller means the slot's placeholder.
    PanelController *next = controller ? controller : placeholders_[panel].get();
    PanelController *previous = panels_[panel];
    // The slot changes even when no tab can take the view yet, as during loading or while the pane
    // is detached.
    panels_[panel] = next;
    if (!panelsTabView_) return;
    const int index = tabIndex_[panel];
    // A detached pane has index -1 and no tab here, so its view is not moved.
    QWidget *tab = index >= 0 ? panelsTabView_->widget(index) : nullptr;
    if (!tab || !tab->layout()) return;
    // The old view leaves only when it sits in this tab.
    if (previous && previous != next && previous->view() && previous->view()->parent() == tab) {
        tab->layout()->removeWidget(previous->view());
        previous->view()->setParent(nullptr);
    }
    if (QWidget *view = next->view(); view && view->parent() != tab) tab->layout()->addWidget(view);
    // Placeholders are not told the window here.
    if (controller) controller->setWindow(window_);
}

// ---------------------------------------------------------------------------------------------
// Showing

void MainWindowController::showWindow(QObject *) {
    VideoChatWindow *window = window_;
    if (!window) return;
    // firstShowOfSession runs while the window is still hidden, before the panes detach again.
    if (!window->isVisible()) firstShowOfSession();
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The keys saved by detach bring each pane's window back as the member left it.
    if (defaults.boolForKey(userDefaultsKey(kQuickMessagesWindowIsVisibleKey))) detatchQuickMessages();
    if (defaults.boolForKey(userDefaultsKey(kVideoChatWindowIsVisibleKey))) detatchVideoChat();
    // Without a camera the self view stays attached and its detach button is disabled.
    if (VideoDigitizer::sharedDigitizer()) {
        if (defaults.boolForKey(userDefaultsKey(kSelfViewWindowIsVisibleKey))) detatchSelfView();
    } else if (detachVideoButton_) {
        detachVideoButton_->setEnabled(false);
    }
    attachMainMenu();
    windowactivation::bringForward(window);
    // The overlay is raised again after the window comes forward, so it stays above.
    if (RatingsOverlay *overlay = ratingsOverlay_) overlay->raise();
}

// The desktop has no global menu bar: the application's menus show in the main window's own bar.
void MainWindowController::attachMainMenu() {
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window_);
}

void MainWindowController::firstShowOfSession() {
    const LoginSession *session = LoginSession::sharedInstance();
    const QString userName = session ? session->userName() : QString();
    // Frames are saved per member name.
    window_->setFrameAutosaveName(kMainWindowAutosaveName.arg(userName));
    // Without a frame of its own yet, the window opens where the member logged in.
    if (UserDefaults::standardUserDefaults().dataForKey(kMainWindowAutosaveName.arg(userName)).isEmpty())
        for (const QWidget *other : QApplication::topLevelWidgets())
            if (other != window_ && other->isVisible() &&
                other->findChild<QMenuBar *>(AppController::kMenuBarName, Qt::FindDirectChildrenOnly)) {
                // The first visible top-level window with the application's menu bar among its
                // direct children gives the position.
                window_->move(other->pos());
                break;
            }
    window_->setWindowTitle(tr("Orvo VideoChat - %1").arg(session ? session->shownUserName() : QString()));
    if (bannerImageView_) {
        bannerImageView_->setURL(CoreORVO::getURL(QStringLiteral("Default")));
        const QPixmap banner = imageNamed(QStringLiteral("Banner"));
        if (!banner.isNull()) bannerImageView_->setPicture(banner);
    }
    // Preferences come first, so the outline reloads with the member's font and row height before
    // the panes reset.
    updatePreferences();
    for (PanelController *panel : panels_)
        panel->reset();
    if (panelsTabView_) panelsTabView_->setCurrentIndex(0);
    // The timer fires every ten seconds until showNewVersionSheet finds no sheet open.
    if (session && session->isNewVersionAvailable()) {
        newVersionSheetTimer_ = std::make_unique<QTimer>();
        newVersionSheetTimer_->setInterval(kNewVersionRetryMs);
        connect(newVersionSheetTimer_.get(), &QTimer::timeout, this,
                &MainWindowController::showNewVersionSheet);
        newVersionSheetTimer_->start();
    }
    if (RatingsOverlay *overlay = ratingsOverlay_) {
        overlay->reset();
        overlay->placeAtStart();
        // showChange false: the session's first ratings show without a change.
        updateRatings(false);
    }
    if (session && showHideVideoButton_) {
        const bool hidden =
            UserDefaults::standardUserDefaults().boolForKey(session->userDefaultsKey(kSelfViewHiddenKey));
        // hideVideoToggle moves the container by a fixed step on each call, so it runs only when
        // the saved state differs from the button; a call without a change would slide the pals
        // twice.
        if (hidden != showHideVideoButton_->isChecked()) {
            showHideVideoButton_->setChecked(hidden);
            hideVideoToggle();
        }
    }
}

// Choosing a pane brings the main window back when minimised; it shows no main window the session has not
// shown yet.
void MainWindowController::bringMainWindowForward() {
    if (QWidget *window = window_; window && window->isVisible()) windowactivation::bringForward(window);
}

void MainWindowController::showCommunity() {
    if (panelsTabView_) panelsTabView_->setCurrentIndex(communityTabIndex());
    bringMainWindowForward();
}

void MainWindowController::showQuickMessages() {
    // A negative index means the pane is detached, so its own window comes forward instead.
    if (quickMessagesTabIndex() < 0) {
        windowactivation::bringForward(quickMessagesWindow());
        return;
    }
    if (panelsTabView_) panelsTabView_->setCurrentIndex(quickMessagesTabIndex());
    bringMainWindowForward();
}

void MainWindowController::showVideoChat() {
    if (videoChatTabIndex() < 0) {
        windowactivation::bringForward(videoChatWindow());
        return;
    }
    if (panelsTabView_) panelsTabView_->setCurrentIndex(videoChatTabIndex());
    bringMainWindowForward();
}

void MainWindowController::didSelectTab(int index) {
    if (window_) window_->update();
    if (index < 0) return;
    DirectoryChatPane *chat = directoryChat();
    if (index == communityTabIndex()) {
        communityController()->setupForTabSelect();
    } else if (index == quickMessagesTabIndex()) {
        // Leaving Community for another tab closes the directory chat's overlay; returning to
        // Community leaves the chat as it is.
        if (chat) chat->deactivateChat();
        quickMessagesController()->setupForTabSelect();
    } else if (index == videoChatTabIndex()) {
        if (chat) chat->deactivateChat();
        videoChatController()->setupForTabSelect();
    }
    // A view of the tab left is no first responder while it is hidden.
    validateToolbarButtons();
}

void MainWindowController::setFlaggedPanel(int panel, bool isFlagged, bool onlyIfHidden) {
    // panel is a tab index here; -1, as a detached pane answers, and indexes past the tabs are
    // ignored.
    if (panel < 0 || !panelsTabView_ || panel >= panelsTabView_->count()) return;
    if (onlyIfHidden && panel == panelsTabView_->currentIndex()) return;
    // The tab's icon is the flag; comparing first leaves an unchanged tab untouched.
    const bool showsImage = !panelsTabView_->tabIcon(panel).isNull();
    if (showsImage == isFlagged) return;
    panelsTabView_->setTabIcon(panel, isFlagged ? QIcon(imageNamed(QStringLiteral("flagged"))) : QIcon());
}

// ---------------------------------------------------------------------------------------------
// Sheets

QWidget *MainWindowController::sheetParent(QWidget *window) const {
    // A given widget's top-level window, otherwise the main window.
    return window ? window->window() : window_.data();
}

void MainWindowController::openSheet(QDialog *sheet, QWidget *window) const {
    if (!sheet) return;
    // The two-argument setParent keeps the dialog's window flags, which the one-argument form
    // resets.
    sheet->setParent(sheetParent(window), sheet->windowFlags());
    sheet->open();
}

void MainWindowController::addPal(const QVariant &userID, const QString &name, QWidget *window) {
    if (!newPalSheet_) return;
    // A null name keeps the text already in the field.
    if (!name.isNull()) palNameField_->setText(name);
    adminPalIDField_->clear();
    adminPalNameField_->clear();
    // An invalid ID keeps the ID noted last.
    if (userID.isValid()) tempPalID_ = userID.toInt();
    // Both group pop-ups are refilled from the session's groups in order, so the sheets' handlers
    // can use the pop-up index as the group's index.
    palGroupPopUpButton_->clear();
    adminPalGroupPopUpButton_->clear();
    if (const LoginSession *session = LoginSession::sharedInstance(); session && session->palGroups()) {
        for (const PalGroupPtr &group : *session->palGroups()) {
            palGroupPopUpButton_->addItem(group->name());
            adminPalGroupPopUpButton_->addItem(group->name());
        }
    }
    // With no user ID the pop-ups are only refilled and no sheet opens.
    if (!userID.isValid()) return;
    openSheet(newPalSheet_, window);
}

void MainWindowController::addRefuseUser(const QVariant &userID, const QString &name, QWidget *window) {
    if (!refuseUserSheet_) return;
    refuseNameField_->setText(name);
    tempRefuseID_ = userID.toInt();
    openSheet(refuseUserSheet_, window);
}

bool MainWindowController::hasAttachedSheet() const {
    if (!window_) return false;
    // findChildren searches every descendant, and message boxes count since they are dialogs too.
    const QList<QDialog *> dialogs = window_->findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog *dialog) {
        // Only a visible, modal dialog counts.
        return dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    });
}

void MainWindowController::showNewVersionSheet() {
    // Returning early keeps the timer, which calls again after the interval.
    if (!window_ || hasAttachedSheet()) return; // the timer tries again
    newVersionSheetTimer_.reset();
    auto *sheet = new PlainMessageBox(window_);
    // The sheet deletes itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setText(tr("New version available!"));
    sheet->setDetails(
        tr("A new version of Orvo VideoChat is available.  Would you like to download it now?"));
    sheet->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    sheet->setDefaultButton(QMessageBox::Yes);
    connect(sheet, &QMessageBox::finished, this, [](int result) {
        if (result == QMessageBox::Yes) CoreORVO::showWebPage(QStringLiteral("NewVersionAvailable"));
    });
    sheet->open();
}

void MainWindowController::showLoginRefusedSheet() {
    if (!window_) return;
    auto *sheet = new PlainMessageBox(window_);
    sheet->setObjectName(QStringLiteral("loginRefusedSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setText(tr("The service did not take this session back."));
    sheet->setDetails(
        tr("Your pals cannot see you and calls cannot reach you until you log in again. Log out "
           "now and log in again?"));
    QAbstractButton *logOut = sheet->addButton(tr("Log Out"), QMessageBox::AcceptRole);
    sheet->addButton(tr("Later"), QMessageBox::RejectRole);
    sheet->setDefaultButton(qobject_cast<QPushButton *>(logOut));
    // Only "Log Out" ends the session; "Later" just closes the sheet, and setupOnlineState shows
    // it again only after a login that is not refused.
    connect(sheet, &QMessageBox::buttonClicked, this, [logOut](QAbstractButton *button) {
        if (button == logOut) CoreORVO::endSession();
    });
    sheet->open();
}

void MainWindowController::confirmLogout(QObject *) {
    if (!window_) return;
    auto *sheet = new PlainMessageBox(window_);
    sheet->setObjectName(QStringLiteral("logoutSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setText(tr("Are you sure you want to log out of Orvo VideoChat?"));
    sheet->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    sheet->setDefaultButton(QMessageBox::Yes);
    connect(sheet, &QMessageBox::finished, this, [](int result) {
        if (result == QMessageBox::Yes) CoreORVO::endSession();
    });
    sheet->open();
}

void MainWindowController::windowWillClose() {
    // The panes come home for the logout; their keys stay, so the next login detaches them again.
    attachQuickMessages(false);
    attachVideoChat(false);
    attachSelfView(false);
    // The directory chat's overlay closes with the window.
    if (DirectoryChatPane *chat = directoryChat()) chat->deactivateChat();
    if (RatingsOverlay *overlay = ratingsOverlay_) overlay->reset();
    // Every pane, placeholders included, ends its session.
    for (PanelController *panel : panels_)
        panel->endSession();
    // The self view stops drawing until the window shows again.
    if (LocalVideoGLView *frame = videoFrame_) frame->cleanUp();
}

// ---------------------------------------------------------------------------------------------
// Actions

bool MainWindowController::respondsToAction(const QString &action) const {
    static const QStringList own = {
        actions::showFullProfile,
        actions::sendQuickMessage,
        actions::sendVideoChatInvitation,
        actions::remove,
        actions::saveDocumentAs,
        actions::customPrint,
        actions::clear,
        actions::refuseUser,
        actions::viewAccountInfo,
        actions::sendPrivateMessage,
        actions::sendVMail,
        actions::refreshDirectory,
        actions::setupPals,
        actions::changeOnlineState,
        actions::detatchQuickMessages,
        actions::detatchVideoChat,
        actions::detatchSelfView,
        actions::renamePalOrGroup,
        actions::toggleHideFromPal,
        actions::confirmLogout,
        actions::pauseVideoToggle,
        actions::hideVideoToggle,
        actions::tableSelection,
    };
    // Quick-messages-only actions answer yes whichever tab is selected; validateMenuItem then asks
    // the selected tab whether they are enabled.
    if (own.contains(action) || actions::quickMessagesOnly.contains(action)) return true;
    // Other actions of the selected tab's pane pass through the window too.
    const PanelController *panel = panelAt(panelsTabView_ ? panelsTabView_->currentIndex() : -1);
    // A detached pane is no tab's pane and is not asked.
    return panel && panel->respondsToAction(action);
}

DirectoryChatPane *MainWindowController::directoryChat() const {
    // The panes handed in win; otherwise the community adapter serves.
    return panes_.directoryChat ? panes_.directoryChat : communityPanel_.get();
}

PanelController *MainWindowController::panelAt(int tabIndex) const {
    if (tabIndex < 0) return nullptr;
    // Detached panes hold -1 in tabIndex_ and never match.
    for (int panel = Community; panel <= VideoChat; ++panel)
        if (tabIndex_[panel] == tabIndex) return panels_[panel];
    return nullptr;
}

void MainWindowController::sendToSelectedTab(const QString &action, QObject *sender,
                                             std::initializer_list<Panel> panels) {
    for (Panel panel : panels) {
        // The selection is read again for each: a pane may switch tabs.
        if (!panelsTabView_ || tabIndex_[panel] != panelsTabView_->currentIndex()) continue;
        // Only a listed pane whose tab is current at that moment and which answers to the action
        // gets it.
        if (panels_[panel]->respondsToAction(action)) panels_[panel]->performAction(action, sender);
    }
}

bool MainWindowController::validateBySelectedTab(QAction &item) const {
    if (!panelsTabView_) return false;
    const QString action = item.objectName();
    for (int panel = Community; panel <= VideoChat; ++panel) {
        // The first matching pane decides; none, as when the selected tab's pane is not listed or
        // is detached, gives false.
        if (tabIndex_[panel] == panelsTabView_->currentIndex() && panels_[panel]->respondsToAction(action))
            return panels_[panel]->validateMenuItem(item);
    }
    return false;
}

// The pal actions go to the outline's selection while the outline is the window's first responder: the
// member chose it last, with a click or the keyboard, whatever button, pop-up or menu the keyboard went
// to since.
bool MainWindowController::isPalsOutlineFocused() const {
    if (!window_ || !palsListView_) return false;
    return FirstResponder::of(window_)->isFirstResponder(palsListView_);
}

PalsDataSource::Item MainWindowController::selectedItem() const {
    if (!palsListView_) return {};
    // One selected row, the usual case, is found without numbering every row above it.
    if (const QItemSelectionModel *selection = palsListView_->selectionModel()) {
        // No selection gives an empty item at once.
        if (!selection->hasSelection()) return {};
        const QModelIndexList rows = selection->selectedRows();
        if (rows.size() == 1 && palsListView_->isItemShown(rows.first()))
            return palsDataSource_->itemForIndex(rows.first());
    }
    // Otherwise the outline's selectedRow and its item for that row decide.
    const int row = palsListView_->selectedRow();
    if (row < 0) return {};
    return palsDataSource_->itemForIndex(palsListView_->itemAtRow(row));
}

PalUserPtr MainWindowController::selectedPalForAction() const {
    if (!isPalsOutlineFocused()) return nullptr;
    return PalsDataSource::palOf(selectedItem());
}

// Counted from the selection model, never by numbering every row: the checks run on every change of
// the selection, and holding Down through a long outline changes it many times a second.
MainWindowController::PalSelection MainWindowController::palSelection() const {
    // Within a validation pass every check after the first reads the same answer.
    if (passSelection_) return *passSelection_;
    PalSelection selection;
    if (palsListView_) {
        const QModelIndexList items = palsListView_->selectedItems();
        selection.rows = int(items.size());
        // The item is read only for a single selected row; with several, rows holds their count
        // and item stays empty.
        if (selection.rows == 1) selection.item = palsDataSource_->itemForIndex(items.first());
    }
    // Cached only while a pass runs, so outside validateToolbarButtons each call reads the
    // selection afresh.
    if (checkPasses_ > 0) passSelection_ = selection;
    return selection;
}

PalUserPtr MainWindowController::singleSelectedPal() const {
    const PalSelection selection = palSelection();
    // Unlike focusedSinglePal this ignores focus, as the hide toggle's validation needs.
    return selection.rows == 1 ? PalsDataSource::palOf(selection.item) : nullptr;
}

std::optional<PalUserPtr> MainWindowController::focusedSinglePal() const {
    // nullopt means the outline cannot decide and the caller asks the selected tab; a value, even
    // a null one, means the outline decides.
    if (!isPalsOutlineFocused()) return std::nullopt;
    const PalSelection selection = palSelection();
    if (selection.rows != 1) return std::nullopt;
    return PalsDataSource::palOf(selection.item);
}

void MainWindowController::validateToolbarButtons() {
    // A fresh pass starts with no cached selection.
    passSelection_.reset();
    // Passes nest when a check starts another; only the outermost one's end clears the cache.
    ++checkPasses_;
    const auto passDone = qScopeGuard([this] {
        if (--checkPasses_ == 0) passSelection_.reset();
    });
    // The toolbars check themselves on this notification, and their checks read palSelection while
    // the post is under way.
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), this);
}

bool MainWindowController::isRendezvousPal(const PalUser &pal) const {
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a session or a rendezvous group no pal is a rendezvous pal.
    return session && session->rendezvousGroup() && pal.groupID() == session->rendezvousGroup()->groupID();
}

void MainWindowController::runPalAction(const QString &action, const PalUser &pal) {
    // Both flags come from the pal's online state and are passed on to CoreORVO.
    const bool firewall = DTSController::isFirewallOnlineState(pal.onlineState());
    const bool rendezvous = pal.onlineState() == onlinestate::kRendezvousCode;
    // performAction calls this only for the three pal actions, so any action other than profile or
    // quick message is an invitation.
    if (action == actions::showFullProfile)
        CoreORVO::showProfileForUser(pal.userID(), pal.name(), pal.ipAddress(), pal.basePort(),
                                     pal.localIPAddress(), firewall, rendezvous);
    else if (action == actions::sendQuickMessage)
        CoreORVO::sendMessageToUser(pal.userID(), pal.name(), pal.ipAddress(), pal.basePort(),
                                    pal.localIPAddress(), firewall, std::nullopt, QString());
    else
        CoreORVO::inviteUserToVideoChat(pal.userID(), pal.name(), pal.ipAddress(), pal.basePort(),
                                        pal.localIPAddress(), firewall, rendezvous);
}

void MainWindowController::performAction(const QString &action, QObject *sender) {
    if (action == actions::showFullProfile || action == actions::sendQuickMessage ||
        action == actions::sendVideoChatInvitation) {
        // With outline focus the selected pal gets the action, or nobody when no pal is found; the
        // panes get nothing either way.
        if (isPalsOutlineFocused()) {
            if (const PalUserPtr pal = selectedPalForAction()) runPalAction(action, *pal);
        } else {
            sendToSelectedTab(action, sender, {Community, QuickMessages, VideoChat});
        }
    } else if (action == actions::remove) {
        // Delete goes to the outline's selected rows; otherwise only the Quick Messages pane may
        // take it.
        if (isPalsOutlineFocused())
            palsDataSource_->deleteSelectedRowsInTableView(palsListView_);
        else
            sendToSelectedTab(action, sender, {QuickMessages});
    } else if (action == actions::clear) {
        sendToSelectedTab(action, sender, {Community, VideoChat});
    } else if (action == actions::refuseUser) {
        sendToSelectedTab(action, sender, {Community, QuickMessages});
    } else if (action == actions::viewAccountInfo || action == actions::sendPrivateMessage) {
        sendToSelectedTab(action, sender, {Community});
    } else if (actions::quickMessagesOnly.contains(action)) {
        sendToSelectedTab(action, sender, {QuickMessages});
    } else if (action == actions::sendVMail) {
        CoreORVO::sendVMail();
    } else if (action == actions::refreshDirectory) {
        // Directory refresh goes to the community controller whichever tab is selected.
        if (communityController()->respondsToAction(action))
            communityController()->performAction(action, sender);
    } else if (action == actions::setupPals) {
        // Setup Pals needs a session and the scripts controller; without them the action does
        // nothing.
        if (SetupPalsWindowController *setupPals = setupPalsWindowController()) setupPals->showWindow();
    } else if (action == actions::changeOnlineState) {
        changeOnlineState(sender);
    } else if (action == actions::renamePalOrGroup) {
        renamePalOrGroup();
    } else if (action == actions::toggleHideFromPal) {
        toggleHideFromPal();
    } else if (action == actions::confirmLogout) {
        confirmLogout(sender);
    } else if (action == actions::pauseVideoToggle) {
        pauseVideoToggle();
    } else if (action == actions::hideVideoToggle) {
        hideVideoToggle();
    } else if (action == actions::tableSelection) {
        // A click on a row arrives here through ClickAction, so clicking the pal already selected
        // still updates the card and the toolbars.
        palsTableViewSelectionDidChange();
        validateToolbarButtons();
    } else if (action == actions::detatchQuickMessages) {
        detatchQuickMessages();
    } else if (action == actions::detatchVideoChat) {
        detatchVideoChat();
    } else if (action == actions::detatchSelfView) {
        detatchSelfView();
    } else {
        // Any other action goes to whichever pane's tab is selected.
        sendToSelectedTab(action, sender, {Community, QuickMessages, VideoChat});
    }
}

bool MainWindowController::validateMenuItem(QAction &item) {
    const QString action = item.objectName();
    if (action == actions::sendQuickMessage || action == actions::showFullProfile) {
        // With the outline focused on one row the row decides, enabled only when it is a pal;
        // focused on several rows or none, the selected tab decides.
        if (const std::optional<PalUserPtr> pal = focusedSinglePal()) return *pal != nullptr;
        return validateBySelectedTab(item);
    }
    if (action == actions::sendVideoChatInvitation) {
        // An invitation also needs the pal in a visible online state.
        if (const std::optional<PalUserPtr> pal = focusedSinglePal())
            return *pal && DTSController::isVisibleOnlineState((*pal)->onlineState());
        return validateBySelectedTab(item);
    }
    // Setup Pals is the session's window, and video mail needs nobody selected; the application delegate
    // holds the session actions back.
    if (action == actions::changeOnlineState || action == actions::setupPals || action == actions::sendVMail)
        return true;
    // Detaching is offered only while the pane sits in the main window.
    if (action == actions::detatchQuickMessages) return quickMessagesTabIndex() >= 0;
    if (action == actions::detatchVideoChat) return videoChatTabIndex() >= 0;
    if (action == actions::detatchSelfView) return !selfViewDetached_;
    if (action == actions::renamePalOrGroup || action == actions::remove) {
        // Rendezvous pals cannot be renamed or deleted from here.
        if (const std::optional<PalUserPtr> pal = focusedSinglePal()) return *pal && !isRendezvousPal(**pal);
        return validateBySelectedTab(item);
    }
    if (action == actions::toggleHideFromPal) {
        // The title is reset first, so an "Unhide" from an earlier check never lingers.
        item.setText(tr("&Hide from Pal"));
        // This reads the selection without checking outline focus.
        if (const PalUserPtr pal = singleSelectedPal(); pal && !isRendezvousPal(*pal)) {
            if (pal->hideFromPal()) item.setText(tr("Un&hide from Pal"));
            return true;
        }
        return validateBySelectedTab(item);
    }
    return validateBySelectedTab(item);
}

bool MainWindowController::validateMenuItem(const QAction &item) {
    // A scratch copy with the same name is validated; changes to its text are dropped and only the
    // answer is returned.
    QAction copy(item.text(), nullptr);
    copy.setObjectName(item.objectName());
    return validateMenuItem(copy);
}

// ---------------------------------------------------------------------------------------------
// Pals

void MainWindowController::willChangePals() {
    // With a reload held back the rows shown are out of step with the pals: the selection noted before
    // the first held-back change still stands.
    const DWKOutlineView *outline = palsListView_;
    if (outline && outline->isReloadHeldBack()) {
        savedSelection_ = selectionToRestore_;
        return;
    }
    savedSelection_ = selectedItem();
}

void MainWindowController::didChangePals(bool pushed, std::optional<qint64> pushedUserID) {
    if (!palsListView_) return;
    // The noted selection moves to selectionToRestore_, and savedSelection_ is emptied for the
    // next change.
    selectionToRestore_ = std::exchange(savedSelection_, {});
    // An empty item means restoreSelection has nothing to do.
    hasSelectionToRestore_ = !std::holds_alternative<std::monostate>(selectionToRestore_);
    if (palsDataSource_) {
        const LoginSession *session = LoginSession::sharedInstance();
        // A push naming a pal the session knows is noted as that pal's; any other change, or an
        // unknown ID, is noted as a general one.
        const PalUserPtr pal = pushed && pushedUserID && session ? session->palForID(*pushedUserID) : nullptr;
        if (pal)
            palsDataSource_->notePushedPal(pal);
        else
            palsDataSource_->noteOtherChange();
    }
    if (pushed) {
        // A read of the presence connection may hold hundreds of pushes: the outline follows them all at
        // once, answered meanwhile from the rows it has seen.
        if (palsDataSource_) palsDataSource_->holdRowsUntilReload();
        // The first push schedules one zero-delay reload; pushes before it runs only hold the
        // rows, so 300 pushes in one read give a single reload.
        if (std::exchange(reloadDue_, true)) return;
        QTimer::singleShot(0, this, [this] {
            // When a change that is not pushed reloaded first it cleared the flag, and this timer
            // does nothing.
            if (std::exchange(reloadDue_, false) && palsListView_) palsListView_->reloadData();
        });
        return;
    }
    // A change that is not pushed reloads at once and cancels any pending pushed reload.
    reloadDue_ = false;
    // The outline holds the reload back while a pal name is being edited; the selection follows it.
    palsListView_->reloadData();
}

void MainWindowController::restoreSelection() {
    // Runs once per noted selection: the flag drops before the work.
    if (!hasSelectionToRestore_) return;
    hasSelectionToRestore_ = false;
    const PalsDataSource::Item kept = std::exchange(selectionToRestore_, {});
    const QModelIndex index = palsDataSource_->indexForItem(kept);
    // A kept item no longer shown leaves nothing selected, never some other row.
    if (palsListView_->isItemShown(index))
        palsListView_->selectItem(index);
    else
        palsListView_->deselectAll();
    validateToolbarButtons();
}

void MainWindowController::palsTableViewSelectionDidChange() {
    // The card follows only choices made in the outline itself; selection changes while another
    // view has focus leave it.
    if (!isPalsOutlineFocused()) return;
    const PalUserPtr pal = singleSelectedPal();
    // The community pane's card, unless whoever made this window handed it another.
    MiniProfilePane *profile = panes_.miniProfile ? panes_.miniProfile : communityPanel_.get();
    // No single pal, or no card, leaves the card as it was.
    if (!pal || !profile) return;
    profile->setupForUser(pal->userID(), pal->name(), pal->ipAddress(), pal->basePort(),
                          pal->localIPAddress(), DTSController::isFirewallOnlineState(pal->onlineState()),
                          pal->onlineState() == onlinestate::kRendezvousCode);
}

void MainWindowController::toggleHideFromPal() {
    // Exactly one row must be selected, and it must not be the first row.
    if (!palsListView_ || palsListView_->numberOfSelectedRows() != 1 || palsListView_->selectedRow() == 0)
        return;
    const PalUserPtr pal = PalsDataSource::palOf(selectedItem());
    if (!pal) return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The will/did pair around the change lets the outline keep its selection across the reload.
    center.post(QLatin1String(kWillChangePalsNotification), this);
    const bool wasHidden = pal->hideFromPal();
    // The local pal changes before the server update is sent.
    pal->setHideFromPal(!wasHidden);
    ASPScriptsController::sharedInstance()->updatePal(pal->userID(), std::nullopt, QString(), !wasHidden,
                                                      std::nullopt, QString(), wasHidden);
    center.post(QLatin1String(kDidChangePalsNotification), this);
}

void MainWindowController::renamePalOrGroup() {
    if (!palsListView_) return;
    const int row = palsListView_->selectedRow();
    // Edits column 0 of the selected row; with no selected row nothing is edited.
    if (row >= 0) palsListView_->editColumn(0, row);
}

void MainWindowController::updatePreferences() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || session->userName().isNull() || !palsListView_) return;
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const double fontSize = defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewFontSize));
    const double rowHeight = defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewRowHeight));
    // A stored size of 0 or less means the system font size; a row height of 0 or less goes on as
    // 0.
    palsListView_->setFont(systemfonts::systemFont(fontSize > 0 ? fontSize : systemfonts::systemFontSize()));
    if (auto *cell = qobject_cast<ImageAndTextCell *>(palsListView_->itemDelegate()))
        cell->setRowHeight(rowHeight > 0 ? int(rowHeight) : 0);
    palsDataSource_->invalidateRows();
    palsListView_->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Online state and self view

void MainWindowController::setupOnlineState() {
    const LoginSession *session = LoginSession::sharedInstance();
    QComboBox *popUp = statePopUpButton_;
    if (!popUp) return;
    // While the presence connection is down (or its login refused) the member is not present, whatever
    // state was chosen: the pop-up says so, and shows the chosen state again once the login is through.
    const DTSController *presence = DTSController::sharedInstance();
    // With no presence controller the member counts as present.
    const bool present = !presence || presence->isLoggedIn();
    const bool refused = presence && presence->wasLoginRefused();
    const QString absent = refused ? tr("Not Connected (login refused)") : tr("Not Connected");
    // The refused sheet shows once per refusal: the flag stays set until an update that is not
    // refused clears it.
    if (refused && !std::exchange(loginRefusedShown_, true)) showLoginRefusedSheet();
    if (!refused) loginRefusedShown_ = false;
    if (!present) {
        // The not-connected item is appended once, after the four state items, and disabled so it
        // cannot be chosen.
        if (popUp->count() <= kNotConnectedItem) {
            popUp->addItem(imageNamed(QStringLiteral("Pal-Offline")), absent);
            // Shown, never chosen.
            if (auto *items = qobject_cast<QStandardItemModel *>(popUp->model()))
                items->item(kNotConnectedItem)->setEnabled(false);
        }
        // Its text is set on every update, so it switches between the refused and the plain
        // wording.
        popUp->setItemText(kNotConnectedItem, absent);
        popUp->setCurrentIndex(kNotConnectedItem);
        if (refused)
            popUp->setToolTip(tr("The service did not take this session back: log out and log in again."));
        else
            popUp->setToolTip(tr("Reconnecting to the service; pals show offline until then."));
        return;
    }
    // Once present, the extra item goes and only the four states remain.
    while (popUp->count() > kNotConnectedItem)
        popUp->removeItem(kNotConnectedItem);
    popUp->setToolTip(QString());
    // Items are in state order, so the session's state is the index; 0 without a session.
    popUp->setCurrentIndex(session ? session->onlineState() : 0);
}

void MainWindowController::changeOnlineState(const QObject *sender) {
    if (const auto *item = qobject_cast<const QAction *>(sender)) {
        // Menu items carry the state in their data.
        const int state = item->data().toInt();
        // Anything outside Online..DoNotDisturb, such as the not-connected item's index 4, is
        // ignored.
        if (state >= onlinestate::Online && state <= onlinestate::DoNotDisturb)
            CoreORVO::changeOnlineState(state);
        return;
    }
    if (!statePopUpButton_) return;
    const int state = statePopUpButton_->currentIndex();
    if (state >= onlinestate::Online && state <= onlinestate::DoNotDisturb)
        CoreORVO::changeOnlineState(state);
    // While not connected the pop-up goes back to saying so; the chosen state applies at the next login.
    setupOnlineState();
}

void MainWindowController::showNoVideo() {
    if (LocalVideoGLView *frame = videoFrame_)
        frame->setMessage(tr("No Video"), TextAttributes{systemfonts::systemFont(24), Qt::white});
}

// A camera that went away shows as no camera at all; one that would not start says why.
void MainWindowController::showCameraStatus(const VideoDigitizer &camera) {
    LocalVideoGLView *frame = videoFrame_;
    if (!frame) return;
    switch (camera.cameraStatus()) {
    case VideoDigitizer::CameraStatus::Capturing:
        frame->setMessage(QString());
        break;
    case VideoDigitizer::CameraStatus::Missing:
        showNoVideo();
        break;
    case VideoDigitizer::CameraStatus::NotStarted:
        // A start error of -EBUSY, a negative errno, means another program holds the camera.
        frame->setMessage(camera.startError() == -EBUSY ? tr("The camera is in use by another program.")
                                                        : tr("The camera does not start."));
        break;
    }
}

void MainWindowController::pauseVideoToggle() {
    if (!pausePlayButton_) return;
    // The button's checked state is the wanted pause state.
    const bool paused = pausePlayButton_->isChecked();
    if (auto *camera = VideoDigitizer::sharedDigitizer()) camera->setIsPaused(paused);
    if (!ratesController_) return;
    // The fps field shows live rates only when the video is neither paused nor hidden; paused wins
    // over hidden.
    if (paused) {
        ratesController_->setTextField(nullptr);
        fpsTextField_->setText(tr("Paused"));
    } else if (showHideVideoButton_->isChecked()) {
        ratesController_->setTextField(nullptr);
        fpsTextField_->setText(tr("Active"));
    } else {
        ratesController_->setTextField(fpsTextField_);
    }
}

void MainWindowController::hideVideoToggle() {
    QWidget *container = videoContainer_;
    if (!showHideVideoButton_ || !container) return;
    const bool hiding = showHideVideoButton_->isChecked();
    // Stored per member, and read back by firstShowOfSession.
    if (const LoginSession *session = LoginSession::sharedInstance())
        UserDefaults::standardUserDefaults().setBool(hiding, session->userDefaultsKey(kSelfViewHiddenKey));
    if (ratesController_) {
        if (pausePlayButton_->isChecked()) {
            ratesController_->setTextField(nullptr);
            fpsTextField_->setText(tr("Paused"));
        } else if (hiding) {
            ratesController_->setTextField(nullptr);
            fpsTextField_->setText(tr("Active"));
        } else {
            ratesController_->setTextField(fpsTextField_);
        }
    }
    VideoChatWindow *window = window_;
    if (hiding && window) window->disableUpdatesUntilFlush();
    // The pals take over the self view's height, growing at their lower edge.
    const int slide = hiding ? kSelfViewSlide : -kSelfViewSlide;
    // setFixedHeight sets the maximum too, so maximumHeight is the current height: from 300,
    // hiding gives 180 and showing again 300. Calls must alternate, or the height drifts by 120
    // each time.
    container->setFixedHeight(container->maximumHeight() - slide);
    if (LocalVideoGLView *frame = videoFrame_) frame->setVisible(!hiding);
    // repaint draws at once instead of queueing an update.
    if (window && window->isVisible()) window->repaint();
}

// ---------------------------------------------------------------------------------------------
// Detached panes

QString MainWindowController::userDefaultsKey(const QString &format) const {
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a session the key is a null string.
    return session ? session->userDefaultsKey(format) : QString();
}

QString MainWindowController::paneKey(Panel panel) const {
    // Any panel other than Quick Messages takes the video chat key.
    return userDefaultsKey(panel == QuickMessages ? kQuickMessagesWindowIsVisibleKey
                                                  : kVideoChatWindowIsVisibleKey);
}

void MainWindowController::buildPaneWindow(Panel panel) {
    const bool messages = panel == QuickMessages;
    auto *window = new VideoChatWindow;
    window->setObjectName(messages ? QStringLiteral("quickMessagesWindow")
                                   : QStringLiteral("videoChatWindow"));
    window->setWindowTitle(messages ? tr("Quick Messages") : tr("Video Chat"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabView = new QTabWidget(window);
    tabView->setObjectName(messages ? QStringLiteral("quickMessagesWindowTabView")
                                    : QStringLiteral("videoChatWindowTabView"));
    // The tab bar hides itself, as this window holds a single tab.
    tabView->setTabBarAutoHide(true);
    tabView->setDocumentMode(true);
    layout->addWidget(tabView);
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    // At least 640 by 480, or the main tab view's size when that is larger.
    if (const QTabWidget *tabs = panelsTabView_) window->resize(tabs->size().expandedTo(QSize(640, 480)));
    // The close button puts the pane back; that hides the window.
    window->setShouldClose([this, panel] {
        // Before the first detach there is no delegate and the close does nothing; the window
        // stays in either case.
        if (PaneWindowDelegate *delegate = paneWindows_[panel].delegate.get()) delegate->windowShouldClose();
        return false;
    });
    paneWindows_[panel].window = window;
    paneWindows_[panel].tabView = tabView;
}

void MainWindowController::detatchQuickMessages() {
    detach(QuickMessages);
}

void MainWindowController::detatchVideoChat() {
    detach(VideoChat);
}

void MainWindowController::attachQuickMessages(bool forget) {
    attach(QuickMessages, forget);
}

void MainWindowController::attachVideoChat(bool forget) {
    attach(VideoChat, forget);
}

// The pane's tab page moves into the pane's own window, whose tab view shows only it; the tabs behind it
// in the main window move up.
void MainWindowController::detach(Panel panel) {
    PaneWindow &pane = paneWindows_[panel];
    const int index = tabIndex_[panel];
    // A pane already detached, or one with no window, stays as it is.
    if (index < 0 || !panelsTabView_ || !pane.window) return;
    QWidget *page = panelsTabView_->widget(index);
    const QString title = panelsTabView_->tabText(index);
    const QIcon icon = panelsTabView_->tabIcon(index);
    // Removing the tab keeps the page alive; insertTab moves it into the pane window's tab view.
    panelsTabView_->removeTab(index);
    pane.tabView->insertTab(0, page, icon, title);
    pane.tabView->setCurrentIndex(0);
    tabIndex_[panel] = -1;
    // Later tabs move down: with Community 0, Quick Messages 1 and Video Chat 2, detaching Quick
    // Messages makes Video Chat 1.
    for (int &other : tabIndex_)
        if (other > index) --other;
    // The key brings the pane window back on the next showWindow.
    UserDefaults::standardUserDefaults().setBool(true, paneKey(panel));
    const LoginSession *session = LoginSession::sharedInstance();
    const QString userName = session ? session->userName() : QString();
    pane.window->setFrameAutosaveName(
        (panel == QuickMessages ? kQuickMessagesWindowAutosaveName : kVideoChatWindowAutosaveName)
            .arg(userName));
    // A new delegate on each detach; closing the window attaches the pane and clears its key.
    if (panel == QuickMessages)
        pane.delegate = std::make_unique<QuickMessagesWindowDelegate>(*panels_[panel],
                                                                      [this] { attachQuickMessages(true); });
    else
        pane.delegate =
            std::make_unique<VideoChatWindowDelegate>(*panels_[panel], [this] { attachVideoChat(true); });
    ActionRouter::setWindowDelegate(pane.window, pane.delegate.get());
    MenuValidator::setWindowDelegate(pane.window, pane.delegate.get());
    // The pane is told its new window and that it now runs separately.
    panels_[panel]->setWindow(pane.window);
    panels_[panel]->setupSeparateWindow(true);
    windowactivation::bringForward(pane.window);
}

// The page goes back behind the last pane before it that sits in the main window.
void MainWindowController::attach(Panel panel, bool forget) {
    PaneWindow &pane = paneWindows_[panel];
    // Only a detached pane (index -1) with a window is attached.
    if (tabIndex_[panel] != -1 || !pane.window || !panelsTabView_) return;
    QWidget *page = pane.tabView->widget(0);
    const QString title = pane.tabView->tabText(0);
    const QIcon icon = pane.tabView->tabIcon(0);
    // The window hides before its page leaves it.
    pane.window->hide();
    pane.tabView->removeTab(0);
    int index = 0;
    // With Community at 0 and Video Chat at 1, attaching Quick Messages gives index 1 and moves
    // Video Chat to 2.
    for (int before = Community; before < panel; ++before)
        if (tabIndex_[before] >= 0) index = tabIndex_[before] + 1;
    // Tabs at or after the slot move up; the attached pane's own -1 is left alone.
    for (int &other : tabIndex_)
        if (other >= index) ++other;
    tabIndex_[panel] = index;
    panelsTabView_->insertTab(index, page, icon, title);
    panels_[panel]->setWindow(window_);
    panels_[panel]->setupSeparateWindow(false);
    ActionRouter::setWindowDelegate(pane.window, nullptr);
    MenuValidator::setWindowDelegate(pane.window, nullptr);
    // The delegate may be running this from its close handling: it stays, idle, until the next detach.
    if (forget) UserDefaults::standardUserDefaults().setBool(false, paneKey(panel));
}

void MainWindowController::detatchSelfView() {
    VideoChatWindow *window = window_;
    QWidget *video = videoContainer_;
    const QWidget *pals = palsContainerView_;
    // Nothing happens when already detached or when a widget is missing.
    if (selfViewDetached_ || !window || !video || !pals) return;
    selfViewDetached_ = true;
    // The key brings the self view window back on the next showWindow.
    UserDefaults::standardUserDefaults().setBool(true, userDefaultsKey(kSelfViewWindowIsVisibleKey));
    // The pals take over the self view's place, growing at their lower edge.
    palsSizeChange_ = float(video->geometry().bottom() - pals->geometry().bottom());
    window->disableUpdatesUntilFlush();
    video->hide();
    window->update();
    const LoginSession *session = LoginSession::sharedInstance();
    // The self view window gets the shared camera, the member's name, a close callback that
    // attaches it back and clears its key, the tick-count source for its rates, and a menu-bar
    // installer for its window.
    selfView_ = new SelfViewWindowController(
        {VideoDigitizer::sharedDigitizer(), session ? session->userName() : QString(),
         [this] { attachSelfView(true); }, RatesController::systemTickCount,
         [](QWidget *selfViewWindow) {
             if (const AppController *app = AppController::sharedInstance())
                 app->installMenuBar(selfViewWindow);
         }});
    selfView_->showWindow();
    // The main window's frame stops drawing while the camera shows in the other window.
    if (LocalVideoGLView *frame = videoFrame_) frame->setIsRendering(false);
}

void MainWindowController::attachSelfView(bool forget) {
    if (!selfViewDetached_) return;
    if (SelfViewWindowController *selfView = selfView_) {
        // The member's close may be what brought us here: the window goes once that close is over.
        selfView->closeWindow();
        selfView->deleteLater();
        selfView_ = nullptr;
    }
    // The main window's frame draws again.
    if (LocalVideoGLView *frame = videoFrame_) frame->setIsRendering(true);
    selfViewDetached_ = false;
    palsSizeChange_ = 0;
    if (VideoChatWindow *window = window_) window->disableUpdatesUntilFlush();
    if (videoContainer_) videoContainer_->show();
    // The pause button takes the camera's pause state, which may have changed in the other window,
    // and pauseVideoToggle brings the fps field in line.
    if (const VideoDigitizer *camera = VideoDigitizer::sharedDigitizer(); camera && pausePlayButton_) {
        pausePlayButton_->setChecked(camera->isPaused());
        pauseVideoToggle();
    }
    if (window_) window_->update();
    if (forget)
        UserDefaults::standardUserDefaults().setBool(false, userDefaultsKey(kSelfViewWindowIsVisibleKey));
}

// ---------------------------------------------------------------------------------------------
// Ratings and Setup Pals

void MainWindowController::updateRatings(bool showChange) {
    const LoginSession *session = LoginSession::sharedInstance();
    RatingsOverlay *overlay = ratingsOverlay_;
    // Without an overlay, a session or a profile nothing is updated.
    if (!overlay || !session || !session->profile()) return;
    overlay->updateRatings(*session->profile(), showChange);
}

SetupPalsWindowController *MainWindowController::setupPalsWindowController() {
    LoginSession *session = LoginSession::sharedInstance();
    ASPScriptsController *scripts = ASPScriptsController::sharedInstance();
    // Made on first use; without a session or scripts controller none is made and callers get
    // null.
    if (!setupPals_ && session && scripts)
        setupPals_ = std::make_unique<SetupPalsWindowController>(
            SetupPalsWindowController::Collaborators{*session, *scripts, ProfileCache::sharedInstance()});
    return setupPals_.get();
}

void MainWindowController::disposeSetupPalsWindow() {
    // A later setupPalsWindowController call makes a fresh one.
    setupPals_.reset();
}
