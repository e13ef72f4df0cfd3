/*
 * Runs the Quick Messages pane. An inbox and an outbox table sit over two list data sources, and
 * below them a viewer shows the single selected message: its picture, text, sender state, rating,
 * and pal and refusal links. Selection changes, tab switches and new-message notifications all
 * lead into setupViewer and reloadBox, which also refresh the count lines and the badge drawn on
 * the application icon. Commands arrive through performAction and are gated by validateMenuItem,
 * which judges by the view the member chose last in the pane's window and by the shown box's
 * selection. Audio playback is polled by a timer, and the presence cache supplies the sender's
 * online state and address.
 */
#include "mainwindow/QuickMessagesController.h"

#include "application/AlertPresenter.h"
#include "application/CoreORVO.h"
#include "application/MemberWindowOpener.h"
#include "mainwindow/MainWindowController.h"
#include "media/AudioPlayer.h"
#include "media/GSMAudioCodec.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "messages/windows/MessageIcons.h"
#include "messages/windows/QMInboxDataSource.h"
#include "messages/windows/QMOutboxDataSource.h"
#include "messages/windows/QuickMessageDocument.h"
#include "messages/windows/ScrambleOverlayView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/FirstResponder.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/COSCache.h"
#include "protocols/DTSController.h"
#include "protocols/DTSNotifications.h"
#include "session/LoginSession.h"
#include "session/SessionNotifications.h"
#include "ui/ButtonSizing.h"
#include "ui/ClickAction.h"
#include "ui/DWKTableView.h"
#include "ui/Emoticons.h"
#include "ui/LinkColors.h"
#include "ui/PlainLabel.h"
#include "ui/ReadableColors.h"
#include "ui/SaveSheet.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"
#include "ui/URLTextView.h"
#include "ui/URLTextViewAdditions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

namespace actions {
// Selector-style names shared by the toolbar, the context menus, respondsToAction and
// performAction. A menu item's object name is one of these strings, which is how validateMenuItem
// knows what it is judging.
const QString showFullProfile = QStringLiteral("showFullProfile:");
const QString sendQuickMessage = QStringLiteral("sendQuickMessage:");
const QString sendMyPlaceInvitation = QStringLiteral("sendMyPlaceInvitation:");
const QString sendVideoChatInvitation = QStringLiteral("sendVideoChatInvitation:");
const QString reply = QStringLiteral("reply:");
const QString play = QStringLiteral("play:");
// The constant cannot be named delete, a C++ keyword, so it is remove while its string stays
// "delete:".
const QString remove = QStringLiteral("delete:");
const QString addPal = QStringLiteral("addPal:");
const QString refuseUser = QStringLiteral("refuseUser:");
const QString ratePositive = QStringLiteral("ratePositive:");
const QString rateNegative = QStringLiteral("rateNegative:");
const QString blurImage = QStringLiteral("blurImage:");
const QString sharpenImage = QStringLiteral("sharpenImage:");
const QString tableSelection = QStringLiteral("tableSelection:");
const QString help = QStringLiteral("help:");
const QString saveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString customPrint = QStringLiteral("customPrint:");
const QString startSpeaking = QStringLiteral("startSpeaking:");
const QString stopSpeaking = QStringLiteral("stopSpeaking:");
// Used only by the toolbar button. respondsToAction does not claim it, so the window's delegate
// handles it.
const QString sendVMail = QStringLiteral("sendVMail:");
} // namespace actions

// Read through the session's per-member key in showText. The stored minimum font size applies only
// while this switch is on.
const QString kMinimumFontEnabledKey = QStringLiteral("enableMinimumQMFontSize %@");
// The picture box in the viewer. Received pictures are stretched to this size regardless of their
// aspect ratio.
const QSize kPictureSize(320, 240);
// Playback progress is polled five times a second (1000 / 200). The first tick that finds the
// player stopped ends the playback.
constexpr int kProgressTickMs = 200;
// Once a minute the sender of the selected inbox message is checked again, but checkSelectedSender
// only asks while the inbox table is the chosen view.
constexpr int kSelectionCheckMs = 60000;
// The badge is drawn on a pixmap this many pixels square; the fixed rectangles in updateBadge are
// laid out for exactly this size.
constexpr int kBadgeIconSize = 128;

// One rater for the whole process, empty until setRater fills it. When it is empty, rate() reports
// ratings to the web service instead.
QuickMessagesController::Rater &rater() {
    static QuickMessagesController::Rater current;
    return current;
}

// Every viewer field is built here as a named PlainLabel, in the small system font unless another
// font is given.
QLabel *label(const QString &name, QWidget *parent, const QFont &font = systemfonts::smallSystemFont()) {
    auto *l = new PlainLabel(parent);
    l->setObjectName(name);
    l->setFont(font);
    return l;
}

QPushButton *button(const QString &name, const QString &title, QWidget *parent) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFont(systemfonts::smallSystemFont());
    return b;
}

QPushButton *link(const QString &name, const QString &title, QWidget *parent) {
    QPushButton *b = button(name, title, parent);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-decoration: underline; border: none;"));
    // In the palette's link colour, made readable on what is painted behind it.
    readablecolors::keepReadable(*b, QPalette::ButtonText, b->palette().color(QPalette::Link));
    return b;
}

