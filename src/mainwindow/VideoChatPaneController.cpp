/*
 * Builds the video chat tab by hand (a toolbar, the remote video, a right-hand column of
 * participant slots, the in-call chat area and an audio strip) and keeps it in step with the
 * shared VideoChatController. The constructor builds the widgets first, then subscribes to
 * notifications, and only then registers the pane as the call's view and hands the remote video
 * view and a per-slot meter hook to the call's frame workers; the destructor undoes these steps in
 * reverse before deleting the view. Layout happens on every resize of the view: fixed offsets
 * place the toolbar, column, chat and strip, and VideoChatZoomLayout then sizes the video
 * container and chat. Each slot shows one participant, whose user ID is kept in slotKeys_;
 * profile-cache records find their slot through that key, so a slot's key must be set before its
 * picture can be shown.
 */
#include "mainwindow/VideoChatPaneController.h"

#include "application/CoreORVO.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/PalsDataSource.h"
#include "mainwindow/RatesController.h"
#include "mainwindow/VideoChatSlotButtons.h"
#include "mainwindow/VideoChatWindow.h"
#include "media/AudioController.h"
#include "media/VoiceEngine.h"
#include "media/windows/RemoteVideoQCView.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "session/SessionNotifications.h"
#include "ui/ElidingLabel.h"
#include "ui/PlainLabel.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"
#include "ui/ToolbarButton.h"
#include "videochat/InCallChat.h"
#include "videochat/InCallChatController.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoChatParticipant.h"
#include "videochat/VideoFrameWorkers.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {

namespace actions {
// Selector-style action names: respondsToAction and performAction compare incoming action names
// with them, and validateMenuItem compares them with QAction object names.
const QString showFullProfile = QStringLiteral("showFullProfile:");
const QString sendQuickMessage = QStringLiteral("sendQuickMessage:");
const QString sendVideoChatInvitation = QStringLiteral("sendVideoChatInvitation:");
const QString sendMyPlaceInvitation = QStringLiteral("sendMyPlaceInvitation:");
const QString addPal = QStringLiteral("addPal:");
const QString sendVMail = QStringLiteral("sendVMail:");
const QString endCall = QStringLiteral("endCall:");
const QString toggleVideoChatZoom = QStringLiteral("toggleVideoChatZoom:");
const QString help = QStringLiteral("help:");
} // namespace actions

// Fixed places in the pane (top-left coordinates).
constexpr int kToolbarTop = 4;
// Every toolbar item is resized or fixed to this height, and the divider, detach and help buttons
// and the badge use it too.
constexpr int kToolbarHeight = 24;
// Top of the video container and the participants column, 6 px below the toolbar's lower edge (4 +
// 24 = 28).
constexpr int kContentTop = 34;
// Wide enough for a slot's buttons and rates; the width it takes from the video also keeps the video,
// whose 4:3 height follows its width, from crowding out the transcript at the main window's first size.
constexpr int kParticipantsWidth = 244;
// From the pane's bottom edge. The column's lower edge is as far as the chat reaches up when nothing else
// limits it: high enough for the transcript to show several lines under the slots (three of which fit
// above it at the pane's smallest), low enough that the video of an unzoomed call stays clear of the
// chat at the main window's first size.
constexpr int kParticipantsBottom = 160;
// The audio strip spans the pane's full width along its bottom edge.
constexpr int kAudioStripHeight = 26;
// With the 26 px audio strip this leaves the chat's last row 2 px above the strip: in a 460 px
// pane the strip starts at 434 and the chat ends on row 431.
constexpr int kChatBottom = 28; // from the pane's bottom edge
// Middle of the sliders' 0..255 range; sliders start here and reset() returns them here.
constexpr int kVolumeAtRest = 127;
// Slot pictures are 64 x 48, a 4:3 box; placeholders and decoded pictures are scaled to fit inside
// it.
constexpr int kPictureWidth = 64;
constexpr int kPictureHeight = 48;

// Tries the first named image, then the fallback; when neither loads the null pixmap is returned
// unscaled, leaving the label empty.
QPixmap placeholderPicture() {
    QPixmap picture = PalsDataSource::imageNamed(QStringLiteral("NoQMSelected"));
    if (picture.isNull()) picture = PalsDataSource::imageNamed(QStringLiteral("80x60placeholder"));
    return picture.isNull()
               ? picture
               : picture.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The high-quality badge, drawn here.
QPixmap highQualityBadge() {
    // A fresh 26 x 16 pixmap is painted on each call; the badge label is 26 px wide, so the width
    // matches.
    QPixmap badge(26, 16);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 110, 200));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, 26, 16), 4, 4);
    painter.setPen(Qt::white);
    QFont font = systemfonts::boldSystemFont(9);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 26, 16), Qt::AlignCenter, QStringLiteral("HQ"));
    return badge;
}

// Makes a 26 x 22 slot button whose icon, when the named image loads, takes the place of the text;
// with no icon name, or one that fails to load, the text shows instead.
QPushButton *smallButton(QWidget *parent, const QString &name, const QString &text, const QString &tip,
                         const QString &icon = QString()) {
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    const QPixmap picture = icon.isEmpty() ? QPixmap() : PalsDataSource::imageNamed(icon);
    if (picture.isNull())
        button->setText(text);
    else
        button->setIcon(picture);
    // Converting the plain tip to rich text shows any markup characters literally and lets long
    // tips wrap.
    button->setToolTip(Qt::convertFromPlainText(tip));
    button->setFixedSize(26, 22);
    button->setFont(systemfonts::smallSystemFont());
    return button;
}

