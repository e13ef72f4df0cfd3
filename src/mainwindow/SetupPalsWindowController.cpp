/*
 * Builds and runs the Setup Pals window: a row of buttons, the pal outline served by a
 * SetupDataSource, and below it the selected pal's picture with a Hide from Pal check box. Two
 * window-modal sheets ask for a new group name and for a new pal with its group. Each request goes
 * to the web-service scripts controller. Did-change-pals notifications reload the outline through
 * the data source, which holds reloads back while a name is edited. The constructor's order
 * matters: the window comes first, since the sheets and context menu are parented to it, and the
 * notifications come last, since they need the outline's selection model.
 */
#include "mainwindow/SetupPalsWindowController.h"

#include "application/AppController.h"
#include "mainwindow/PalsDataSource.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/SystemBeep.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "session/SessionNotifications.h"
#include "ui/DWKOutlineView.h"
#include "ui/DraggableImageView.h"
#include "ui/ElidingPopUpButton.h"
#include "ui/FrameAutosave.h"
#include "ui/ImageAndTextCell.h"
#include "ui/PlainLabel.h"
#include "ui/SystemFonts.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

namespace actions {
// These names are the context menu actions' object names, and they are matched in
// respondsToAction, performAction and validateMenuItem.
const QString remove = QStringLiteral("delete:");
const QString renamePalOrGroup = QStringLiteral("renamePalOrGroup:");
const QString toggleHideFromPal = QStringLiteral("toggleHideFromPal:");
} // namespace actions

// Takes the session's user name, so each member has a saved frame; showWindow checks the same
// name.
const QString kFrameAutosaveName = QStringLiteral("SetupPalsWindow %1");
const QString kPlaceholder = QStringLiteral("80x60placeholder");
// Inside a 2-pixel margin on each side the picture is 80×60, so the frame is 84×64 and the picture
// area is 64 high.
const QSize kPictureSize(80, 60);
constexpr int kFrameMargin = 2;

QPushButton *button(const QString &name, const QString &title, QWidget *parent) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(name);
    // With autoDefault off, a focused button does not become the window's default button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The data source is built from the parameter before the body runs, because buildWindow hands it
// the outline.
SetupPalsWindowController::SetupPalsWindowController(Collaborators collaborators)
    : collaborators_(collaborators)
    , dataSource_(std::make_unique<SetupDataSource>(
          SetupDataSource::Collaborators{collaborators.session, collaborators.scripts})) {
    buildWindow();
    buildSheets();
    buildContextMenu();
    observeNotifications();
}

SetupPalsWindowController::~SetupPalsWindowController() {
    // Observers go first, so no notification reaches a half-destroyed controller. The outline is
    // then detached from the data source before the window, and with it the sheets and the context
    // menu, is deleted.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (window_) {
        ActionRouter::setWindowDelegate(window_, nullptr);
        MenuValidator::setWindowDelegate(window_, nullptr);
    }
    dataSource_->setOutlineView(nullptr);
    delete window_;
}