DWKTableView *makeTable(const QString &name, QWidget *parent) {
    // The Delete key sends "delete:" to the window, a right-click asks the pane for the box's menu.
    auto *table = new DWKTableView(parent);
    table->setObjectName(name);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Many viewer widgets are held by QPointer, so this skips one that is null instead of
// dereferencing it.
void setVisible(QWidget *widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

// Used on inbox records for the unread count, the badge, and marking a message read when it is
// shown.
bool isUnread(const QMRecord &record) {
    return !quickmessage::boolValue(*record, qmkeys::hasRead);
}

} // namespace

// The rater is a single shared object, so this affects every controller; assigning an empty one
// restores the web-service path.
void QuickMessagesController::setRater(Rater replacement) {
    rater() = std::move(replacement);
}

// ---------------------------------------------------------------------------------------------
// Start-up

QuickMessagesController::QuickMessagesController(SpeechSynthesizer *speech)
    : speech_(speech) {
    // The data sources get lookups rather than boxes: each call asks the current session, so a new
    // login's boxes are picked up without rebuilding the sources, and with no session they get
    // null.
    auto inbox = [] {
        const LoginSession *session = LoginSession::sharedInstance();
        return session ? session->inbox().get() : nullptr;
    };
    auto outbox = [] {
        const LoginSession *session = LoginSession::sharedInstance();
        return session ? session->outbox().get() : nullptr;
    };
    inboxSource_ = std::make_unique<QMInboxDataSource>(inbox);
    outboxSource_ = std::make_unique<QMOutboxDataSource>(outbox);
    // In both lists, ties on the sorted column are broken by date, newest first.
    for (QMListDataSource *source : {static_cast<QMListDataSource *>(inboxSource_.get()),
                                     static_cast<QMListDataSource *>(outboxSource_.get())}) {
        source->setSecondarySortColumn(QMListDataSource::dateColumn);
        source->setSecondarySortDescending(true);
    }
    // The widgets must exist before the timers, observers and speech connection, whose handlers
    // touch them. setupViewer then puts the viewer into its empty state.
    buildView();
    timer_.setInterval(kProgressTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { progressTick(); });
    selectionTimer_.setInterval(kSelectionCheckMs);
    connect(&selectionTimer_, &QTimer::timeout, this, [this] { checkSelectedSender(); });
    // The check timer runs from construction on; each tick decides for itself whether there is
    // anything to ask.
    selectionTimer_.start();
    observeNotifications();
    if (speech_) connect(speech_, &SpeechSynthesizer::stateChanged, this, [this] { speechStateChanged(); });
    setupViewer();
}

QuickMessagesController::~QuickMessagesController() {
    // Observers are removed first so that no notification reaches a controller that is being torn
    // down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Playback and speech are stopped while the widgets they update still exist.
    stopPlaying();
    stopSpeaking();
    // The tables go before their data sources.
    delete view_.data();
}

void QuickMessagesController::buildView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("quickMessagesView"));
    view_ = view;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(buildToolbar());
    // The lists above, the viewer below: at the window's first size both the lists' columns and the
    // message's text show, and the member moves the divider to give either more room.
    auto *splitter = new QSplitter(Qt::Vertical, view);
    splitter->setObjectName(QStringLiteral("messagesSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildLists());
    splitter->addWidget(buildViewer());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    column->addWidget(splitter, 1);
    messageLine_ = label(QStringLiteral("messageLine"), view);
    column->addWidget(messageLine_);
}

QWidget *QuickMessagesController::buildToolbar() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The member commands, then the message commands. Each button sends its action to the window's
    // delegate and is enabled by the delegate's menu validation, as the menu item of the same action is:
    // the pals outline's pal while the member works there, else this pane.
    struct Item {
        const char *name;
        QString title;
        // A reference to one of the namespace-level action constants, which outlive this local
        // array.
        const QString &action;
    };
    const Item members[] = {
        {"sendMessageButton", tr("Send Message"), actions::sendQuickMessage},
        {"viewProfileButton", tr("View Profile"), actions::showFullProfile},
        {"inviteVideoChatButton", tr("Video Chat"), actions::sendVideoChatInvitation},
        {"sendVMailButton", tr("Send VMail"), actions::sendVMail},
    };
    const Item messages[] = {
        {"replyButton", tr("Reply"), actions::reply},
        {"deleteButton", tr("Delete"), actions::remove},
        {"playButton", tr("Play"), actions::play},
    };
    const auto addButtons = [&](const auto &items) {
        for (const auto &item : items) {
            auto *b = new ToolbarButton(bar);
            b->setObjectName(QLatin1String(item.name));
            b->setText(item.title);
            b->setAction(item.action);
            toolbarButtons_ << b;
            row->addWidget(b);
        }
    };
    addButtons(members);
    auto *divider = new QFrame(bar);
    divider->setObjectName(QStringLiteral("toolbarDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);
    addButtons(messages);
    // The message buttons are looked up again by object name so that enableMessageButtons can
    // enable them directly, ahead of the delegate's validation.
    replyButton_ = bar->findChild<QAbstractButton *>(QStringLiteral("replyButton"));
    deleteButton_ = bar->findChild<QAbstractButton *>(QStringLiteral("deleteButton"));
    playButton_ = bar->findChild<QAbstractButton *>(QStringLiteral("playButton"));
    auto *progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("progressBar"));
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    progress->hide();
    progressBar_ = progress;
    row->addWidget(progress);
    row->addStretch();
    // An arrow-titled button that may shrink to its title. A click runs the detacher only when one
    // has been set.
    QPushButton *detach = button(QStringLiteral("detachButton"), QStringLiteral("\u2197"), bar);
    buttonsizing::allowShrinkingToTitle(*detach);
    detachButton_ = detach;
    detachButton_->setToolTip(tr("Detach"));
    connect(detachButton_, &QPushButton::clicked, this, [this] {
        if (detacher_) detacher_();
    });
    row->addWidget(detachButton_);
    return bar;
}

void QuickMessagesController::setWindow(QWidget *window) {
    window_ = window;
    // awakeFromNib runs once, at the first non-null window. Later window changes only ask for
    // validation again.
    if (window && !toolbarAwake_) {
        toolbarAwake_ = true;
        for (const QPointer<ToolbarButton> &b : std::as_const(toolbarButtons_))
            if (b) b->awakeFromNib();
    }
    // Another window, another delegate: the buttons ask the new one.
    postValidateToolbarButtons();
}

void QuickMessagesController::postValidateToolbarButtons() {
    // Validation is requested by notification rather than done here, so whichever delegate serves
    // the pane's current window does the judging.
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), this);
}

void QuickMessagesController::setupSeparateWindow(bool separate) {
    // A pane already in its own window cannot be detached again, so its detach button hides.
    if (QAbstractButton *button = detachButton_) button->setVisible(!separate);
}

QWidget *QuickMessagesController::buildLists() {
    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("boxTabView"));
    boxTabView_ = tabs;
    // Builds one tab page per box. Inbox must be added first: shownBox and showBox treat the Box
    // value as the tab index.
    auto page = [&](Box box, const QString &title) {
        auto *pageView = new QWidget;
        auto *layout = new QVBoxLayout(pageView);
        layout->setContentsMargins(0, 0, 0, 0);
        DWKTableView *table =
            makeTable(box == Inbox ? QStringLiteral("inboxTable") : QStringLiteral("outboxTable"), pageView);
        QMListDataSource *source = sourceOf(box);
        // The source becomes the table's model before it is attached, and columns are resolved
        // through its identifiers, so the widths follow the source's column order.
        table->setModel(source);
        source->attachToTable(table);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        table->setColumnWidth(source->columnWithIdentifier(QMListDataSource::nameColumn), 90);
        table->setColumnWidth(source->columnWithIdentifier(QMListDataSource::messageTypeColumn), 24);
        table->setColumnWidth(source->columnWithIdentifier(QMListDataSource::hasAudioColumn), 24);
        // With the last-section stretch off, only the subject column takes the spare width, and
        // the date column is sized to its contents.
        table->horizontalHeader()->setStretchLastSection(false);
        table->horizontalHeader()->setSectionResizeMode(
            source->columnWithIdentifier(QMListDataSource::subjectColumn), QHeaderView::Stretch);
        // Wide enough for a date with its time in the list's font.
        const int dateColumn = source->columnWithIdentifier(QMListDataSource::dateColumn);
        table->horizontalHeader()->setSectionResizeMode(dateColumn, QHeaderView::ResizeToContents);
        // At least three rows stay visible however far the splitter is moved.
        table->setMinimumHeight(table->verticalHeader()->defaultSectionSize() * 3);
        // Makes this controller the table's delegate, so contextMenuForTableColumn supplies the
        // box's menu.
        if (auto *listView = qobject_cast<DWKTableView *>(table)) listView->setDelegate(this);
        QLabel *count =
            label(box == Inbox ? QStringLiteral("inboxCountField") : QStringLiteral("outboxCountField"),
                  pageView, systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
        layout->addWidget(table, 1);
        layout->addWidget(count);
        (box == Inbox ? inboxTable_ : outboxTable_) = table;
        (box == Inbox ? inboxCountField_ : outboxCountField_) = count;
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            // reloadBox and deleteSelected raise this flag while they rebuild rows, so the passing
            // selection changes neither redraw the viewer nor revalidate the toolbar.
            // deleteSelected redraws afterwards; reloadBox leaves the viewer as it was.
            if (ignoreSelectionChange_) return;
            setupViewer();
            // The toolbars act on the selection, also one the keyboard moved.
            NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), this);
        });
        // A click sends tableSelection, whose only effect in performAction is to revalidate the
        // toolbar buttons.
        ClickAction::install(*table, [this] { performAction(actions::tableSelection, nullptr); });
        tabs->addTab(pageView, title);
    };
    page(Inbox, tr("Inbox"));
    page(Outbox, tr("Outbox"));
    // Only the inbox replies on double-click; reply() itself ignores system and away messages.
    connect(inboxTable_, &QTableView::doubleClicked, this, [this] { reply(); });
    // Switching tabs shows the other box's selection in the viewer.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { setupViewer(); });
    buildContextMenus();
    return tabs;
}