// Shorthand for the standard user defaults, where the per-member zoom setting is kept.
UserDefaults &defaults() {
    return UserDefaults::standardUserDefaults();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making

VideoChatPaneController::VideoChatPaneController(MainWindowController *owner)
    : owner_(owner)
    , call_(VideoChatController::sharedInstance()) {
    // The widgets must exist before notifications can arrive, and before the call and frame
    // workers are given the view, since their handlers and callbacks touch these widgets.
    buildView();
    observeNotifications();
    if (VideoChatController *call = call_) {
        call->setView(this);
        // Without frame workers the remote video view gets no pictures and the rates never count.
        if (VideoFrameWorkers *workers = call->frameWorkers()) {
            workers->remoteSlots().setView(remoteVideoView_);
            workers->setMeterHook([this](int slot, int bytes) { meterHook(slot, bytes); });
        }
        // A line said while another tab shows flags the Video Chat tab.
        if (auto *chat = dynamic_cast<InCallChatController *>(call->chat()))
            connect(chat, &InCallChatController::chatLineShown, this, [this] {
                // The owner is checked on each shown line, so nothing is flagged once it is gone.
                if (MainWindowController *window = owner_)
                    window->setFlaggedPanel(window->videoChatTabIndex(), true, true);
            });
    }
}

// Observers go first so no notification reaches a pane being torn down; the call and its workers
// are detached before the slot timers stop and the view is deleted.
VideoChatPaneController::~VideoChatPaneController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (VideoChatController *call = call_) {
        if (VideoFrameWorkers *workers = call->frameWorkers()) {
            // After this no decode thread hands a picture to the view that goes below.
            workers->remoteSlots().setView(nullptr);
            // An empty hook stops meterHook being called on this pane.
            workers->setMeterHook({});
        }
        call->setView(nullptr);
    }
    // The rate controllers' timers stop here, before the controllers and the text fields they
    // write to go away.
    for (Slot &slot : slots_) {
        if (slot.fps) slot.fps->shutdownTimers();
        if (slot.kbps) slot.kbps->shutdownTimers();
    }
    // The guard is null if the view has already been destroyed; deleting null does nothing, so the
    // view is never deleted twice.
    delete viewGuard_.data();
}