void SetupPalsWindowController::buildWindow() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(QStringLiteral("setupPalsWindow"));
    window->setWindowTitle(tr("Setup Pals"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(320, 460);
    auto *column = new QVBoxLayout(window);
    // Without an application controller the window has no menu bar.
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    auto *buttons = new QHBoxLayout;
    addPalGroupButton_ = button(QStringLiteral("addPalGroupButton"), tr("Add Group…"), window);
    addPalButton_ = button(QStringLiteral("addPalButton"), tr("Add Pal…"), window);
    renamePalOrGroupButton_ = button(QStringLiteral("renamePalOrGroupButton"), tr("Rename"), window);
    deletePalOrGroupButton_ = button(QStringLiteral("deletePalOrGroupButton"), tr("Delete"), window);
    for (QPushButton *b :
         {addPalGroupButton_, addPalButton_, renamePalOrGroupButton_, deletePalOrGroupButton_})
        buttons->addWidget(b);
    column->addLayout(buttons);
    connect(addPalGroupButton_, &QPushButton::clicked, this, [this] { addPalGroup(); });
    connect(addPalButton_, &QPushButton::clicked, this, [this] { addPal(); });
    connect(renamePalOrGroupButton_, &QPushButton::clicked, this, [this] { renamePalOrGroup(); });
    connect(deletePalOrGroupButton_, &QPushButton::clicked, this, [this] { remove(); });

    auto *outline = new DWKOutlineView(window);
    outline->setObjectName(QStringLiteral("setupListView"));
    outline->setIndentation(10);
    auto *cell = new ImageAndTextCell(outline);
    cell->setEditable(true);
    outline->setItemDelegate(cell);
    setupListView_ = outline;
    // The outline gets its model here, and its selection model with it, which observeNotifications
    // connects to later.
    dataSource_->setOutlineView(outline);
    dataSource_->setSheetWindow(window);
    column->addWidget(outline, 1);

    // The picture and the check box are placed by hand: the picture centred, the box beside it.
    auto *area = new QWidget(window);
    // Only the height is fixed; the width follows the window, and frameChanged recentres the frame
    // whenever it changes.
    area->setFixedHeight(kPictureSize.height() + 2 * kFrameMargin);
    pictureArea_ = area;
    auto *frame = new QFrame(area);
    frame->setObjectName(QStringLiteral("imageFrame"));
    frame->setFrameShape(QFrame::Box);
    frame->resize(kPictureSize + QSize(2 * kFrameMargin, 2 * kFrameMargin));
    imageFrame_ = frame;
    auto *image = new DraggableImageView(frame);
    image->setObjectName(QStringLiteral("imageView"));
    // The picture sits at the margin inside the frame: at (2, 2), 80×60.
    image->setGeometry(QRect(QPoint(kFrameMargin, kFrameMargin), kPictureSize));
    imageView_ = image;
    auto *hide = new QCheckBox(tr("Hide from Pal"), area);
    hide->setObjectName(QStringLiteral("hideFromPalButton"));
    hide->adjustSize();
    // The check box is centred vertically in the area; its horizontal place is set in
    // frameChanged.
    hide->move(0, (area->height() - hide->height()) / 2);
    hideFromPalButton_ = hide;
    connect(hide, &QCheckBox::clicked, this, [this] { toggleHideFromPal(); });
    column->addWidget(area);

    frameautosave::setFrameAutosaveName(window, kFrameAutosaveName.arg(collaborators_.session.userName()));
    // The window opens with nothing selected: placeholder picture, check box off, and Rename and
    // Delete disabled.
    showPlaceholder();
    hide->setEnabled(false);
    hide->setChecked(false);
    renamePalOrGroupButton_->setEnabled(false);
    deletePalOrGroupButton_->setEnabled(false);
    ActionRouter::setWindowDelegate(window, this);
    MenuValidator::setWindowDelegate(window, this);
    window->installEventFilter(this);
    // This comes last, because it needs the outline and its cell to exist.
    updatePreferences();
}

void SetupPalsWindowController::buildSheets() {
    // The helper hands back the sheet and fills field and title through the references. The same
    // two variables are then reused for the second sheet.
    const auto makeSheet = [this](const QString &name, QLineEdit *&field, QLabel *&title) {
        auto *sheet = new QDialog(window_);
        sheet->setObjectName(name);
        sheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(sheet);
        title = new PlainLabel(sheet);
        title->setFont(systemfonts::boldSystemFont(systemfonts::systemFontSize()));
        layout->addWidget(title);
        field = new QLineEdit(sheet);
        layout->addWidget(field);
        return sheet;
    };
    const auto addButtons = [](QDialog *sheet, const QString &accept, const std::function<void()> &onAccept,
                               const std::function<void()> &onDiscard) {
        auto *buttons = new QDialogButtonBox(sheet);
        QPushButton *ok = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("acceptButton"));
        buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("discardButton"));
        // The sheet closes itself only where its action says so.
        QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, onAccept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, onDiscard);
        sheet->layout()->addWidget(buttons);
    };

    QLineEdit *field = nullptr;
    QLabel *title = nullptr;
    groupNameSheet_ = makeSheet(QStringLiteral("groupNameSheet"), field, title);
    groupNameSheet_->setWindowTitle(tr("New Pal Group"));
    groupNameField_ = field;
    groupNameField_->setObjectName(QStringLiteral("groupNameField"));
    groupNameTitle_ = title;
    groupNameTitle_->setText(tr("Name of the new Pal Group:"));
    addButtons(
        groupNameSheet_, tr("Add"), [this] { acceptGroupName(); }, [this] { discardGroupName(); });

    newPalSheet_ = makeSheet(QStringLiteral("newPalSheet"), field, title);
    newPalSheet_->setWindowTitle(tr("Add Pal"));
    palEmailOrLoginField_ = field;
    palEmailOrLoginField_->setObjectName(QStringLiteral("palEmailOrLoginField"));
    newPalTitle_ = title;
    newPalTitle_->setText(tr("Login name or e-mail address of the new Pal:"));
    palGroupPopUpButton_ = new ElidingPopUpButton(newPalSheet_);
    palGroupPopUpButton_->setObjectName(QStringLiteral("palGroupPopUpButton"));
    newPalSheet_->layout()->addWidget(palGroupPopUpButton_);
    addButtons(
        newPalSheet_, tr("Add"), [this] { acceptNewPal(); }, [this] { discardNewPal(); });
}