// The boxes' menus: the pane's commands on the selected messages, validated like the menu bar's items.
void QuickMessagesController::buildContextMenus() {
    const struct {
        QString title;
        const QString *action; // none: a separator
        const char *image;
    } inboxItems[] = {
        {tr("Send &Quick Message"), &actions::sendQuickMessage, "SendQM"},
        {tr("&View Profile"), &actions::showFullProfile, "ViewProfile"},
        {tr("&Invite to VideoChat"), &actions::sendVideoChatInvitation, "VideoConference"},
        {QString(), nullptr, nullptr},
        {tr("&Reply"), &actions::reply, "ReplyQM"},
        {tr("&Delete"), &actions::remove, "DeleteQM"},
        {tr("&Play Audio"), &actions::play, "Play_Audio"},
        {QString(), nullptr, nullptr},
        {tr("&Add Pal…"), &actions::addPal, "AddPal"},
        {tr("Re&fuse"), &actions::refuseUser, "Refuse_PAL"},
        {QString(), nullptr, nullptr},
        {tr("Rate P&ositive"), &actions::ratePositive, "positive_smile"},
        {tr("Rate &Negative"), &actions::rateNegative, "negative_smile"},
    };
    const struct {
        QString title;
        const QString *action;
    } outboxItems[] = {
        {tr("&Delete"), &actions::remove},  {tr("&Play Audio"), &actions::play},      {QString(), nullptr},
        {tr("&Blur"), &actions::blurImage}, {tr("&Sharpen"), &actions::sharpenImage},
    };
    // A null action adds a separator. Each real item carries its action as its object name and
    // performs only if validation still passes when it is triggered.
    auto addItem = [this](QMenu *menu, const QString &title, const QString *action) -> QAction * {
        if (!action) {
            menu->addSeparator();
            return nullptr;
        }
        QAction *item = menu->addAction(title);
        item->setObjectName(*action);
        connect(item, &QAction::triggered, this, [this, item] {
            if (validateMenuItem(*item)) performAction(item->objectName(), item);
        });
        return item;
    };
    inboxMenu_ = new QMenu(view_);
    inboxMenu_->setObjectName(QStringLiteral("inboxMenu"));
    // Only inbox items get icons, and only when an image name is given.
    for (const auto &entry : inboxItems)
        if (QAction *item = addItem(inboxMenu_, entry.title, entry.action); item && entry.image)
            item->setIcon(messageicons::imageNamed(QLatin1String(entry.image)));
    outboxMenu_ = new QMenu(view_);
    outboxMenu_->setObjectName(QStringLiteral("outboxMenu"));
    for (const auto &entry : outboxItems)
        addItem(outboxMenu_, entry.title, entry.action);
    // Enabled states are computed each time a menu opens, from the selection and chosen view at
    // that moment.
    for (QMenu *menu : {inboxMenu_.data(), outboxMenu_.data()})
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction *item : menu->actions())
                if (!item->isSeparator()) item->setEnabled(validateMenuItem(*item));
        });
}

// Column and row are ignored: each table has one menu. Any other table gets none.
QMenu *QuickMessagesController::contextMenuForTableColumn(DWKTableView *view, int, int) {
    if (view == inboxTable_) return inboxMenu_;
    if (view == outboxTable_) return outboxMenu_;
    return nullptr;
}

QWidget *QuickMessagesController::buildViewer() {
    auto *viewer = new QWidget;
    viewer->setObjectName(QStringLiteral("messageViewer"));
    auto *column = new QVBoxLayout(viewer);
    column->setContentsMargins(0, 0, 0, 0);
    const QFont titleFont = systemfonts::boldSystemFont(systemfonts::smallSystemFontSize());

    auto *header = new QGridLayout;
    fromTitle_ = label(QStringLiteral("fromTitle"), viewer, titleFont);
    nameField_ = label(QStringLiteral("nameField"), viewer);
    dateField_ = label(QStringLiteral("dateField"), viewer);
    subjectTitle_ = label(QStringLiteral("subjectTitle"), viewer, titleFont);
    subjectTitle_->setText(tr("Subject:"));
    subjectField_ = label(QStringLiteral("subjectField"), viewer);
    // Long names and subjects wrap within the pane instead of widening it.
    for (QLabel *value : {nameField_.data(), subjectField_.data()}) {
        value->setWordWrap(true);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    myPlaceLink_ = link(QStringLiteral("myPlaceLink"), tr("Go to MyPlace"), viewer);
    QLabel *dateTitle = label(QStringLiteral("dateTitle"), viewer, titleFont);
    dateTitle->setText(tr("Date:"));
    header->addWidget(fromTitle_, 0, 0);
    header->addWidget(nameField_, 0, 1);
    header->addWidget(dateTitle, 1, 0);
    header->addWidget(dateField_, 1, 1);
    header->addWidget(subjectTitle_, 2, 0);
    header->addWidget(subjectField_, 2, 1);
    // The MyPlace link shares the subject's grid cell. setupViewer shows either the link or the
    // subject row, never both.
    header->addWidget(myPlaceLink_, 2, 1);
    header->setColumnStretch(1, 1);
    column->addLayout(header);

    // The picture on the left; the sender's state, the rating and the text beside it.
    auto *body = new QHBoxLayout;
    auto *pictureColumn = new QVBoxLayout;
    pictureView_ = label(QStringLiteral("pictureView"), viewer);
    pictureView_->setFixedSize(kPictureSize);
    pictureView_->setScaledContents(true);
    // The overlay is a child of the picture label and covers it exactly, scrambling the picture at
    // its current level.
    overlay_ = new ScrambleOverlayView(pictureView_);
    overlay_->setObjectName(QStringLiteral("scrambleOverlay"));
    overlay_->setGeometry(QRect(QPoint(0, 0), kPictureSize));
    pictureColumn->addWidget(pictureView_);
    auto *scrambleRow = new QHBoxLayout;
    blurButton_ = button(QStringLiteral("blurButton"), tr("Blur"), viewer);
    sharpenButton_ = button(QStringLiteral("sharpenButton"), tr("Sharpen"), viewer);
    scrambleRow->addWidget(blurButton_);
    scrambleRow->addWidget(sharpenButton_);
    scrambleRow->addStretch();
    pictureColumn->addLayout(scrambleRow);
    pictureColumn->addStretch();
    body->addLayout(pictureColumn);

    auto *textColumn = new QVBoxLayout;
    auto *stateRow = new QHBoxLayout;
    onlineStateIcon_ = label(QStringLiteral("onlineStateIcon"), viewer);
    onlineStateText_ = label(QStringLiteral("onlineStateText"), viewer);
    palText_ = label(QStringLiteral("palText"), viewer);
    palText_->setText(tr("Pal"));
    addPalLink_ = link(QStringLiteral("addPalLink"), tr("Add as Pal"), viewer);
    refusedText_ = label(QStringLiteral("refusedText"), viewer);
    refusedText_->setText(tr("Refused"));
    refuseLink_ = link(QStringLiteral("refuseLink"), tr("Refuse"), viewer);
    for (QWidget *w : std::initializer_list<QWidget *>{onlineStateIcon_, onlineStateText_, palText_,
                                                       addPalLink_, refusedText_, refuseLink_})
        stateRow->addWidget(w);
    stateRow->addStretch();
    textColumn->addLayout(stateRow);

    auto *ratingRow = new QHBoxLayout;
    ratingTitle_ = label(QStringLiteral("ratingTitle"), viewer, titleFont);
    ratingTitle_->setText(tr("Rate this member:"));
    ratePositiveButton_ = button(QStringLiteral("ratePositiveButton"), tr("Positive"), viewer);
    rateNegativeButton_ = button(QStringLiteral("rateNegativeButton"), tr("Negative"), viewer);
    ratingStateIcon_ = label(QStringLiteral("ratingStateIcon"), viewer);
    ratingStateText_ = label(QStringLiteral("ratingStateText"), viewer);
    for (QWidget *w : std::initializer_list<QWidget *>{ratingTitle_, ratePositiveButton_, rateNegativeButton_,
                                                       ratingStateIcon_, ratingStateText_})
        ratingRow->addWidget(w);
    ratingRow->addStretch();
    textColumn->addLayout(ratingRow);

    // Links open in the browser; the text wraps at the view's width.
    auto *text = new URLTextView(viewer);
    text->setObjectName(QStringLiteral("messageTextView"));
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setMinimumWidth(160);
    textView_ = text;
    textColumn->addWidget(text, 1);
    body->addLayout(textColumn, 1);
    column->addLayout(body, 1);

    connect(blurButton_, &QAbstractButton::clicked, this, [this] { blurImage(); });
    connect(sharpenButton_, &QAbstractButton::clicked, this, [this] { sharpenImage(); });
    connect(ratePositiveButton_, &QAbstractButton::clicked, this, [this] { rate(quickmessage::Positive); });
    connect(rateNegativeButton_, &QAbstractButton::clicked, this, [this] { rate(quickmessage::Negative); });
    connect(addPalLink_, &QAbstractButton::clicked, this,
            [this] { performAction(actions::addPal, nullptr); });
    connect(refuseLink_, &QAbstractButton::clicked, this,
            [this] { performAction(actions::refuseUser, nullptr); });
    return viewer;
}

void QuickMessagesController::observeNotifications() {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A new inbox message reloads the inbox and passes the notification's details to the member
    // window opener, when one exists.
    center.addObserver(this, QString::fromLatin1(kNewInboxMessageNotification), nullptr,
                       [this](const Notification &notification) {
                           reloadBox(Inbox);
                           if (auto *members = MemberWindowOpener::sharedInstance())
                               members->inboxMessageReceived(notification.userInfo);
                       });
    center.addObserver(this, QString::fromLatin1(kNewOutboxMessageNotification), nullptr,
                       [this](const Notification &) { reloadBox(Outbox); });
    // Only an answer about the sender of the single selected inbox message updates the viewer's
    // online state; other answers are ignored.
    center.addObserver(
        this, QString::fromLatin1(kCheckUserNotification), nullptr, [this](const Notification &notification) {
            const QMRecord record = selectedInboxMessage();
            if (!record || notification.userInfo.value(QStringLiteral("userID")).toLongLong() !=
                               record->value(qmkeys::userID).toLongLong())
                return;
            setOnlineState(notification.userInfo);
            postValidateToolbarButtons();
        });
    // A change to pals or refusals redraws only the pal and refusal links, and only for a
    // non-system inbox message on show. The message counts as answerable, and replyable unless it
    // is an away message.
    for (const char *name : {kDidChangePalsNotification, kReloadRefusalsNotification})
        center.addObserver(this, QString::fromLatin1(name), nullptr, [this](const Notification &) {
            const QMRecord record = selectedInboxMessage();
            if (!record || shownBox() != Inbox ||
                quickmessage::intValue(*record, qmkeys::messageType) == quickmessage::System)
                return;
            const bool canReply = !quickmessage::boolValue(*record, qmkeys::isAwayMessage);
            showPalAndRefusal(record, true, canReply);
        });
}

// ---------------------------------------------------------------------------------------------
// Panel operations

void QuickMessagesController::reset() {
    // The undecorated application icon is captured once, before any badge is drawn, so updateBadge
    // and endSession always start from the plain icon.
    const LoginSession *session = LoginSession::sharedInstance();
    if (!plainIcon_) plainIcon_ = QApplication::windowIcon();
    for (Box box : {Inbox, Outbox}) {
        QTableView *table = tableOf(box);
        QMListDataSource *source = sourceOf(box);
        // Sort state autosaves under a name per box and member, such as InboxTable_ followed by
        // the member's user name.
        if (session && !session->userName().isEmpty()) {
            table->setProperty(
                SortingTableDelegate::kAutosaveNameProperty,
                (box == Inbox ? QStringLiteral("InboxTable_%1") : QStringLiteral("OutboxTable_%1"))
                    .arg(session->userName()));
        }
        // The date sort is applied first; a saved sorting state for this member, where one exists,
        // is then restored over it.
        source->sortTable(table, QMListDataSource::dateColumn, true);
        if (session && !session->userName().isEmpty()) source->restoreSortingState(table);
    }
    if (session && !session->userName().isEmpty()) {
        const UserDefaults &defaults = UserDefaults::standardUserDefaults();
        // A value of zero or less leaves the tables' current row height or font untouched.
        const double fontSize = defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewFontSize));
        const double rowHeight = defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewRowHeight));
        inboxSource_->setFontSize(fontSize);
        for (QTableView *table : {inboxTable_.data(), outboxTable_.data()}) {
            if (rowHeight > 0) table->verticalHeader()->setDefaultSectionSize(int(rowHeight));
            if (fontSize > 0) table->setFont(systemfonts::systemFont(fontSize));
        }
    }
    // Every session starts on the inbox tab.
    showBox(Inbox);
    setupViewer();
    updateCountLines();
    updateBadge();
}