// Negative spans show as zero and hours do not wrap: 3725 s gives 01:02:05, 100000 s gives
// 27:46:40.
QString VideoChatPaneController::elapsedTimeText(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void VideoChatPaneController::buildView() {
    // The view has no parent; viewGuard_ follows it so the destructor can tell whether it still
    // exists.
    view_ = new QWidget;
    viewGuard_ = view_;
    view_->setObjectName(QStringLiteral("videoChatView"));
    // The minimum width is raised again by layoutToolbarItems to fit the toolbar.
    view_->setMinimumSize(440, 400);
    view_->resize(600, 460);
    // Resizes seen while the children are still being built pass through the filter untouched,
    // because it waits for the participants column and chat area to exist.
    view_->installEventFilter(this);

    // The toolbar comes first: its own layout call reads the detach and help buttons and the badge
    // it creates.
    buildToolbar();

    removeVideoContainerView_ = new QWidget(view_);
    removeVideoContainerView_->setObjectName(QStringLiteral("removeVideoContainerView"));
    // A zero-margin layout makes the remote video fill whatever geometry the zoom layout gives the
    // container.
    auto *videoLayout = new QVBoxLayout(removeVideoContainerView_);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    remoteVideoView_ = new RemoteVideoQCView(removeVideoContainerView_);
    remoteVideoView_->setObjectName(QStringLiteral("remoteVideoView"));
    videoLayout->addWidget(remoteVideoView_);

    participantsView_ = new QWidget(view_);
    participantsView_->setObjectName(QStringLiteral("participantsView"));
    auto *column = new QVBoxLayout(participantsView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Slots stack top to bottom in index order; the stretch after them keeps them at the column's
    // top when it is taller than they need.
    for (int i = 0; i < kSlotCount; ++i) {
        slots_[std::size_t(i)] = buildSlot(i);
        column->addWidget(slots_[std::size_t(i)].box);
    }
    column->addStretch(1);

    // The in-call chat (transcript and entry) is put in here.
    chatArea_ = new QWidget(view_);
    // The chat area starts with a null geometry; placeFixedItems notices that and gives it a
    // zero-height rectangle at its bottom edge.
    chatArea_->setObjectName(QStringLiteral("inCallChatArea"));
    auto *chatLayout = new QVBoxLayout(chatArea_);
    chatLayout->setContentsMargins(4, 0, 4, 0);

    // The audio strip must exist before placeFixedItems sets its geometry, and
    // prepareForVideoChatZoom must set the initial container frame before the zoom layout reads
    // it.
    buildAudioControls();
    placeFixedItems();
    prepareForVideoChatZoom();
    layoutItemsForVideoChatZoom();
    // Starts as a tab in the main window: the detach button shows and the badge sits to its left.
    setupSeparateWindow(false);
    // Audio controls, End Call and the badge stay off until a call turns them on.
    setAudioControlsEnabled(false);
    setEndCallEnabled(false);
    highQualityImageView_->setVisible(false);
}

void VideoChatPaneController::buildToolbar() {
    titleTextField_ = new PlainLabel(view_);
    titleTextField_->setObjectName(QStringLiteral("titleTextField"));
    titleTextField_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    titleTextField_->hide(); // the tab's title says it

    // Each action is a reference to a namespace-scope constant, which outlives the buttons that
    // store it.
    const struct {
        const char *name;
        QString title;
        const QString &action;
    } items[] = {
        {"sendMessageButton", tr("Send Message"), actions::sendQuickMessage},
        {"viewProfileButton", tr("View Profile"), actions::showFullProfile},
        {"inviteVideoChatButton", tr("Invite"), actions::sendVideoChatInvitation},
        {"sendVMailButton", tr("Send VMail"), actions::sendVMail},
    };
    // Fills toolbarItems_ in this order: the four toolbar buttons, the divider, End Call and Zoom,
    // seven entries in all; layoutToolbarItems places them in the same order.
    std::size_t next = 0;
    for (const auto &item : items) {
        // Their actions go to the window's delegate, which asks the pals outline or this pane.
        auto *button = new ToolbarButton(view_);
        button->setObjectName(QLatin1String(item.name));
        button->setText(item.title);
        button->setAction(item.action);
        toolbarItems_[next++] = button;
    }
    auto *divider = new QFrame(view_);
    divider->setObjectName(QStringLiteral("toolbarDivider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    // The divider keeps this size, because layoutToolbarItems resizes only buttons.
    divider->resize(2, kToolbarHeight);
    toolbarItems_[next++] = divider;

    endCallButton_ = new QPushButton(tr("End Call"), view_);
    endCallButton_->setObjectName(QStringLiteral("endCallButton"));
    connect(endCallButton_, &QPushButton::clicked, this, [this] { endCall(); });
    toolbarItems_[next++] = endCallButton_;
    zoomButton_ = new QPushButton(tr("Zoom"), view_);
    zoomButton_->setObjectName(QStringLiteral("zoomButton"));
    zoomButton_->setCheckable(true);
    // Starts checked; zoomEnabled uses the checked state whenever no member is logged in.
    zoomButton_->setChecked(true);
    connect(zoomButton_, &QPushButton::clicked, this, [this] { toggleVideoChatZoom(); });
    toolbarItems_[next++] = zoomButton_;
    // The small font goes to each item that qobject_cast identifies as a QPushButton; the divider
    // is skipped.
    for (const auto &item : toolbarItems_)
        if (auto *button = qobject_cast<QPushButton *>(item)) button->setFont(systemfonts::smallSystemFont());

    // Asks the owner to detach the pane, passing the button as sender.
    detachButton_ = new QPushButton(QStringLiteral("\u2197"), view_);
    detachButton_->setObjectName(QStringLiteral("detachButton"));
    detachButton_->setToolTip(tr("Detach"));
    detachButton_->setFixedSize(24, kToolbarHeight);
    connect(detachButton_, &QPushButton::clicked, this, [this] {
        if (MainWindowController *owner = owner_)
            owner->performAction(QStringLiteral("detatchVideoChat:"), detachButton_);
    });
    helpButton_ = new QPushButton(QStringLiteral("?"), view_);
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    helpButton_->setToolTip(tr("Help"));
    helpButton_->setFixedSize(24, kToolbarHeight);
    connect(helpButton_, &QPushButton::clicked, this, [this] { help(); });
    // The HQ badge; setupForParticipants shows it only while the call is high quality.
    highQualityImageView_ = new PlainLabel(view_);
    highQualityImageView_->setObjectName(QStringLiteral("highQualityImageView"));
    highQualityImageView_->setPixmap(highQualityBadge());
    highQualityImageView_->setToolTip(tr("High-quality video"));
    highQualityImageView_->setFixedSize(26, kToolbarHeight);
    // The pane's least width counts from the start, before the pane first shows: the window opens wide
    // enough for it.
    layoutToolbarItems();
}

VideoChatPaneController::Slot VideoChatPaneController::buildSlot(int index) {
    // Slots are indexed from 0, but their object names are numbered from 1.
    const QString n = QString::number(index + 1);
    Slot slot;
    slot.box = new QWidget(participantsView_);
    slot.box->setObjectName(QStringLiteral("participantSlot") + n);
    auto *row = new QHBoxLayout(slot.box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    // The picture label and the flat link button share the same 64 x 48 box; showLinkText hides
    // the picture and shows the button, and the other paths reverse that.
    auto *pictureBox = new QWidget(slot.box);
    pictureBox->setFixedSize(kPictureWidth, kPictureHeight);
    slot.profileImage = new PlainLabel(pictureBox);
    slot.profileImage->setObjectName(QStringLiteral("profileImage") + n);
    slot.profileImage->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    slot.profileImage->setAlignment(Qt::AlignCenter);
    slot.profileLinkButton = new QPushButton(pictureBox);
    slot.profileLinkButton->setObjectName(QStringLiteral("profileLinkButton") + n);
    slot.profileLinkButton->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    slot.profileLinkButton->setFlat(true);
    slot.profileLinkButton->setFont(systemfonts::systemFont(9));
    // Shown instead of a picture, on the pane's background.
    slot.profileLinkButton->setStyleSheet(QStringLiteral("text-decoration: underline;"));
    readablecolors::keepReadable(*slot.profileLinkButton, QPalette::ButtonText, QColor(0x1a, 0x5f, 0xb4));
    slot.profileLinkButton->hide();
    // Clicking the link text opens the participant's full profile, as the View Profile button
    // does.
    connect(slot.profileLinkButton, &QPushButton::clicked, this,
            [this, index] { showFullProfileForParticipant(index); });
    row->addWidget(pictureBox);

    auto *side = new QVBoxLayout;
    side->setSpacing(1);
    slot.profileNameField = new ElidingLabel(slot.box);
    slot.profileNameField->setObjectName(QStringLiteral("profileNameField") + n);
    slot.profileNameField->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    side->addWidget(slot.profileNameField);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    slot.positiveRatingButton =
        smallButton(slot.box, QStringLiteral("positiveRatingButton") + n, QStringLiteral("+1"),
                    tr("Rate Positive"), QStringLiteral("Smile_Small_Yellow"));
    slot.addPalButton =
        smallButton(slot.box, QStringLiteral("addPalButton") + n, QStringLiteral("+"), tr("Add Pal"));
    slot.sendMessageButton =
        smallButton(slot.box, QStringLiteral("sendMessageButton") + n, QStringLiteral("QM"),
                    tr("Send Quick Message"), QStringLiteral("SendQM"));
    slot.viewProfileButton =
        smallButton(slot.box, QStringLiteral("viewProfileButton") + n, QStringLiteral("i"),
                    tr("View Profile"), QStringLiteral("ViewProfile"));
    // applyButtons shows or hides this button rather than enabling it.
    slot.kickOutButton = smallButton(slot.box, QStringLiteral("kickOutButton") + n, QStringLiteral("\u2715"),
                                     tr("Remove from the VideoChat"));
    for (QPushButton *button : {slot.positiveRatingButton, slot.addPalButton, slot.sendMessageButton,
                                slot.viewProfileButton, slot.kickOutButton})
        buttons->addWidget(button);
    buttons->addStretch(1);
    side->addLayout(buttons);
    // Frame and data rates of the slot's received video.
    auto *rates = new QHBoxLayout;
    rates->setSpacing(8);
    auto *fpsField = new PlainLabel(slot.box);
    fpsField->setObjectName(QStringLiteral("fpsController") + n);
    auto *kbpsField = new PlainLabel(slot.box);
    kbpsField->setObjectName(QStringLiteral("kbpsController") + n);
    for (QLabel *field : {fpsField, kbpsField}) {
        field->setFont(systemfonts::systemFont(9));
        rates->addWidget(field);
    }
    rates->addStretch(1);
    side->addLayout(rates);
    // meterHook adds one to fps for each frame and adds the frame's bytes to kbps for the slot.
    slot.fps = std::make_unique<RatesController>();
    slot.fps->setLabel(tr(" fps"));
    slot.fps->setTextField(fpsField);
    slot.kbps = std::make_unique<RatesController>();
    slot.kbps->setLabel(tr(" kbps"));
    // 125 bytes are 1000 bits, so 12,500 bytes a second show as 100 kbps.
    slot.kbps->setUnitSize(125); // bytes a second to kilobits a second
    slot.kbps->setTextField(kbpsField);
    row->addLayout(side, 1);

    // The rating button passes itself so rateUser can find the slot from the sender; the other
    // buttons capture their slot index.
    connect(slot.positiveRatingButton, &QPushButton::clicked, this,
            [this, button = slot.positiveRatingButton] { rateUser(button); });
    connect(slot.addPalButton, &QPushButton::clicked, this, [this, index] { addPal(index); });
    connect(slot.sendMessageButton, &QPushButton::clicked, this,
            [this, index] { sendQuickMessageToParticipant(index); });
    connect(slot.viewProfileButton, &QPushButton::clicked, this,
            [this, index] { showFullProfileForParticipant(index); });
    connect(slot.kickOutButton, &QPushButton::clicked, this, [this, index] { kickOut(index); });

    return slot;
}

void VideoChatPaneController::buildAudioControls() {
    audioControls_ = new QWidget(view_);
    audioControls_->setObjectName(QStringLiteral("audioControls"));
    auto *row = new QHBoxLayout(audioControls_);
    row->setContentsMargins(8, 0, 8, 0);
    elapsedTimeField_ = new PlainLabel(audioControls_);
    elapsedTimeField_->setObjectName(QStringLiteral("elapsedTimeField"));
    elapsedTimeField_->setMinimumWidth(70);
    elapsedTimeField_->setFont(systemfonts::systemFont(systemfonts::smallSystemFontSize()));
    row->addWidget(elapsedTimeField_);
    // Adds a title, a level indicator and a volume slider to the strip and returns the last two
    // through the member pointers passed by reference.
    auto addPair = [this, row](const QString &label, const QString &indicatorName, const QString &sliderName,
                               QProgressBar *&indicator, QSlider *&slider) {
        auto *title = new PlainLabel(label, audioControls_);
        title->setFont(systemfonts::smallSystemFont());
        row->addWidget(title);
        indicator = new QProgressBar(audioControls_);
        indicator->setObjectName(indicatorName);
        // A 0..9 range, matching the clamp in setLevels.
        indicator->setRange(0, 9);
        indicator->setTextVisible(false);
        indicator->setFixedSize(50, 10);
        row->addWidget(indicator);
        slider = new QSlider(Qt::Horizontal, audioControls_);
        slider->setObjectName(sliderName);
        slider->setRange(0, 255);
        slider->setValue(kVolumeAtRest);
        slider->setFixedWidth(80);
        row->addWidget(slider);
    };
    addPair(tr("Mic"), QStringLiteral("microphoneIndicator"), QStringLiteral("microphoneSlider"),
            microphoneIndicator_, microphoneSlider_);
    addPair(tr("Speakers"), QStringLiteral("speakersIndicator"), QStringLiteral("speakersSlider"),
            speakersIndicator_, speakersSlider_);
    row->addStretch(1);
    // A slider moved by the member goes straight to the voice engine; setVolumes blocks these
    // signals so showing the engine's values does not send them back.
    connect(microphoneSlider_, &QSlider::valueChanged, this,
            &VideoChatPaneController::changeMicrophoneVolume);
    connect(speakersSlider_, &QSlider::valueChanged, this, &VideoChatPaneController::changeSpeakerVolume);
}

void VideoChatPaneController::observeNotifications() {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Profile notifications carry the user ID under profilenotificationkeys::userID; handleProfile
    // ignores a notification without it.
    center.addObserver(this, QLatin1String(kProfileNotification), nullptr, [this](const Notification &n) {
        handleProfile(n.userInfo.value(profilenotificationkeys::userID));
    });
    center.addObserver(this, QLatin1String(kDidChangePalsNotification), nullptr,
                       [this](const Notification &) { updateIsPalStatus(); });
    // Voice channels stop when the audio device is about to change and start again after it
    // changed.
    center.addObserver(this, QLatin1String(AudioControllerWillChangeCurrentDevice), nullptr,
                       [this](const Notification &) { beginAudioDeviceChange(); });
    center.addObserver(this, QLatin1String(AudioControllerChangedCurrentDevice), nullptr,
                       [this](const Notification &) { endAudioDeviceChange(); });
    center.addObserver(this, QLatin1String(AudioControllerDeviceVolumeChanged), nullptr,
                       [this](const Notification &) { deviceVolumeChanged(); });
}

// ---------------------------------------------------------------------------------------------
// Layout

bool VideoChatPaneController::eventFilter(QObject *watched, QEvent *event) {
    // Only resizes of the view itself relayout, and only once the column and chat exist; the event
    // still goes on to the view afterwards.
    if (watched == view_ && event->type() == QEvent::Resize && participantsView_ && chatArea_) {
        placeFixedItems();
        layoutItemsForVideoChatZoom();
    }
    return QObject::eventFilter(watched, event);
}

// At 600 x 460: help sits at x 572, detach at 544, the participants column at (352, 34) with
// height 460 - 160 - 34 = 266, and the audio strip at y 434.
void VideoChatPaneController::placeFixedItems() {
    const int width = view_->width();
    const int height = view_->height();
    layoutToolbarItems();
    helpButton_->move(width - 4 - helpButton_->width(), kToolbarTop);
    detachButton_->move(helpButton_->x() - 4 - detachButton_->width(), kToolbarTop);
    placeHighQualityBadge();
    participantsView_->setGeometry(width - kParticipantsWidth - 4, kContentTop, kParticipantsWidth,
                                   std::max(0, height - kParticipantsBottom - kContentTop));
    audioControls_->setGeometry(0, height - kAudioStripHeight, width, kAudioStripHeight);
    // The first time, the chat gets a zero-height rectangle so the move below has one to work on;
    // the zoom layout gives it its real height later.
    if (chatArea_->geometry().isNull()) chatArea_->setGeometry(0, height - kChatBottom, width, 0);
    // The chat's bottom edge stays kChatBottom above the pane's.
    QRect chat = chatArea_->geometry();
    // moveBottom shifts the chat and keeps its height, so a chat the zoom layout has sized keeps
    // its size and only follows the pane's bottom edge.
    chat.moveBottom(height - kChatBottom - 1);
    chatArea_->setGeometry(chat);
}

void VideoChatPaneController::layoutToolbarItems() {
    const QWidget *first = toolbarItems_[0];
    // New widgets sit at x 0, so the first layout starts at 8; after that the row starts wherever
    // the first item already is.
    int x = first ? first->x() : 8;
    if (x <= 0) x = 8;
    for (const auto &item : toolbarItems_) {
        if (!item) continue;
        // Plain buttons fit their titles and line up with the first item.
        const QString className = QLatin1String(item->metaObject()->className());
        // The class name must match exactly; those buttons are widened to their title plus 16 px,
        // while the divider keeps its size.
        if (className == QLatin1String("QPushButton") || className == QLatin1String("ToolbarButton")) {
            const auto *button = static_cast<const QPushButton *>(item);
            item->resize(button->fontMetrics().horizontalAdvance(button->text()) + 16, kToolbarHeight);
        }
        item->move(x, kToolbarTop);
        // An 8 px gap follows each item, so x ends 8 px past the last one.
        x += item->width() + 8;
    }
    // The pane is never so narrow that the badge, detach and help buttons at its right edge would cover
    // the toolbar's last items.
    view_->setMinimumWidth(x + highQualityImageView_->width() + 8 + detachButton_->width() + 4 +
                           helpButton_->width() + 4);
}

void VideoChatPaneController::prepareForVideoChatZoom() {
    // A 320 x 240 (4:3) frame at the content's top-left, kept as the zoom layout's starting
    // rectangle for the video.
    initialContainerFrame_ = QRect(8, kContentTop, 320, 240);
    removeVideoContainerView_->setGeometry(initialContainerFrame_);
}

bool VideoChatPaneController::zoomEnabled() const {
    const LoginSession *session = LoginSession::sharedInstance();
    // Without a logged-in member there is no per-member setting, so the button's state decides.
    if (!session || session->userName().isEmpty()) return zoomButton_->isChecked();
    return defaults().boolForKey(session->userDefaultsKey(userkeys::videoChatZoomEnabled));
}

// Gathers the pane's size, the column and chat rectangles, the starting frame, the participant
// count and the zoom state, and applies the container and chat rectangles the zoom layout returns.
void VideoChatPaneController::layoutItemsForVideoChatZoom() {
    VideoChatZoomLayout::Input input;
    input.paneWidth = view_->width();
    input.paneHeight = view_->height();
    input.participants = participantsView_->geometry();
    input.initialContainer = initialContainerFrame_;
    input.chat = chatArea_->geometry();
    const VideoChatController *call = call_;
    input.participantsCount = call ? call->participantsCount() : 0;
    input.zoom = zoomEnabled();
    const VideoChatZoomLayout::Result result = VideoChatZoomLayout::layout(input);
    removeVideoContainerView_->setGeometry(result.container);
    chatArea_->setGeometry(result.chat);
    // When the layout's unit changes, the video's GL context is cleared and the view repainted;
    // this is skipped while lastUnit_ is 0, i.e. until a first unit has been recorded.
    if (result.unit != lastUnit_ && lastUnit_ != 0) {
        remoteVideoView_->clearGLContext();
        view_->update();
    }
    lastUnit_ = result.unit;
}

// A click has already flipped the checkable button when this runs, so isChecked is the new state
// that gets saved for the member.
void VideoChatPaneController::toggleVideoChatZoom() {
    if (const LoginSession *session = LoginSession::sharedInstance();
        session && !session->userName().isEmpty())
        defaults().setBool(zoomButton_->isChecked(),
                           session->userDefaultsKey(userkeys::videoChatZoomEnabled));
    // Only when the pane sits in a VideoChatWindow are its updates held until the next flush.
    if (auto *window = qobject_cast<VideoChatWindow *>(window_.data())) window->disableUpdatesUntilFlush();
    layoutItemsForVideoChatZoom();
    view_->update();
}

// ---------------------------------------------------------------------------------------------
// Panel

QWidget *VideoChatPaneController::view() {
    return view_;
}

// Returns the pane to its idle state between calls: controls off, meters at 0, sliders at rest,
// clock blank, chat emptied and slots refilled from the call.
void VideoChatPaneController::reset() {
    setEndCallEnabled(false);
    setAudioControlsEnabled(false);
    setLevels(0, 0);
    setVolumes(kVolumeAtRest, kVolumeAtRest);
    setElapsedTime(QString());
    dropChat();
    setupForParticipants();
    {
        // The blocker keeps the programmatic change from emitting the button's signals.
        const QSignalBlocker blocker(zoomButton_);
        zoomButton_->setChecked(zoomEnabled());
    }
    layoutItemsForVideoChatZoom();
}

void VideoChatPaneController::endSession() {
    // What the members said stays with the member who logged out.
    dropChat();
}

// Clears the call's in-call chat, if there is a call and it has one.
void VideoChatPaneController::dropChat() {
    const VideoChatController *call = call_;
    if (InCallChat *chat = call ? call->chat() : nullptr) chat->reset();
}

// Clearing the GL context after a move to another window lets the video view set itself up again
// there.
void VideoChatPaneController::setWindow(QWidget *window) {
    window_ = window;
    if (VideoChatController *call = call_) call->setWindow(window);
    // Toolbar buttons get awakeFromNib only once, the first time a real window is set.
    if (window && !toolbarAwake_) {
        toolbarAwake_ = true;
        for (const auto &item : toolbarItems_)
            if (auto *button = qobject_cast<ToolbarButton *>(item)) button->awakeFromNib();
    }
    layoutItemsForVideoChatZoom();
    remoteVideoView_->clearGLContext();
}

// Clears the flag that chatLineShown set on the tab, relayouts, and gives focus to the chat entry
// set up by setChatView.
void VideoChatPaneController::setupForTabSelect() {
    if (MainWindowController *owner = owner_)
        owner->setFlaggedPanel(owner->videoChatTabIndex(), false, false);
    layoutItemsForVideoChatZoom();
    remoteVideoView_->clearGLContext();
    if (QWidget *entry = chatArea_->focusProxy()) entry->setFocus(Qt::OtherFocusReason);
}

void VideoChatPaneController::setupSeparateWindow(bool separate) {
    separate_ = separate;
    // Inside a separate window the detach button is hidden, and the badge moves over into its
    // place.
    detachButton_->setVisible(!separate);
    placeHighQualityBadge();
}

void VideoChatPaneController::placeHighQualityBadge() {
    // With detach at 544 the badge sits at 512 in the tab: 26 px of badge and a 6 px gap.
    highQualityImageView_->move(separate_ ? detachButton_->x() : detachButton_->x() - 32, kToolbarTop);
}

// A chat without a view is ignored; otherwise its view becomes the focus target for
// setupForTabSelect and its transcript commands get first claim on actions.
void VideoChatPaneController::setChatView(const InCallChatViews::ChatView &chat) {
    if (!chat.view) return;
    chatArea_->setFocusProxy(chat.view);
    transcriptCommands_ = chat.transcriptCommands;
}

bool VideoChatPaneController::respondsToAction(const QString &action) const {
    // The transcript's commands are asked first, so they take precedence over the pane's own
    // actions.
    if (transcriptCommands_ && transcriptCommands_->respondsToAction(action)) return true;
    // addPal and sendVMail are not claimed here.
    static const QStringList own = {actions::showFullProfile,
                                    actions::sendQuickMessage,
                                    actions::sendVideoChatInvitation,
                                    actions::sendMyPlaceInvitation,
                                    actions::endCall,
                                    actions::toggleVideoChatZoom,
                                    actions::help};
    return own.contains(action);
}

void VideoChatPaneController::performAction(const QString &action, QObject *sender) {
    // The pals' actions do nothing here: the pane has no selected member.
    if (transcriptCommands_ && transcriptCommands_->respondsToAction(action))
        transcriptCommands_->performAction(action, sender);
    else if (action == actions::endCall)
        endCall();
    else if (action == actions::toggleVideoChatZoom)
        toggleVideoChatZoom();
    else if (action == actions::help)
        help();
}

bool VideoChatPaneController::validateMenuItem(QAction &item) {
    // Menu items are identified by object name: the listed member actions are disabled, everything
    // else is enabled.
    static const QStringList disabled = {actions::showFullProfile, actions::sendQuickMessage,
                                         actions::sendVideoChatInvitation, actions::sendMyPlaceInvitation,
                                         actions::addPal};
    return !disabled.contains(item.objectName());
}

// ---------------------------------------------------------------------------------------------
// Refreshes

bool VideoChatPaneController::isHosting() const {
    const VideoChatController *call = call_;
    return call && call->isHosting();
}

bool VideoChatPaneController::isPal(qint64 userID) const {
    // Without a session no one counts as a pal.
    const LoginSession *session = LoginSession::sharedInstance();
    return session && session->palForID(userID) != nullptr;
}

std::shared_ptr<VideoChatParticipant> VideoChatPaneController::participantAt(int slot) const {
    const VideoChatController *call = call_;
    // Out-of-range slots, negative ones included, and a missing call give null.
    if (!call || slot < 0 || slot >= call->participantsCount()) return nullptr;
    return call->participants().at(slot);
}

void VideoChatPaneController::setupForParticipants() {
    const VideoChatController *call = call_;
    const int count = call ? call->participantsCount() : 0;
    const bool highQuality = call && call->isHighQuality();
    // Three participants get a light grey-blue background; all other counts get black.
    if (count == 3) {
        remoteVideoView_->setBackgroundColor(QColor::fromRgbF(0.817f, 0.843f, 0.886f, 1.0f));
    } else {
        remoteVideoView_->setBackgroundColor(Qt::black);
    }
    // Counts 0 and 1 give index 0, 2 gives 1, and 3 or more give 2; high quality adds 3, so two
    // high-quality participants give 4.
    const int index = count == 0 ? 0 : std::min(count, 3) - 1;
    remoteVideoView_->setDisplayIndex(index + (highQuality ? 3 : 0));
    layoutItemsForVideoChatZoom();
    highQualityImageView_->setVisible(highQuality);
    // Every slot is refreshed, so slots beyond the participant count are emptied.
    for (int slot = 0; slot < kSlotCount; ++slot)
        setupParticipant(participantAt(slot), slot);
}

void VideoChatPaneController::showPlaceholder(int slot) {
    // The slot goes back to the placeholder picture with no link text.
    Slot &s = slots_[std::size_t(slot)];
    s.profileImage->setPixmap(placeholderPicture());
    s.profileLinkButton->hide();
}

void VideoChatPaneController::setupParticipant(const std::shared_ptr<VideoChatParticipant> &participant,
                                               int slot) {
    Slot &s = slots_[std::size_t(slot)];
    qint64 &key = slotKeys_[std::size_t(slot)];
    // needsSetup compares the slot's stored key with the participant; when it is the same member,
    // only a new name is applied.
    if (!VideoChatSlotButtons::needsSetup(key, participant.get())) {
        // The same member: only a new name shows.
        if (participant && s.profileNameField->text() != participant->name())
            s.profileNameField->setText(participant->name());
        return;
    }
    // For a new member or an empty slot, the slot's old video picture and profile picture are
    // dropped first.
    remoteVideoView_->resetImageForIndex(slot);
    showPlaceholder(slot);
    if (!participant) {
        // An empty slot gets key 0, which setupProfileImage never matches.
        key = 0;
        s.profileNameField->clear();
        applyButtons(slot, nullptr);
        return;
    }
    // The key is stored before any cached picture is shown, because setupProfileImage finds the
    // slot by this key.
    key = participant->userID();
    s.profileNameField->setText(participant->name());
    applyButtons(slot, participant.get());

    const qint32 userID = participant->userID();
    ProfileCache *cache = ProfileCache::sharedInstance();
    QString textCacheID;
    QString smallCacheID;
    std::optional<QVariantMap> text;
    std::optional<QVariantMap> small;
    if (cache) {
        text = cache->getProfileForUser(userID, &textCacheID);
        small = cache->getSmallImageForUser(userID, &smallCacheID);
    }
    // A cached small picture shows at once, even if it is expired and gets fetched again.
    if (small) setupProfileImage(*small);
    // With no cache both parts are requested; otherwise only parts that isExpired reports.
    const bool wantSmall = !cache || cache->isExpired(small);
    const bool wantText = !cache || cache->isExpired(text);
    const LoginSession *session = LoginSession::sharedInstance();
    // Requests are sent only while the session is running; the cache IDs the lookups filled go
    // along with them.
    if ((wantSmall || wantText) && session && session->loginState() == LoginSession::Running)
        ASPScriptsController::sharedInstance()->retrieveProfileData(userID, false, wantSmall, wantText,
                                                                    QString(), smallCacheID, textCacheID);
}

void VideoChatPaneController::applyButtons(int slot, const VideoChatParticipant *participant) {
    Slot &s = slots_[std::size_t(slot)];
    // VideoChatSlotButtons works out every state from the participant, hosting and pal status; an
    // empty slot passes null.
    const VideoChatSlotButtons buttons = VideoChatSlotButtons::forParticipant(
        participant, isHosting(), participant && isPal(participant->userID()));
    s.positiveRatingButton->setEnabled(buttons.rating);
    s.addPalButton->setEnabled(buttons.addPal);
    s.sendMessageButton->setEnabled(buttons.sendMessage);
    s.viewProfileButton->setEnabled(buttons.viewProfile);
    s.kickOutButton->setVisible(buttons.kickOutVisible);
}

void VideoChatPaneController::updateIsPalStatus() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto participant = participantAt(slot);
        // Only the Add Pal buttons depend on pal status, so only they are refreshed when the pal
        // list changes.
        slots_[std::size_t(slot)].addPalButton->setEnabled(VideoChatSlotButtons::addPalEnabled(
            participant.get(), isHosting(), participant && isPal(participant->userID())));
    }
}

void VideoChatPaneController::refreshAddPalButtons() {
    updateIsPalStatus();
}

void VideoChatPaneController::participantConnected(int slot) {
    // Out-of-range slots are ignored; a new connection drops the slot's old video picture.
    if (slot < 0 || slot >= kSlotCount) return;
    remoteVideoView_->resetImageForIndex(slot);
    const auto participant = participantAt(slot);
    // Rating is allowed only for a participant who has not been rated yet.
    slots_[std::size_t(slot)].positiveRatingButton->setEnabled(participant && !participant->hasBeenRated());
}

void VideoChatPaneController::handleProfile(const QVariant &userID) {
    // An invalid user ID does nothing; otherwise the cached small-picture record, if any, goes to
    // setupProfileImage, which skips members who are in no slot.
    if (!userID.isValid()) return;
    if (const ProfileCache *cache = ProfileCache::sharedInstance())
        if (const auto record = cache->getSmallImageForUser(userID.toInt())) setupProfileImage(*record);
}

void VideoChatPaneController::showLinkText(int slot, const QString &text) {
    Slot &s = slots_[std::size_t(slot)];
    // Clears the picture so only the link text shows, in the same box.
    s.profileImage->setPixmap(QPixmap());
    s.profileLinkButton->setText(text);
    s.profileLinkButton->show();
}

void VideoChatPaneController::setupProfileImage(const QVariantMap &record) {
    // The check on userID also stops records without one, which read as 0, from matching an empty
    // slot, whose key is 0.
    const qint64 userID = record.value(profilekeys::userID).toLongLong();
    const auto found = std::find(slotKeys_.begin(), slotKeys_.end(), userID);
    if (userID <= 0 || found == slotKeys_.end()) return; // a member in no slot
    const int slot = int(found - slotKeys_.begin());
    // A record without the enabled key counts as enabled.
    if (record.contains(profilekeys::enabled) && !record.value(profilekeys::enabled).toBool()) {
        showLinkText(slot, tr("Profile\nNot Enabled"));
        return;
    }
    if (!record.contains(profilekeys::smallImage)) {
        showLinkText(slot, tr("No Picture\nAvailable"));
        return;
    }
    const bool reviewed = record.value(profilekeys::reviewed).toBool();
    // Only a reviewed and approved picture is decoded; for example, reviewed but not approved
    // shows "Picture Not Approved", and not reviewed shows "Picture Not Reviewed".
    if (reviewed && record.value(profilekeys::approved).toBool()) {
        // Decoded as a still at the slot size, then scaled to fit 64 x 48 keeping its aspect.
        const QImage picture =
            PictureReader::decode(record.value(profilekeys::smallImage).toByteArray(),
                                  PictureReader::still({kPictureWidth, kPictureHeight}, false));
        if (!picture.isNull()) {
            Slot &s = slots_[std::size_t(slot)];
            s.profileImage->setPixmap(QPixmap::fromImage(picture.scaled(
                kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            s.profileLinkButton->hide();
            return;
        }
        // Picture data that fails to decode is treated as no picture.
        showLinkText(slot, tr("No Picture\nAvailable"));
        return;
    }
    showLinkText(slot, reviewed ? tr("Picture Not\nApproved") : tr("Picture Not\nReviewed"));
}

// ---------------------------------------------------------------------------------------------
// Actions

int VideoChatPaneController::slotOfSender(QObject *sender, QPushButton *Slot::*button) const {
    // The member pointer picks which button of each slot to compare with the sender; a null or
    // unknown sender gives -1.
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (sender && slots_[std::size_t(slot)].*button == sender) return slot;
    return -1;
}

void VideoChatPaneController::rateUser(QObject *sender) {
    const int slot = slotOfSender(sender, &Slot::positiveRatingButton);
    // A sender that is no slot's rating button falls back to slot 0, and 4 is passed instead of 3.
    const auto participant = participantAt(slot < 0 ? 0 : slot);
    if (!participant) return;
    ASPScriptsController::sharedInstance()->rateUser(participant->userID(), slot < 0 ? 4 : 3);
    // Disabling the button and marking the participant rated together keep participantConnected
    // from enabling rating again.
    slots_[std::size_t(slot < 0 ? 0 : slot)].positiveRatingButton->setEnabled(false);
    participant->setHasBeenRated(true);
}

void VideoChatPaneController::addPal(int slot) {
    const auto participant = participantAt(slot);
    // The host window is passed to the owner along with the participant's ID and name.
    if (MainWindowController *owner = owner_; participant && owner)
        owner->addPal(participant->userID(), participant->name(), window_);
}

void VideoChatPaneController::sendQuickMessageToParticipant(int slot) {
    const auto p = participantAt(slot);
    if (!p) return;
    // The participant's address details go along; std::nullopt and an empty string fill the last
    // two arguments.
    CoreORVO::sendMessageToUser(p->userID(), p->name(), p->ipAddress(), p->basePort(), p->localIPAddress(),
                                p->isBehindFirewall(), std::nullopt, QString());
}

void VideoChatPaneController::showFullProfileForParticipant(int slot) {
    const auto p = participantAt(slot);
    if (!p) return;
    // Opens the participant's profile from the same address details, with false as the last
    // argument.
    CoreORVO::showProfileForUser(p->userID(), p->name(), p->ipAddress(), p->basePort(), p->localIPAddress(),
                                 p->isBehindFirewall(), false);
}

void VideoChatPaneController::kickOut(int slot) {
    VideoChatController *call = call_;
    if (!call) return;
    // A negative slot falls back to the first participant; a slot past the count finds no one and
    // nothing happens.
    if (const auto participant = participantAt(slot < 0 ? 0 : slot)) call->kickOut(participant);
}

void VideoChatPaneController::endCall() {
    // Without a call there is nothing to end.
    if (VideoChatController *call = call_) call->endCall();
}

void VideoChatPaneController::help() {
    // Opens the page registered under "VCTabHelp".
    CoreORVO::showWebPage(QStringLiteral("VCTabHelp"));
}

void VideoChatPaneController::showVideoChat() {
    if (MainWindowController *owner = owner_) owner->showVideoChat();
}

void VideoChatPaneController::playSoundWithPrefsKey(const QString &key) {
    CoreORVO::playSoundWithPrefsKey(key);
}

// ---------------------------------------------------------------------------------------------
// Clock, meters and volumes

void VideoChatPaneController::setEndCallEnabled(bool enabled) {
    // reset() and the constructor leave End Call disabled; it is enabled only by calls from
    // outside the pane.
    endCallButton_->setEnabled(enabled);
}

void VideoChatPaneController::setAudioControlsEnabled(bool enabled) {
    // The meters and both sliders are enabled or disabled together; deviceVolumeChanged uses the
    // sliders' enabled state to decide what to update.
    for (QWidget *control :
         {static_cast<QWidget *>(microphoneIndicator_), static_cast<QWidget *>(microphoneSlider_),
          static_cast<QWidget *>(speakersIndicator_), static_cast<QWidget *>(speakersSlider_)})
        control->setEnabled(enabled);
}

void VideoChatPaneController::setLevels(int input, int output) {
    // Levels are clamped to the indicators' 0..9 range, so 12 shows as 9 and -3 as 0.
    microphoneIndicator_->setValue(std::clamp(input, 0, 9));
    speakersIndicator_->setValue(std::clamp(output, 0, 9));
}

void VideoChatPaneController::setVolumes(int mic, int speaker) {
    // Showing the engine's volumes is no change of them.
    const QSignalBlocker micBlocker(microphoneSlider_);
    const QSignalBlocker speakerBlocker(speakersSlider_);
    // A negative value leaves that slider as it is, so one volume can be shown on its own.
    if (mic >= 0) microphoneSlider_->setValue(mic);
    if (speaker >= 0) speakersSlider_->setValue(speaker);
}

void VideoChatPaneController::setElapsedTime(const QString &text) {
    elapsedTimeField_->setText(text);
}

void VideoChatPaneController::callClockTick() {
    const VideoChatController *call = call_;
    // The clock does nothing without participants or a valid start time, so the last text stays.
    if (!call || call->participantsCount() == 0 || !call->startTime().isValid()) return;
    // The tick falls on a whole second of the call, give or take the timer's slack: to the nearest second.
    const qint64 ms = call->startTime().msecsTo(QDateTime::currentDateTime());
    // Adding 500 before dividing rounds to the nearest second: 1499 ms show 00:00:01, 1500 ms show
    // 00:00:02.
    setElapsedTime(elapsedTimeText((ms + 500) / 1000));
}

void VideoChatPaneController::levelMeterTick() {
    // Levels come from the current engine; without one the meters keep their last values.
    VoiceEngine *engine = VoiceEngine::currentInstance();
    if (!engine) return;
    setLevels(engine->inputLevel(), engine->outputLevel(-1));
}

void VideoChatPaneController::meterHook(int slot, int bytes) {
    // Counts for slots outside the pane's range are dropped; negative byte counts add nothing.
    if (slot < 0 || slot >= kSlotCount) return;
    Slot &s = slots_[std::size_t(slot)];
    s.fps->increment(1);
    s.kbps->increment(quint32(std::max(0, bytes)));
}

void VideoChatPaneController::changeMicrophoneVolume(int volume) {
    // The slider's 0..255 value goes to the shared engine unchanged.
    if (VoiceEngine *engine = VoiceEngine::sharedInstance()) engine->setMicVolume(quint32(volume));
}

void VideoChatPaneController::changeSpeakerVolume(int volume) {
    if (VoiceEngine *engine = VoiceEngine::sharedInstance()) engine->setSpeakerVolume(quint32(volume));
}

void VideoChatPaneController::beginAudioDeviceChange() {
    VoiceEngine *engine = VoiceEngine::currentInstance();
    const VideoChatController *call = call_;
    if (!engine || !call) return;
    // Every participant with a voice channel other than -1 stops playing and sending;
    // endAudioDeviceChange restarts the same channels.
    for (const auto &p : call->participants()) {
        if (p->voiceChannel() == -1) continue;
        engine->stopPlayout(p->voiceChannel());
        engine->stopSend(p->voiceChannel());
    }
}

void VideoChatPaneController::endAudioDeviceChange() {
    VoiceEngine *engine = VoiceEngine::currentInstance();
    const VideoChatController *call = call_;
    if (!engine || !call) return;
    for (const auto &p : call->participants()) {
        if (p->voiceChannel() == -1) continue;
        engine->startPlayout(p->voiceChannel());
        engine->startSend(p->voiceChannel());
    }
    // After the switch the sliders show the new device's volumes, with their signals blocked.
    setVolumes(engine->micVolume(), engine->speakerVolume());
}

void VideoChatPaneController::deviceVolumeChanged() {
    VoiceEngine *engine = VoiceEngine::currentInstance();
    if (!engine) return;
    // Only enabled sliders follow the device, one at a time; -1 leaves the other slider as it is.
    if (microphoneSlider_->isEnabled()) setVolumes(engine->micVolume(), -1);
    if (speakersSlider_->isEnabled()) setVolumes(-1, engine->speakerVolume());
}