void SetupPalsWindowController::buildContextMenu() {
    contextMenu_ = new QMenu(window_);
    contextMenu_->setObjectName(QStringLiteral("setupContextMenu"));
    const std::pair<QString, QString> items[] = {
        {tr("Rename"), actions::renamePalOrGroup},
        {tr("Delete"), actions::remove},
        {tr("Hide from Pal"), actions::toggleHideFromPal},
    };
    // Each action carries its name as its object name; performAction reads it back when the action
    // is triggered.
    for (const auto &[title, name] : items) {
        QAction *action = contextMenu_->addAction(title);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this,
                [this, action] { performAction(action->objectName(), action); });
    }
    // Just before showing, each entry is enabled by validateMenuItem, which also relabels the hide
    // entry.
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : contextMenu_->actions())
            action->setEnabled(validateMenuItem(*action));
    });
    // The data source returns this menu whenever the outline asks for a context menu.
    dataSource_->setContextMenu(contextMenu_);
}

void SetupPalsWindowController::observeNotifications() {
    // Selection changes drive the buttons, the check box and the picture.
    connect(setupListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { setupTableViewSelectionDidChange(); });
    // A reset of the rows brings a new selection model.
    connect(dataSource_.get(), &QAbstractItemModel::modelReset, this,
            [this] { setupTableViewSelectionDidChange(); });
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kDidChangePalsNotification), nullptr,
                       [this](const Notification &) { reloadPals(); });
    center.addObserver(this, QStringLiteral("preferencesSavedNotification"), nullptr,
                       [this](const Notification &) { updatePreferences(); });
    center.addObserver(this, QLatin1String(kProfileNotification), nullptr,
                       [this](const Notification &notification) {
                           // A notification without a user ID gives 0, which matches no selected
                           // pal in setupProfileImage.
                           handleProfileImage(notification.userInfo.value(profilekeys::userID).toInt());
                       });
}

// ---------------------------------------------------------------------------------------------
// Showing

void SetupPalsWindowController::showWindow() {
    QWidget *window = window_;
    // Centring happens only on a first show with no saved frame; otherwise the saved frame, or
    // where the window already is, is kept.
    if (!window->isVisible() &&
        !frameautosave::hasSavedFrame(kFrameAutosaveName.arg(collaborators_.session.userName())))
        WindowPlacement::centreWhenShown(window);
    windowactivation::bringForward(window);
}

void SetupPalsWindowController::frameChanged() {
    // The frame is centred in the picture area, and the check box sits kHideButtonGap to its
    // right. For an area 300 wide and a frame 84 wide, the frame goes to x = 108 and the box to
    // 192 plus the gap.
    QWidget *frame = imageFrame_;
    QWidget *hide = hideFromPalButton_;
    const QRect oldFrame = frame->geometry();
    const QRect oldHide = hide->geometry();
    frame->move((pictureArea_->width() - frame->width()) / 2, frame->y());
    hide->move(frame->x() + frame->width() + kHideButtonGap, hide->y());
    // Old and new rectangles are repainted together, so nothing stays drawn where a widget used to
    // be.
    pictureArea_->update(oldFrame.united(frame->geometry()));
    pictureArea_->update(oldHide.united(hide->geometry()));
}

bool SetupPalsWindowController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // The layout is activated first, so the picture area already has its new width when the
        // frame is centred.
        if (QLayout *layout = window_->layout()) layout->activate();
        frameChanged();
    }
    // False lets the window handle every event as usual.
    return false;
}