void QuickMessagesController::endSession() {
    stopPlaying();
    stopSpeaking();
    // Nothing of the member's messages stays selected or shown in the viewer once the session is over.
    for (QTableView *table : {inboxTable_.data(), outboxTable_.data()})
        if (table) table->clearSelection();
    // With the selections cleared, both sources re-read their boxes through the session lookups
    // given at construction.
    inboxSource_->reloadModel();
    outboxSource_->reloadModel();
    // The next session draws its badge afresh, whatever its count.
    lastBadgeCount_ = 0;
    // The window icon returns to the plain icon captured before any badge.
    if (plainIcon_) QApplication::setWindowIcon(*plainIcon_);
    // The tab's unread flag goes off as well.
    if (tabFlagger_) tabFlagger_(false);
    setupViewer();
}

void QuickMessagesController::setupForTabSelect() {
    if (QTableView *table = tableOf(shownBox())) table->setFocus(Qt::OtherFocusReason);
}

// Any tab index other than the outbox's counts as the inbox, including when there is no tab view.
QuickMessagesController::Box QuickMessagesController::shownBox() const {
    return boxTabView_ && boxTabView_->currentIndex() == Outbox ? Outbox : Inbox;
}

void QuickMessagesController::showBox(Box box) {
    if (boxTabView_) boxTabView_->setCurrentIndex(box);
}

QTableView *QuickMessagesController::tableOf(Box box) const {
    return box == Inbox ? inboxTable_.data() : outboxTable_.data();
}

QMListDataSource *QuickMessagesController::sourceOf(Box box) const {
    return box == Inbox ? static_cast<QMListDataSource *>(inboxSource_.get())
                        : static_cast<QMListDataSource *>(outboxSource_.get());
}

QMManager *QuickMessagesController::boxOf(Box box) const {
    return sourceOf(box)->box();
}

// Only a selection of exactly one row is a message for the viewer and the commands; no selection
// or several rows give null.
QMRecord QuickMessagesController::selectedMessage() const {
    const QTableView *table = tableOf(shownBox());
    if (!table || !table->selectionModel()) return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.size() != 1) return nullptr;
    return sourceOf(shownBox())->recordAt(rows.first().row());
}

// Reads the inbox table whatever tab is shown. The sender commands and the presence handlers use
// it, so they always concern an inbox message.
QMRecord QuickMessagesController::selectedInboxMessage() const {
    const QTableView *table = inboxTable_;
    if (!table || !table->selectionModel()) return nullptr;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.size() != 1) return nullptr;
    return inboxSource_->recordAt(rows.first().row());
}

// ---------------------------------------------------------------------------------------------
// The viewer

void QuickMessagesController::setupViewer() {
    const Box box = shownBox();
    // The outbox lists recipients, so its name row is titled To:.
    if (fromTitle_) fromTitle_->setText(box == Inbox ? tr("From:") : tr("To:"));
    const QMRecord record = selectedMessage();
    QMManager *messages = boxOf(box);
    if (nameField_) nameField_->setText(record ? record->value(qmkeys::name).toString() : QString());
    if (subjectField_) subjectField_->setText(record ? record->value(qmkeys::subject).toString() : QString());
    const QDateTime date = record ? record->value(qmkeys::date).toDateTime() : QDateTime();
    if (dateField_)
        dateField_->setText(date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString());
    showPicture(record, messages);
    showText(record, messages);
    // Any clip of the previously shown message stops whenever the viewer changes.
    stopPlaying();
    enableMessageButtons(record, box);

    if (!record) {
        hideSenderState();
        setVisible(myPlaceLink_, false);
        setVisible(subjectTitle_, true);
        setVisible(subjectField_, true);
        if (messageLine_) messageLine_->setText(tr("No message selected"));
        return;
    }
    // Showing an unread inbox message marks it read, saves it through the box, repaints its row,
    // and updates the counts and badge.
    if (box == Inbox && isUnread(record)) {
        record->insert(qmkeys::hasRead, true);
        if (messages) messages->updateMessage(record);
        inboxTable_->viewport()->update();
        updateCountLines();
        updateBadge();
    }
    const int type = quickmessage::intValue(*record, qmkeys::messageType);
    // Outbox and system messages get no sender state, rating or pal links. An away message cannot
    // be replied to, which also hides the online state and the add-pal link.
    const bool answerable = box == Inbox && type != quickmessage::System;
    const bool canReply = answerable && !quickmessage::boolValue(*record, qmkeys::isAwayMessage);
    showSenderState(record, canReply);
    showRating(record, answerable);
    showPalAndRefusal(record, answerable, canReply);
    // A MyPlace invitation shows its link in place of the subject row.
    const bool invitation = box == Inbox && type == quickmessage::MyPlaceInvitation;
    setVisible(myPlaceLink_, invitation);
    setVisible(subjectTitle_, !invitation);
    setVisible(subjectField_, !invitation);
    if (messageLine_) messageLine_->clear();
}