void SetupPalsWindowController::updatePreferences() {
    const LoginSession &session = collaborators_.session;
    // Without a user name, or before the outline exists, no preferences are read.
    if (session.userName().isNull() || !setupListView_) return;
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const double fontSize = defaults.doubleForKey(session.userDefaultsKey(userkeys::listViewFontSize));
    const double rowHeight = defaults.doubleForKey(session.userDefaultsKey(userkeys::listViewRowHeight));
    // Sizes of zero or less fall back to the system font size and to a row height of 0, as in the
    // data source's font role.
    setupListView_->setFont(systemfonts::systemFont(fontSize > 0 ? fontSize : systemfonts::systemFontSize()));
    if (auto *cell = qobject_cast<ImageAndTextCell *>(setupListView_->itemDelegate()))
        cell->setRowHeight(rowHeight > 0 ? int(rowHeight) : 0);
    setupListView_->reloadData();
}

void SetupPalsWindowController::reloadPals() {
    // During a rename this only marks a reload as pending.
    dataSource_->reloadDataIfNotEditing(setupListView_);
}

// ---------------------------------------------------------------------------------------------
// Sheets

void SetupPalsWindowController::addPalGroup() {
    // The field is emptied each time, so an earlier name is not offered again.
    groupNameField_->clear();
    groupNameSheet_->open();
}

void SetupPalsWindowController::acceptGroupName() {
    groupNameSheet_->hide();
    // The sheet hides before the request goes out; the new group appears only when the session
    // reports a change.
    collaborators_.scripts.addPalGroup(groupNameField_->text());
}

void SetupPalsWindowController::discardGroupName() {
    groupNameSheet_->hide();
}

void SetupPalsWindowController::addPal() {
    palEmailOrLoginField_->clear();
    // The pop-up is refilled in the session's group order, so its index picks the same group in
    // acceptNewPal.
    palGroupPopUpButton_->clear();
    if (const PalGroupListPtr &groups = collaborators_.session.palGroups())
        for (const PalGroupPtr &group : *groups)
            palGroupPopUpButton_->addItem(group->name());
    newPalSheet_->open();
}

void SetupPalsWindowController::acceptNewPal() {
    const QString identifier = palEmailOrLoginField_->text();
    const PalGroupListPtr &groups = collaborators_.session.palGroups();
    const int index = palGroupPopUpButton_->currentIndex();
    // Without a name, or without a group to put the pal in, the sheet stays for the member to finish.
    if (identifier.isEmpty() || !groups || index < 0 || index >= groups->size()) {
        systembeep::beep();
        return;
    }
    newPalSheet_->hide();
    collaborators_.scripts.addPal(std::nullopt, groups->at(index)->groupID(), QString(), identifier);
}

void SetupPalsWindowController::discardNewPal() {
    newPalSheet_->hide();
}

// ---------------------------------------------------------------------------------------------
// Actions

void SetupPalsWindowController::renamePalOrGroup() {
    const int row = setupListView_->selectedRow();
    if (row < 0) return;
    // Marking the data source as editing makes later reloads wait. The edit ends through setData
    // and editSessionEnded.
    if (dataSource_->shouldEditTableColumn(setupListView_->itemAtRow(row)))
        setupListView_->editColumn(0, row);
}

void SetupPalsWindowController::remove() {
    dataSource_->deleteSelectedRowsInTableView(setupListView_);
}

PalUserPtr SetupPalsWindowController::selectedPal() const {
    const int row = setupListView_->selectedRow();
    // No selection (−1) and row 0 give no pal; a group row gives none either, through palOf.
    if (row < 1) return nullptr;
    return SetupDataSource::palOf(dataSource_->itemForIndex(setupListView_->itemAtRow(row)));
}

PalUserPtr SetupPalsWindowController::singleSelectedPal() const {
    // With several rows selected there is no single pal, even if the first is one.
    return setupListView_->numberOfSelectedRows() == 1 ? selectedPal() : nullptr;
}

void SetupPalsWindowController::toggleHideFromPal() {
    const PalUserPtr pal = selectedPal();
    if (!pal) {
        // With no pal selected the check box is simply turned back off.
        hideFromPalButton_->setChecked(false);
        return;
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QLatin1String(kWillChangePalsNotification), this);
    const bool wasHidden = pal->hideFromPal();
    // The pal object changes first, then the box and the service, which is also given the old
    // value. The did-change notification then reloads the outline through reloadPals.
    pal->setHideFromPal(!wasHidden);
    hideFromPalButton_->setChecked(!wasHidden);
    collaborators_.scripts.updatePal(pal->userID(), std::nullopt, QString(), !wasHidden, std::nullopt,
                                     QString(), wasHidden);
    center.post(QLatin1String(kDidChangePalsNotification), this);
}

bool SetupPalsWindowController::respondsToAction(const QString &action) const {
    return action == actions::remove || action == actions::renamePalOrGroup ||
           action == actions::toggleHideFromPal;
}

void SetupPalsWindowController::performAction(const QString &action, QObject *) {
    if (action == actions::remove)
        remove();
    else if (action == actions::renamePalOrGroup)
        renamePalOrGroup();
    else if (action == actions::toggleHideFromPal)
        toggleHideFromPal();
}

bool SetupPalsWindowController::validateMenuItem(QAction &item) {
    const QString action = item.objectName();
    const int selected = setupListView_->numberOfSelectedRows();
    // Delete needs at least one selected row and Rename exactly one. Hide needs exactly one
    // selected pal, and its title follows that pal's state.
    if (action == actions::remove) return selected >= 1;
    if (action == actions::renamePalOrGroup) return selected == 1;
    if (action == actions::toggleHideFromPal) {
        const PalUserPtr pal = singleSelectedPal();
        item.setText(pal && pal->hideFromPal() ? tr("Unhide from Pal") : tr("Hide from Pal"));
        return pal != nullptr;
    }
    return false;
}

bool SetupPalsWindowController::validateMenuItem(const QAction &item) {
    // Validation runs on a copy, so the relabelling does not touch the const item; only the
    // enabled answer comes back.
    QAction copy(item.text(), nullptr);
    copy.setObjectName(item.objectName());
    return validateMenuItem(copy);
}

// ---------------------------------------------------------------------------------------------
// Selection and picture

void SetupPalsWindowController::showPlaceholder() {
    // The placeholder is used whenever there is no pal, no record, or no picture that may be
    // shown.
    imageView_->setImage(PalsDataSource::imageNamed(kPlaceholder).toImage());
}

void SetupPalsWindowController::setupTableViewSelectionDidChange() {
    const int selected = setupListView_->numberOfSelectedRows();
    // Rename needs exactly one row, Delete at least one, and both apply to groups as well as pals.
    renamePalOrGroupButton_->setEnabled(selected == 1);
    deletePalOrGroupButton_->setEnabled(selected >= 1);
    const PalUserPtr pal = selectedPal();
    if (!pal) {
        showPlaceholder();
        hideFromPalButton_->setEnabled(false);
        hideFromPalButton_->setChecked(false);
        return;
    }
    hideFromPalButton_->setEnabled(true);
    hideFromPalButton_->setChecked(pal->hideFromPal());
    ProfileCache *profiles = collaborators_.profiles;
    QString cacheID;
    // Without a profile cache there is no record and the placeholder shows; the cache ID, if any,
    // goes with the request below.
    const std::optional<QVariantMap> record =
        profiles ? profiles->getSmallImageForUser(pal->userID(), &cacheID) : std::nullopt;
    if (record)
        setupProfileImage(*record);
    else
        showPlaceholder();
    // The profile is fetched when there is no cache or the cache calls the record expired. The
    // answer arrives as a profile notification that handleProfileImage takes.
    if (!profiles || profiles->isExpired(record))
        collaborators_.scripts.retrieveProfileData(pal->userID(), false, true, false, QString(), cacheID,
                                                   QString());
}

void SetupPalsWindowController::handleProfileImage(qint32 userID) {
    if (!collaborators_.profiles) return;
    // The record is shown only if it is for the pal still selected; setupProfileImage checks that.
    if (const std::optional<QVariantMap> record = collaborators_.profiles->getSmallImageForUser(userID))
        setupProfileImage(*record);
}

void SetupPalsWindowController::setupProfileImage(const QVariantMap &record) {
    const PalUserPtr pal = selectedPal();
    const qint32 userID = record.value(profilekeys::userID).toInt();
    // A record for anyone other than the selected pal is ignored, so a late answer does not
    // replace the picture shown.
    if (!pal || pal->userID() != userID) return;
    const auto flag = [&record](const QString &key) { return record.value(key).toBool(); };
    const bool own = userID == collaborators_.session.userID();
    // The member's own picture only has to be enabled; anyone else's must also be reviewed and
    // approved.
    const bool mayShow =
        flag(profilekeys::enabled) && (own || (flag(profilekeys::reviewed) && flag(profilekeys::approved)));
    const QImage picture =
        mayShow ? smallImage_.picture(record.value(profilekeys::smallImage).toByteArray()) : QImage();
    // Bytes that give no picture fall back to the placeholder as well.
    if (picture.isNull())
        showPlaceholder();
    else
        imageView_->setImage(picture);
}