// The message buttons as the viewer shows the message; the window's delegate then has the last word, by
// the same rules as the menus.
void QuickMessagesController::enableMessageButtons(const QMRecord &record, Box box) {
    const QTableView *table = tableOf(box);
    // Delete follows any selection, including several rows; reply and play need the single message
    // shown.
    if (deleteButton_) deleteButton_->setEnabled(table && table->selectionModel()->hasSelection());
    const bool canReply = record && box == Inbox &&
                          quickmessage::intValue(*record, qmkeys::messageType) != quickmessage::System &&
                          !quickmessage::boolValue(*record, qmkeys::isAwayMessage);
    if (replyButton_) replyButton_->setEnabled(canReply);
    // play() disables this button again while a clip plays, and progressTick re-enables it when
    // the clip ends.
    if (playButton_) playButton_->setEnabled(record && quickmessage::boolValue(*record, qmkeys::hasAudio));
    postValidateToolbarButtons();
}

void QuickMessagesController::showPicture(const QMRecord &record, QMManager *box) {
    QImage picture;
    // A picture shows only when the box returns JPEG data that decodes. Otherwise the no-picture
    // image appears at level 0, without blur and sharpen buttons.
    if (record && box)
        if (const auto jpeg = box->getImageForMessage(*record))
            picture = quickmessage::pictureFromJPEG(*jpeg);
    const bool shown = !picture.isNull();
    if (pictureView_)
        pictureView_->setPixmap(QPixmap::fromImage(
            shown ? picture.scaled(kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  : messageicons::noPicture()));
    if (overlay_)
        overlay_->setScrambleLevel(shown ? quickmessage::intValue(*record, qmkeys::scrambleLevel) : 0);
    setVisible(blurButton_, shown);
    setVisible(sharpenButton_, shown);
    const ScrambleOverlayView *overlay = overlay_.data();
    const int level = overlay ? overlay->scrambleLevel() : 0;
    // Blur stays possible up to the overlay's maximum level, and sharpen down to level 0.
    if (blurButton_) blurButton_->setEnabled(level < ScrambleOverlayView::kMaxLevel);
    if (sharpenButton_) sharpenButton_->setEnabled(level > 0);
}

void QuickMessagesController::showText(const QMRecord &record, QMManager *box) {
    QTextEdit *text = textView_;
    if (!text) return;
    const std::optional<QString> body = record && box ? box->getTextForMessage(*record) : std::nullopt;
    QFont font = record && record->value(qmkeys::font).canConvert<QFont>()
                     ? record->value(qmkeys::font).value<QFont>()
                     : quickmessage::smallSystemFont();
    // A message stored before received sizes were bounded may name any size.
    if (font.pointSizeF() > quickmessage::kMaxFontSize) font.setPointSize(quickmessage::kMaxFontSize);
    const LoginSession *session = LoginSession::sharedInstance();
    if (session && !session->userName().isEmpty()) {
        const UserDefaults &defaults = UserDefaults::standardUserDefaults();
        const double minimum = defaults.doubleForKey(session->userDefaultsKey(userkeys::minimumQMFontSize));
        // The member's minimum applies only while switched on, and it only raises the size. For
        // example, with a minimum of 12, a 9 pt message shows at 12 while a 14 pt one stays at 14.
        if (defaults.boolForKey(session->userDefaultsKey(kMinimumFontEnabledKey)) &&
            minimum > font.pointSizeF())
            font.setPointSizeF(minimum);
    }
    const QVariant textColor = record ? record->value(qmkeys::textColor) : QVariant();
    const QVariant background = record ? record->value(qmkeys::backgroundColor) : QVariant();
    QPalette palette = text->palette();
    // A colour that is missing or invalid in the record falls back to black text on a white base,
    // whatever the window's palette.
    palette.setColor(QPalette::Text, textColor.canConvert<QColor>() && textColor.value<QColor>().isValid()
                                         ? textColor.value<QColor>()
                                         : QColor(Qt::black));
    palette.setColor(QPalette::Base, background.canConvert<QColor>() && background.value<QColor>().isValid()
                                         ? background.value<QColor>()
                                         : QColor(Qt::white));
    text->setPalette(palette);
    text->setFont(font);
    // The document's default font is set as well, because setPlainText lays out its text in that
    // font.
    text->document()->setDefaultFont(font);
    text->setPlainText(body.value_or(QString()));
    // Links marked and emoticon codes shown as their pictures, as the chat views do; the links in a
    // colour that reads on the message's background.
    if (!body || body->isEmpty()) return;
    // Emoticon resources are registered before parsing so their pictures can be found. Links take
    // a colour readable on the base colour chosen above.
    QTextDocument *document = text->document();
    emoticons::addResources(document);
    urltextviewadditions::detectURLs(
        document, readablecolors::readableOn(linkcolors::text(), palette.color(QPalette::Base)));
    emoticons::parseEmoticons(document);
}

void QuickMessagesController::hideSenderState() {
    for (QWidget *w : std::initializer_list<QWidget *>{
             onlineStateIcon_, onlineStateText_, ratingStateIcon_, ratingStateText_, ratingTitle_,
             ratePositiveButton_, rateNegativeButton_, palText_, addPalLink_, refusedText_, refuseLink_})
        setVisible(w, false);
}

// "Checking..." shows until a cached presence, or a later check-user notification, supplies the
// sender's state. Without a cached entry it stays as it is.
void QuickMessagesController::showSenderState(const QMRecord &record, bool canReply) {
    if (onlineStateIcon_)
        onlineStateIcon_->setPixmap(messageicons::imageNamed(QStringLiteral("QMUserCheck")));
    if (onlineStateText_) onlineStateText_->setText(tr("Checking..."));
    setVisible(onlineStateIcon_, canReply);
    setVisible(onlineStateText_, canReply);
    if (!canReply) return;
    if (const auto presence =
            COSCache::sharedInstance().objectForUserID(record->value(qmkeys::userID).toLongLong()))
        setOnlineState(*presence);
}

// Maps the presence state to an icon and a word. No state key, b, d or g gives Offline; c or f
// gives Away; h or i gives Do Not Disturb; any other value gives Online.
std::pair<QString, QString> QuickMessagesController::onlineState(const QVariantMap &presence) {
    if (!presence.contains(QStringLiteral("state"))) return {QStringLiteral("Pal-Offline"), tr("Offline")};
    switch (presence.value(QStringLiteral("state")).toInt()) {
    case 'b':
    case 'd':
    case 'g':
        return {QStringLiteral("Pal-Offline"), tr("Offline")};
    case 'c':
    case 'f':
        return {QStringLiteral("Pal-Away"), tr("Away")};
    case 'h':
    case 'i':
        return {QStringLiteral("Pal-DoNotDisturb"), tr("Do Not Disturb")};
    default:
        return {QStringLiteral("Pal-Online"), tr("Online")};
    }
}

void QuickMessagesController::setOnlineState(const QVariantMap &presence) {
    const auto [icon, text] = onlineState(presence);
    // Uses the pals outline's image lookup, so these icons match the ones in the pals list.
    if (onlineStateIcon_) onlineStateIcon_->setPixmap(PalsDataSource::imageNamed(icon));
    if (onlineStateText_) onlineStateText_->setText(text);
}

// Measured from the received date, else the message's date, to the session's clock (the local
// clock without a session); a message with neither date never expires. The test is strictly
// greater: a message exactly kRatingWindowSeconds old can still be rated, one second older cannot.
bool QuickMessagesController::isRatingExpired(const QMHeader &record) const {
    QDateTime received = record.value(qmkeys::receivedDate).toDateTime();
    if (!received.isValid()) received = record.value(qmkeys::date).toDateTime();
    if (!received.isValid()) return false;
    const LoginSession *session = LoginSession::sharedInstance();
    const QDateTime now = session ? session->date() : QDateTime::currentDateTime();
    return received.secsTo(now) > kRatingWindowSeconds;
}

// Either the two rating buttons or a state line show, never both. A rated message shows its
// rating; an unrated one says why it can't be rated (away, own message, expired), or shows the
// buttons when no reason applies.
void QuickMessagesController::showRating(const QMRecord &record, bool answerable) {
    for (QWidget *w : std::initializer_list<QWidget *>{ratingTitle_, ratePositiveButton_, rateNegativeButton_,
                                                       ratingStateIcon_, ratingStateText_})
        setVisible(w, false);
    if (!answerable) return;
    const LoginSession *session = LoginSession::sharedInstance();
    QString state;
    switch (quickmessage::intValue(*record, qmkeys::rating)) {
    case quickmessage::Positive:
        state = tr("Rated positive");
        break;
    case quickmessage::Negative:
        state = tr("Rated negative");
        break;
    default:
        if (quickmessage::boolValue(*record, qmkeys::isAwayMessage))
            state = tr("Can't rate away message");
        else if (session && record->value(qmkeys::userID).toLongLong() == session->userID())
            state = tr("Can't rate yourself");
        else if (isRatingExpired(*record))
            state = tr("Rating time expired");
        break;
    }
    if (state.isEmpty()) {
        setVisible(ratingTitle_, true);
        setVisible(ratePositiveButton_, true);
        setVisible(rateNegativeButton_, true);
        return;
    }
    if (ratingStateText_) ratingStateText_->setText(state);
    // The icon follows the stored rating; every can't-rate case shares one icon.
    const int rating = quickmessage::intValue(*record, qmkeys::rating);
    if (ratingStateIcon_)
        ratingStateIcon_->setPixmap(
            messageicons::imageNamed(rating == quickmessage::Positive   ? QStringLiteral("positive_smile")
                                     : rating == quickmessage::Negative ? QStringLiteral("negative_smile")
                                                                        : QStringLiteral("QMCantRate")));
    setVisible(ratingStateIcon_, true);
    setVisible(ratingStateText_, true);
}

// Shows "Pal" or the add link, and "Refused" or the refuse link. The add link needs a message that
// can be replied to; the refusal pair needs only an answerable one.
void QuickMessagesController::showPalAndRefusal(const QMRecord &record, bool answerable, bool canReply) {
    const LoginSession *session = LoginSession::sharedInstance();
    const qint64 sender = record->value(qmkeys::userID).toLongLong();
    const bool pal = session && session->palForID(sender);
    const bool refused = session && session->isUserRefused(sender);
    setVisible(palText_, answerable && pal);
    setVisible(addPalLink_, canReply && !pal);
    setVisible(refusedText_, answerable && refused);
    setVisible(refuseLink_, answerable && !refused);
}

// ---------------------------------------------------------------------------------------------
// Reloads, count lines and the badge

void QuickMessagesController::reloadBox(Box box) {
    // The selection is saved before sorting and restored after the reload, with selection handling
    // muted. The viewer therefore keeps what it showed, while the counts, and for the inbox the
    // badge, are refreshed.
    QTableView *table = tableOf(box);
    QMListDataSource *source = sourceOf(box);
    ignoreSelectionChange_ = true;
    const SortingTableDelegate::Selection selection = source->saveSelectionFromTable(table);
    source->sortData();
    source->reloadModel();
    source->restoreSelection(selection, table, true);
    ignoreSelectionChange_ = false;
    updateCountLines();
    if (box == Inbox) updateBadge();
}

// Singular only for exactly one message; zero reads "0 Messages, 0 Unread".
QString QuickMessagesController::inboxCountText(int total, int unread) {
    return total == 1 ? tr("1 Message, %1 Unread").arg(unread)
                      : tr("%1 Messages, %2 Unread").arg(total).arg(unread);
}

QString QuickMessagesController::outboxCountText(int total) {
    return total == 1 ? tr("1 Message") : tr("%1 Messages").arg(total);
}

void QuickMessagesController::updateCountLines() {
    const QMManager *inbox = boxOf(Inbox);
    const QMManager *outbox = boxOf(Outbox);
    // Counts cover every message in each box, not only the rows the tables show.
    const int total = inbox ? int(inbox->messages().size()) : 0;
    const int unread =
        inbox ? int(std::count_if(inbox->messages().begin(), inbox->messages().end(), isUnread)) : 0;
    if (inboxCountField_) inboxCountField_->setText(inboxCountText(total, unread));
    if (outboxCountField_)
        outboxCountField_->setText(outboxCountText(outbox ? int(outbox->messages().size()) : 0));
}

void QuickMessagesController::updateBadge() {
    const QMManager *inbox = boxOf(Inbox);
    const int unread =
        inbox ? int(std::count_if(inbox->messages().begin(), inbox->messages().end(), isUnread)) : 0;
    // The count is capped at kMaxBadgeCount, so every count above the cap draws the same badge. An
    // unchanged capped count skips the redraw entirely.
    const int shown = std::min(unread, kMaxBadgeCount);
    if (shown == lastBadgeCount_) return;
    lastBadgeCount_ = shown;
    if (!plainIcon_) plainIcon_ = QApplication::windowIcon();
    // When the icon gives no pixmap, a transparent square is used to draw on.
    QPixmap icon = plainIcon_->pixmap(kBadgeIconSize, kBadgeIconSize);
    if (icon.isNull()) {
        icon = QPixmap(kBadgeIconSize, kBadgeIconSize);
        icon.fill(Qt::transparent);
    }
    if (shown > 0) {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 54 × 50 ellipse fills the bottom-right corner of the 128 square (74 + 54 = 128), and
        // the number is centred in a rectangle inset by 4 px (78 + 50 = 128).
        const QRect badge(74, 74, 54, 50);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(QColor(210, 30, 30));
        painter.drawEllipse(badge);
        painter.setFont(systemfonts::boldSystemFont(28));
        painter.setPen(Qt::white);
        painter.drawText(QRect(78, 78, 50, 42), Qt::AlignCenter, QString::number(shown));
    }
    QApplication::setWindowIcon(QIcon(icon));
    // The tab is flagged whenever at least one message is unread.
    if (tabFlagger_) tabFlagger_(shown > 0);
}

// ---------------------------------------------------------------------------------------------
// Commands

QuickMessagesController::Address QuickMessagesController::addressOf(qint32 userID) const {
    // Fills the address from the presence cache; an unknown user yields an empty address marked
    // unknown. The firewall flag is set only when the presence has a state that DTSController
    // counts as a firewall online state.
    Address address;
    const auto presence = COSCache::sharedInstance().objectForUserID(userID);
    if (!presence) return address;
    address.known = true;
    address.ipAddress = presence->value(QStringLiteral("ipAddress")).toString();
    address.basePort = quint16(presence->value(QStringLiteral("basePort")).toUInt());
    address.localIPAddress = presence->value(QStringLiteral("localIPAddress")).toString();
    address.state = presence->value(QStringLiteral("state")).toInt();
    address.isBehindFirewall =
        presence->contains(QStringLiteral("state")) && DTSController::isFirewallOnlineState(address.state);
    return address;
}

void QuickMessagesController::sendQuickMessage() {
    // Acts on the inbox's single selected message and needs both its sender ID and its name.
    const QMRecord record = selectedInboxMessage();
    if (!record || !record->contains(qmkeys::userID) || !record->contains(qmkeys::name)) return;
    const qint32 userID = record->value(qmkeys::userID).toInt();
    const Address a = addressOf(userID);
    CoreORVO::sendMessageToUser(userID, record->value(qmkeys::name).toString(), a.ipAddress, a.basePort,
                                a.localIPAddress, a.isBehindFirewall, std::nullopt, QString());
}

void QuickMessagesController::showProfile() {
    const QMRecord record = selectedInboxMessage();
    if (!record || !record->contains(qmkeys::userID) || !record->contains(qmkeys::name)) return;
    const qint32 userID = record->value(qmkeys::userID).toInt();
    const Address a = addressOf(userID);
    CoreORVO::showProfileForUser(userID, record->value(qmkeys::name).toString(), a.ipAddress, a.basePort,
                                 a.localIPAddress, a.isBehindFirewall, false);
}

void QuickMessagesController::inviteToVideoChat() {
    const QMRecord record = selectedInboxMessage();
    if (!record || !record->contains(qmkeys::userID) || !record->contains(qmkeys::name)) return;
    const qint32 userID = record->value(qmkeys::userID).toInt();
    const Address a = addressOf(userID);
    CoreORVO::inviteUserToVideoChat(userID, record->value(qmkeys::name).toString(), a.ipAddress, a.basePort,
                                    a.localIPAddress, a.isBehindFirewall, false);
}

void QuickMessagesController::reply() {
    const QMRecord record = selectedInboxMessage();
    if (!record || !record->contains(qmkeys::userID) || !record->contains(qmkeys::name)) return;
    if (quickmessage::intValue(*record, qmkeys::messageType) == quickmessage::System ||
        quickmessage::boolValue(*record, qmkeys::isAwayMessage))
        return;
    const qint32 userID = record->value(qmkeys::userID).toInt();
    const Address a = addressOf(userID);
    // The text the member selected in the viewer goes along as a quote. QTextCursor marks
    // paragraph ends with U+2029, so those become line feeds here.
    const QString selection =
        textView_ ? textView_->textCursor().selectedText().replace(QChar(0x2029), u'\n') : QString();
    // The original message is passed as a map so the composer can reply to it; sendQuickMessage
    // passes none.
    CoreORVO::sendMessageToUser(userID, record->value(qmkeys::name).toString(), a.ipAddress, a.basePort,
                                a.localIPAddress, a.isBehindFirewall, record->toMap(), selection);
}

void QuickMessagesController::rate(int rating) {
    const QMRecord record = selectedInboxMessage();
    // A message is rated at most once: a stored non-zero rating stops here. The rating is stored
    // and saved before it is sent, and the viewer then shows it.
    if (!record || quickmessage::intValue(*record, qmkeys::rating) != 0) return;
    record->insert(qmkeys::rating, rating);
    if (QMManager *inbox = boxOf(Inbox)) inbox->updateMessage(record);
    const qint32 userID = record->value(qmkeys::userID).toInt();
    if (rater())
        rater()(userID, rating);
    else if (auto *web = ASPScriptsController::sharedInstance())
        web->rateUser(userID, rating);
    showRating(record, true);
}

void QuickMessagesController::storeLevel() {
    // The overlay's level is written into the selected record and saved, so the next showPicture
    // of this message restores it.
    const QMRecord record = selectedMessage();
    const ScrambleOverlayView *overlay = overlay_.data();
    const int level = overlay ? overlay->scrambleLevel() : 0;
    if (record) {
        record->insert(qmkeys::scrambleLevel, level);
        if (QMManager *box = boxOf(shownBox())) box->updateMessage(record);
    }
    if (blurButton_) blurButton_->setEnabled(level < ScrambleOverlayView::kMaxLevel);
    if (sharpenButton_) sharpenButton_->setEnabled(level > 0);
}

void QuickMessagesController::blurImage() {
    if (!overlay_ || !selectedMessage()) return;
    overlay_->blur();
    storeLevel();
}

void QuickMessagesController::sharpenImage() {
    if (!overlay_ || !selectedMessage()) return;
    overlay_->sharpen();
    storeLevel();
}

void QuickMessagesController::deleteSelected() {
    const Box box = shownBox();
    QTableView *table = tableOf(box);
    QMListDataSource *source = sourceOf(box);
    QMManager *messages = boxOf(box);
    if (!table || !messages) return;
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty()) return;
    // All records are looked up by row before any deletion, because rows renumber as soon as the
    // box changes.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    QList<QMRecord> doomed;
    for (int row : rows)
        if (const QMRecord record = source->recordAt(row)) doomed << record;
    for (const QMRecord &record : doomed)
        messages->deleteMessage(*record);
    ignoreSelectionChange_ = true;
    source->reloadModel();
    // The selection moves to the first deleted row, or to the new last row when that row is past
    // the end. For 8 rows, deleting 5 and 7 leaves 6 rows and selects row 5; deleting 6 and 7 also
    // selects row 5.
    const int first = rows.last();
    const int count = source->rowCount();
    if (count > 0)
        table->selectionModel()->select(source->index(std::min(first, count - 1), 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ignoreSelectionChange_ = false;
    setupViewer();
    updateCountLines();
    updateBadge();
    postValidateToolbarButtons();
}

QList<QMRecord> QuickMessagesController::selectedMessages() const {
    const QTableView *table = tableOf(shownBox());
    const QMListDataSource *source = sourceOf(shownBox());
    QList<int> rows;
    if (table)
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            rows << index.row();
    // Records come out in table order, top to bottom, whatever order the rows were selected in.
    std::sort(rows.begin(), rows.end());
    QList<QMRecord> records;
    for (int row : rows)
        if (const QMRecord record = source->recordAt(row)) records << record;
    return records;
}

std::unique_ptr<QuickMessageDocument> QuickMessagesController::selectionDocument() const {
    QMManager *box = boxOf(shownBox());
    const QList<QMRecord> records = selectedMessages();
    // Null when nothing is selected or the box is missing. The document is told whether it holds
    // inbox messages.
    if (!box || records.isEmpty()) return nullptr;
    return QuickMessageDocument::fromMessages(records, *box, shownBox() == Inbox);
}

void QuickMessagesController::saveDocumentAs() {
    // Held by shared pointer so the save callback can still reach the document after this method
    // returns.
    std::shared_ptr<QuickMessageDocument> document = selectionDocument();
    if (!document) return;
    QStringList subjects;
    for (const QMRecord &record : selectedMessages())
        subjects << record->subject();
    QWidget *host = view_ ? view_->window() : nullptr;
    // The document goes with the panel, whether or not the member saved.
    SaveSheet::open(
        host, QuickMessageDocument::proposedFileName(subjects), this,
        [document, host = QPointer<QWidget>(host)](const QString &path) {
            // The host is kept as a QPointer, so the error sheet's window is re-read when the save
            // finishes and is null if that window has closed.
            QString error;
            if (document->save(path, &error)) return;
            AlertPresenter::openSheet(
                host, tr("The messages were not saved"),
                tr("They could not be written to %1: %2.").arg(QDir::toNativeSeparators(path), error));
        })
        ->setObjectName(QStringLiteral("saveMessagesPanel"));
}

void QuickMessagesController::customPrint() {
    std::shared_ptr<QuickMessageDocument> document = selectionDocument();
    if (!document) return;
    // The printer is shared with the accepted handler, because the dialog only borrows it and
    // deletes itself on close.
    auto printer = std::make_shared<QPrinter>();
    QWidget *host = view_ ? view_->window() : nullptr;
    // A sheet on the pane's window: the member goes on reading while it is open.
    auto *dialog = new QPrintDialog(printer.get(), host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [document, printer, host = QPointer<QWidget>(host)] {
        if (!document->print(*printer))
            AlertPresenter::openSheet(host, tr("The messages were not printed"),
                                      tr("The printer reported an error."));
    });
    dialog->open();
}

void QuickMessagesController::play() {
    const QMRecord record = selectedMessage();
    QMManager *box = boxOf(shownBox());
    if (!record || !box) return;
    const auto clip = box->getAudioForMessage(*record);
    // A missing or empty clip plays nothing.
    if (!clip || clip->isEmpty()) return;
    // The player is created once, with the GSM codec, and reused for every later clip.
    if (!player_) player_ = std::make_unique<AudioPlayer>(GSMAudioCodec::codec());
    player_->startWithData(*clip);
    if (playButton_) playButton_->setEnabled(false);
    if (progressBar_) {
        // The range is the clip's size in bytes, matching the player's data position read in
        // progressTick.
        progressBar_->setRange(0, int(clip->size()));
        progressBar_->setValue(0);
        progressBar_->show();
    }
    timer_.start();
}

QString QuickMessagesController::spokenText() const {
    const QTextEdit *text = textView_;
    if (!text) return {};
    const QTextCursor cursor = text->textCursor();
    QString spoken = cursor.hasSelection() ? cursor.selectedText() : text->toPlainText();
    // An emoticon's picture is nothing to say; a selection's paragraph ends are line ends.
    spoken.remove(QChar::ObjectReplacementCharacter).replace(QChar::ParagraphSeparator, u'\n');
    // Text that is only whitespace counts as nothing to say, which disables the speak item.
    return spoken.trimmed().isEmpty() ? QString() : spoken;
}

void QuickMessagesController::startSpeaking() {
    SpeechSynthesizer *speech = speech_;
    if (!speech || !selectedMessage()) return;
    const QString text = spokenText();
    if (text.isEmpty()) return;
    // The flag records that the member asked, so an unavailable service gets reported. If the
    // service is already unavailable, the report comes at once instead of speaking.
    speechAsked_ = true;
    if (speech->state() == SpeechSynthesizer::State::Unavailable)
        speechStateChanged();
    else
        speech->speak(text);
}

void QuickMessagesController::stopSpeaking() {
    if (SpeechSynthesizer *speech = speech_) speech->stop();
}

// The service is reached with the first text the member asks for; when it turns out that no voice can
// speak, the member is told why, once, and the items stay off (their tool tips say why).
void QuickMessagesController::speechStateChanged() {
    const SpeechSynthesizer *speech = speech_;
    if (!speech || speech->state() != SpeechSynthesizer::State::Unavailable) return;
    // No report before the member's first request, and never a second one.
    if (!speechAsked_ || toldSpeechUnavailable_) return;
    toldSpeechUnavailable_ = true;
    AlertPresenter::openSheet(view_ ? view_->window() : nullptr, tr("Speaking is not available"),
                              speech->unavailableReason());
}

void QuickMessagesController::progressTick() {
    // While the clip plays, each tick moves the progress bar. The first tick after it ends stops
    // playback and re-enables Play.
    if (player_ && player_->isPlaying()) {
        if (progressBar_) progressBar_->setValue(int(player_->dataPosition()));
        return;
    }
    stopPlaying();
    if (playButton_) playButton_->setEnabled(true);
    postValidateToolbarButtons();
}

void QuickMessagesController::stopPlaying() {
    // Nothing happens when neither the timer nor the player is running, so setupViewer can call
    // this on every change without side effects.
    if (!timer_.isActive() && !(player_ && player_->isPlaying())) return;
    timer_.stop();
    if (player_) player_->stop();
    if (progressBar_) {
        progressBar_->setValue(0);
        progressBar_->hide();
    }
}

void QuickMessagesController::checkSelectedSender() {
    // Nothing is sent unless the inbox table is the chosen view with one message selected. The
    // answer returns as the check-user notification handled in observeNotifications.
    if (!tableHasFocus(Inbox)) return;
    const QMRecord record = selectedInboxMessage();
    if (!record) return;
    if (auto *presence = DTSController::sharedInstance())
        presence->sendCheckUser(record->value(qmkeys::userID).toInt());
}

bool QuickMessagesController::tableHasFocus(std::optional<Box> box) const {
    // The view the member chose last in the window that shows the pane, not where the keyboard is.
    const QWidget *focus = FirstResponder::viewOf(view_);
    // With a box given, only that box's table counts; without one, either table or the message
    // text does.
    if (box) return focus && focus == tableOf(*box);
    return focus && (focus == inboxTable_ || focus == outboxTable_ || focus == textView_);
}

// ---------------------------------------------------------------------------------------------
// Actions

bool QuickMessagesController::respondsToAction(const QString &action) const {
    // These are the actions validateMenuItem judges for this pane. Anything else, sendVMail
    // included, is answered elsewhere.
    static const QStringList own{actions::showFullProfile,
                                 actions::sendQuickMessage,
                                 actions::sendMyPlaceInvitation,
                                 actions::sendVideoChatInvitation,
                                 actions::reply,
                                 actions::play,
                                 actions::remove,
                                 actions::addPal,
                                 actions::refuseUser,
                                 actions::ratePositive,
                                 actions::rateNegative,
                                 actions::blurImage,
                                 actions::sharpenImage,
                                 actions::tableSelection,
                                 actions::help,
                                 actions::saveDocumentAs,
                                 actions::customPrint,
                                 actions::startSpeaking,
                                 actions::stopSpeaking};
    return own.contains(action);
}

void QuickMessagesController::performAction(const QString &action, QObject *) {
    if (action == actions::showFullProfile)
        showProfile();
    else if (action == actions::sendQuickMessage)
        sendQuickMessage();
    else if (action == actions::sendVideoChatInvitation)
        inviteToVideoChat();
    else if (action == actions::reply)
        reply();
    else if (action == actions::play)
        play();
    else if (action == actions::remove)
        deleteSelected();
    else if (action == actions::ratePositive)
        rate(quickmessage::Positive);
    else if (action == actions::rateNegative)
        rate(quickmessage::Negative);
    else if (action == actions::blurImage)
        blurImage();
    else if (action == actions::sharpenImage)
        sharpenImage();
    else if (action == actions::help)
        CoreORVO::showWebPage(QStringLiteral("QMTabHelp"));
    else if (action == actions::saveDocumentAs)
        saveDocumentAs();
    else if (action == actions::customPrint)
        customPrint();
    else if (action == actions::startSpeaking)
        startSpeaking();
    else if (action == actions::stopSpeaking)
        stopSpeaking();
    else if (action == actions::tableSelection)
        postValidateToolbarButtons();
    else if (action == actions::addPal || action == actions::refuseUser) {
        // Pal and refusal requests go to the main window, carrying the inbox message's sender and
        // the window the pane sits in.
        const QMRecord record = selectedInboxMessage();
        auto *main = MainWindowController::sharedInstance();
        if (!record || !main) return;
        if (action == actions::addPal)
            main->addPal(record->value(qmkeys::userID), record->value(qmkeys::name).toString(), window_);
        else
            main->addRefuseUser(record->value(qmkeys::userID), record->value(qmkeys::name).toString(),
                                window_);
    }
}

bool QuickMessagesController::validateMenuItem(QAction &item) {
    // By the view the member chose last in the pane's window (a table or the message's text) and what the
    // box shown has selected there.
    const QString action = item.objectName();
    const bool inboxChosen = tableHasFocus(Inbox);
    const bool messageChosen = tableHasFocus(std::nullopt);
    // True when the inbox is shown and the chosen view is one of the pane's own other than the
    // outbox table, that is, the inbox table or the message text.
    const bool inboxRead = shownBox() == Inbox && messageChosen && !tableHasFocus(Outbox);
    const QTableView *table = tableOf(shownBox());
    const bool anySelected = table && table->selectionModel()->hasSelection();
    const QMRecord record = selectedMessage();
    // Delete, save and print act on any selection, one message or several, in a chosen view.
    if (action == actions::remove || action == actions::saveDocumentAs || action == actions::customPrint)
        return messageChosen && anySelected;
    if (action == actions::startSpeaking || action == actions::stopSpeaking) {
        // A disabled item says why when no voice can speak.
        const SpeechSynthesizer *speech = speech_;
        if (!speech) {
            item.setToolTip(Qt::convertFromPlainText(tr("This program cannot speak.")));
            return false;
        }
        if (speech->state() == SpeechSynthesizer::State::Unavailable) {
            item.setToolTip(Qt::convertFromPlainText(speech->unavailableReason()));
            return false;
        }
        item.setToolTip(QString());
        if (!record || !messageChosen) return false;
        // Stop needs speech in progress; start needs some text to say.
        return action == actions::stopSpeaking ? speech->isSpeaking() : !spokenText().isEmpty();
    }
    if (!record || !messageChosen) return false;
    const int type = quickmessage::intValue(*record, qmkeys::messageType);
    const bool system = type == quickmessage::System;
    const bool away = quickmessage::boolValue(*record, qmkeys::isAwayMessage);
    const LoginSession *session = LoginSession::sharedInstance();
    const qint64 sender = record->value(qmkeys::userID).toLongLong();
    if (action == actions::showFullProfile || action == actions::sendQuickMessage ||
        action == actions::sendMyPlaceInvitation)
        return inboxChosen && !system;
    if (action == actions::sendVideoChatInvitation) {
        if (!inboxChosen || system) return false;
        const auto presence = COSCache::sharedInstance().objectForUserID(sender);
        // A video chat invitation also needs the sender to be visibly online according to the
        // presence cache.
        return presence &&
               DTSController::isVisibleOnlineState(presence->value(QStringLiteral("state")).toInt());
    }
    if (action == actions::reply) return inboxRead && !system && !away;
    if (action == actions::play)
        return quickmessage::boolValue(*record, qmkeys::hasAudio) && !timer_.isActive();
    if (action == actions::addPal)
        return inboxChosen && !system && !away && !(session && session->palForID(sender));
    if (action == actions::refuseUser)
        return inboxChosen && !system && !away && !(session && session->isUserRefused(sender));
    // Rating needs the inbox in view, a message that is neither a system nor an away message, no
    // stored rating, an unexpired rating window, and a sender other than the member.
    if (action == actions::ratePositive || action == actions::rateNegative)
        return inboxRead && !system && !away && quickmessage::intValue(*record, qmkeys::rating) == 0 &&
               !isRatingExpired(*record) && !(session && sender == session->userID());
    // Blur and sharpen judge by the stored level, which storeLevel keeps in step with the overlay.
    const bool hasImage = quickmessage::boolValue(*record, qmkeys::hasImage);
    const int level = quickmessage::intValue(*record, qmkeys::scrambleLevel);
    if (action == actions::blurImage) return hasImage && level < ScrambleOverlayView::kMaxLevel;
    if (action == actions::sharpenImage) return hasImage && level > 0;
    // Remaining actions, such as help and tableSelection, are enabled once a single message is
    // selected in a chosen view.
    return true;
}
