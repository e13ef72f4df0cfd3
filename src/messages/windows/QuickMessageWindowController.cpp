#include "messages/windows/QuickMessageWindowController.h"

#include "application/AlertPresenter.h"
#include "application/AppController.h"
#include "application/ConfirmationSheet.h"
#include "foundation/UUID.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "messages/QuickMessage.h"
#include "messages/windows/MessageIcons.h"
#include "messages/windows/QuickMessageDelivery.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "ui/EmoticonWindowController.h"
#include "ui/FrameAutosave.h"
#include "ui/PlainLabel.h"
#include "ui/SpellingHighlighter.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kShowDebugQMStatus = QStringLiteral("showDebugQMStatus");
const QString kWindowName = QStringLiteral("QuickMessageWindow");
const QPoint kFirstPosition(120, 120);
const QString kFrameAutosaveName = QStringLiteral("QuickMessageWindow %1");

std::vector<QuickMessageWindowController *> &openWindows() {
    static std::vector<QuickMessageWindowController *> list;
    return list;
}

QuickMessageWindowController::Sender &messageSender() {
    static QuickMessageWindowController::Sender current;
    return current;
}

void sendThroughService(const QVariantMap &message) {
    if (auto *web = ASPScriptsController::sharedInstance()) web->sendQM(message);
}

QPushButton *button(const QString &name, const QString &title, QWidget *parent) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The class-level list

QuickMessageWindowController *QuickMessageWindowController::open(const Recipient &recipient,
                                                                 bool isMyPlaceInvite,
                                                                 const std::optional<QVariantMap> &inReplyTo,
                                                                 const QString &replySelection) {
    auto *controller =
        new QuickMessageWindowController(recipient, isMyPlaceInvite, inReplyTo, replySelection);
    openWindows().push_back(controller);
    controller->loadWindow();
    if (QWidget *window = controller->window_) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return controller;
}

void QuickMessageWindowController::dispose() {
    std::vector<QuickMessageWindowController *> list;
    list.swap(openWindows());
    for (QuickMessageWindowController *controller : list) {
        controller->closing_ = true;
        if (controller->window_) controller->window_->close();
        delete controller;
    }
}

const std::vector<QuickMessageWindowController *> &QuickMessageWindowController::windows() {
    return openWindows();
}

void QuickMessageWindowController::setSender(Sender replacement) {
    messageSender() = std::move(replacement);
}

// ---------------------------------------------------------------------------------------------
// Making

QuickMessageWindowController::QuickMessageWindowController(const Recipient &recipient, bool isMyPlaceInvite,
                                                           std::optional<QVariantMap> inReplyTo,
                                                           QString replySelection)
    : recipient_(recipient)
    , isMyPlaceInvite_(isMyPlaceInvite)
    , inReplyTo_(std::move(inReplyTo))
    , replySelection_(std::move(replySelection))
    , style_(QStringLiteral("QuickMessage"), systemfonts::smallSystemFont()) {
    style_.load(userName());
}

QuickMessageWindowController::~QuickMessageWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (QuickMessageDelivery *delivery = delivery_.data()) delivery->forgetOutcome();
    imageController_.reset();
    if (QTextEdit *text = textView_.data()) text->removeEventFilter(this);
    if (window_) {
        window_->removeEventFilter(this);
        delete window_.data();
    }
}

QString QuickMessageWindowController::userName() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userName() : QString();
}

void QuickMessageWindowController::loadWindow() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(kWindowName);
    window->setWindowTitle(tr("Quick Message - %1").arg(recipient_.displayName));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(this);
    filteredWindow_ = window;
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(buildControls());
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window);
    // Escape closes the window as Cancel does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, this, [this] { cancel(); });

    // Every compose window of the member opens where the last one was left, stepping down and right
    // from any still there.
    window->move(kFirstPosition);
    frameautosave::setFrameAutosaveName(window, kFrameAutosaveName.arg(userName()));
    windowDidLoad(window);

    imageController_ = std::make_unique<StillVideoController>();
    imageController_->setImageView(imageView_);
    imageController_->setInstantButton(window->findChild<QAbstractButton *>(QStringLiteral("instantButton")));
    imageController_->setDelayedButton(window->findChild<QAbstractButton *>(QStringLiteral("delayedButton")));
    imageController_->setTimerStepper(window->findChild<QSpinBox *>(QStringLiteral("timerStepper")));
    imageController_->setTimerOverlayView(
        window->findChild<TextOverlayView *>(QStringLiteral("timerOverlay")));
    imageController_->setDelegate(this);
    imageController_->awakeFromNib(userName());
    if (StillVideoView *view = imageView_.data(); view && !view->camera())
        view->setImage(messageicons::noPicture());

    if (progressIndicator_) progressIndicator_->hide();
    if (progressTextField_) progressTextField_->clear();
    syncFontProperties();

    if (inReplyTo_ && !replySelection_.isEmpty() && textView_) {
        textView_->setPlainText(QStringLiteral(">>>>\n%1\n<<<<\n\n").arg(replySelection_));
        syncFontProperties();
        textView_->moveCursor(QTextCursor::End);
        textView_->ensureCursorVisible();
    }
    if (textView_) textView_->setFocus(Qt::OtherFocusReason);
    if (textView_) spelling_ = new SpellingHighlighter(textView_->document());
    updateSpellingCheckerPreference();
    NotificationCenter::defaultCenter().addObserver(
        this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
        [this](const Notification &) { updateSpellingCheckerPreference(); });

    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kInsertEmoticon), nullptr, [this](const Notification &notification) {
            const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
            if (picker && emoticonButton_ && picker->parentButton() == emoticonButton_)
                insertEmoticon(notification.userInfo.value(QStringLiteral("text")).toString());
        });
}

QWidget *QuickMessageWindowController::buildControls() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    auto *pictureRow = new QHBoxLayout;
    auto *view = new StillVideoView(content);
    view->setObjectName(QStringLiteral("imageView"));
    view->setFixedSize(320, 240);
    imageView_ = view;
    auto *overlay = new TextOverlayView(view);
    overlay->setObjectName(QStringLiteral("timerOverlay"));
    overlay->setGeometry(view->rect());
    pictureRow->addWidget(view);
    auto *snapColumn = new QVBoxLayout;
    snapColumn->addWidget(button(QStringLiteral("instantButton"), tr("Take Picture"), content));
    snapColumn->addWidget(button(QStringLiteral("delayedButton"), tr("Delayed Picture"), content));
    auto *stepper = new QSpinBox(content);
    stepper->setObjectName(QStringLiteral("timerStepper"));
    stepper->setRange(0, 30);
    stepper->setSuffix(tr(" s"));
    snapColumn->addWidget(stepper);
    snapColumn->addStretch();
    pictureRow->addLayout(snapColumn);
    column->addLayout(pictureRow);

    auto *styleRow = new QHBoxLayout;
    auto *fontButton = button(QStringLiteral("fontSetupButton"), tr("Font..."), content);
    auto *textButton = button(QStringLiteral("textColorButton"), tr("Text Color..."), content);
    auto *backButton = button(QStringLiteral("backgroundColorButton"), tr("Background..."), content);
    auto *smileyButton = button(QStringLiteral("emoticonButton"), QStringLiteral(":-)"), content);
    fontSetupButton_ = fontButton;
    textColorButton_ = textButton;
    backgroundColorButton_ = backButton;
    emoticonButton_ = smileyButton;
    for (QPushButton *b : {fontButton, textButton, backButton, smileyButton})
        styleRow->addWidget(b);
    styleRow->addStretch();
    column->addLayout(styleRow);

    auto *text = new QTextEdit(content);
    text->setObjectName(QStringLiteral("textView"));
    text->setAcceptRichText(false);
    text->setMinimumHeight(120);
    text->installEventFilter(this);
    filteredText_ = text;
    textView_ = text;
    column->addWidget(text);

    auto *sendRow = new QHBoxLayout;
    auto *spinner = new QProgressBar(content);
    spinner->setObjectName(QStringLiteral("progressIndicator"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    progressIndicator_ = spinner;
    auto *label = new PlainLabel(content);
    label->setObjectName(QStringLiteral("progressTextField"));
    progressTextField_ = label;
    auto *cancelB = button(QStringLiteral("cancelButton"), tr("Cancel"), content);
    auto *sendB = button(QStringLiteral("sendButton"), tr("Send"), content);
    cancelButton_ = cancelB;
    sendButton_ = sendB;
    sendRow->addWidget(spinner);
    sendRow->addWidget(label, 1);
    sendRow->addWidget(cancelB);
    sendRow->addWidget(sendB);
    column->addLayout(sendRow);

    connect(fontButton, &QPushButton::clicked, this, [this] { showFontPanel(); });
    connect(textButton, &QPushButton::clicked, this, [this] { showColorPanel(true); });
    connect(backButton, &QPushButton::clicked, this, [this] { showColorPanel(false); });
    connect(smileyButton, &QPushButton::clicked, this, [this] { showEmoticonWindow(); });
    connect(cancelB, &QPushButton::clicked, this, [this] { cancel(); });
    connect(sendB, &QPushButton::clicked, this, [this] { send(); });
    return content;
}

// The member's "check spelling while typing" setting, read again whenever it changes.
void QuickMessageWindowController::updateSpellingCheckerPreference() {
    const QString name = userName();
    if (name.isEmpty() || !spelling_) return;
    spelling_->setContinuousSpellCheckingEnabled(
        UserDefaults::standardUserDefaults().boolForKey(AppController::spellingKey(name)));
}

// ---------------------------------------------------------------------------------------------
// Font and colours

void QuickMessageWindowController::setFont(const QFont &font) {
    style_.setFont(font);
    syncFontProperties();
}

void QuickMessageWindowController::setTextColor(const QColor &color) {
    style_.setTextColor(color);
    syncFontProperties();
}

void QuickMessageWindowController::setBackgroundColor(const QColor &color) {
    style_.setBackgroundColor(color);
    syncFontProperties();
}

void QuickMessageWindowController::syncFontProperties() {
    style_.applyTo(textView_);
}

void QuickMessageWindowController::showFontPanel() {
    style_.openFontPanel(window_, this, [this] { syncFontProperties(); });
}

void QuickMessageWindowController::showColorPanel(bool text) {
    style_.openColorPanel(text, window_, this, [this] { syncFontProperties(); });
}

void QuickMessageWindowController::showEmoticonWindow() {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QWidget *pickerWindow = picker ? picker->window() : nullptr;
    QAbstractButton *smiley = emoticonButton_;
    if (!pickerWindow || !window_ || !smiley) return;
    const QPoint corner = smiley->mapToGlobal(QPoint(4, 0));
    pickerWindow->move(corner.x(), corner.y() - pickerWindow->height());
    picker->showOverWindow(window_, smiley);
}

void QuickMessageWindowController::insertEmoticon(const QString &text) {
    if (textView_ && !text.isEmpty()) textView_->insertPlainText(text);
}

// ---------------------------------------------------------------------------------------------
// Sending

void QuickMessageWindowController::send() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || !session->isUserRefused(recipient_.userID)) {
        actualSend();
        return;
    }
    const QPointer<QuickMessageWindowController> self(this);
    ConfirmationSheet::present(
        window_, tr("User is on Refuse List"),
        tr("The user you are sending to is currently on your Refuse List.  This means that he/she will not "
           "be "
           "able to reply to your message.  Are you sure you wish to send this message?"),
        tr("Yes"), tr("No"), [self](bool accepted) {
            if (self && accepted) self->actualSend();
        });
}

QVariantMap QuickMessageWindowController::buildMessage() const {
    const QString text = textView_ ? textView_->toPlainText() : QString();
    QVariantMap message{
        {qmkeys::userID, recipient_.userID},
        {qmkeys::name, recipient_.displayName},
        {qmkeys::messageType, isMyPlaceInvite_ ? quickmessage::MyPlaceInvitation : quickmessage::Normal},
        {qmkeys::isAwayMessage, false},
        {qmkeys::subject, quickmessage::composedSubject(text)},
        {qmkeys::body, quickmessage::composedBody(text)},
        {qmkeys::font, style_.font()},
        {qmkeys::textColor, style_.textColor()},
        {qmkeys::backgroundColor, style_.backgroundColor()},
        {qmkeys::uuid, uuid::uniqueString()},
    };
    const QImage picture = imageView_ ? imageView_->image() : QImage();
    const QByteArray jpeg = quickmessage::jpegImage(picture.isNull() ? messageicons::noPicture() : picture);
    if (!jpeg.isEmpty()) message.insert(qmkeys::jpegImage, jpeg);
    return message;
}

void QuickMessageWindowController::actualSend() {
    if (sending_ || closing_) return;
    message_ = buildMessage();
    if (UserDefaults::standardUserDefaults().boolForKey(kShowDebugQMStatus))
        Log::line(QStringLiteral("[QM] sending thru server for %1.").arg(recipient_.ipAddress));
    if (progressTextField_) progressTextField_->setText(QStringLiteral("Sending message to recipient..."));
    const std::optional<QString> replied =
        inReplyTo_ ? std::optional<QString>(inReplyTo_->value(qmkeys::uuid).toString()) : std::nullopt;
    const QPointer<QuickMessageWindowController> self(this);
    delivery_ = QuickMessageDelivery::start(message_, replied, [self](const QVariantMap &status) {
        if (self) self->handleOutcome(status);
    });
    setSendingControls(true);
    const Sender &replacement = messageSender();
    if (replacement)
        replacement(message_);
    else
        sendThroughService(message_);
}

void QuickMessageWindowController::setSendingControls(bool sending) {
    sending_ = sending;
    if (sending) {
        for (QAbstractButton *control : {textColorButton_.data(), backgroundColorButton_.data(),
                                         fontSetupButton_.data(), sendButton_.data(), cancelButton_.data()})
            if (control) control->setEnabled(false);
        if (imageController_) imageController_->disableControls();
        if (progressIndicator_) progressIndicator_->show();
        return;
    }
    // After a failure only Send and Cancel come back; the style and snapshot controls stay off.
    if (progressIndicator_) progressIndicator_->hide();
    if (progressTextField_) progressTextField_->clear();
    if (sendButton_) sendButton_->setEnabled(!countingDown_);
    if (cancelButton_) cancelButton_->setEnabled(true);
}

void QuickMessageWindowController::handleOutcome(const QVariantMap &status) {
    const int code = quickmessage::intValue(status, qmstatuskeys::returnCode);
    if (code == quickmessage::Accepted) {
        NotificationCenter::defaultCenter().removeObserver(this);
        if (window_) window_->close();
        return;
    }
    setSendingControls(false);
    showError(code, status.value(qmstatuskeys::reason).toString());
}

void QuickMessageWindowController::showError(int returnCode, const QString &reason) {
    QString title;
    QString text;
    switch (returnCode) {
    case quickmessage::Refused:
        title = tr("Message refused");
        text = tr("Sorry, the recipient has refused messages from you.");
        break;
    case quickmessage::PalsOnly:
        title = tr("Message refused");
        text = tr("Sorry, the recipient only accepts messages from his/her pals.");
        break;
    case quickmessage::DeliveryFailure:
        title = tr("Delivery failure");
        text = tr("The message could not be delivered, %1.").arg(reason);
        break;
    default:
        title = tr("Unknown error");
        text = tr("An unknown error (%1) occurred attempting to send the message.").arg(returnCode);
        break;
    }
    AlertPresenter::openSheet(window_, title, text);
}

void QuickMessageWindowController::cancel() {
    if (window_) window_->close();
}

void QuickMessageWindowController::startedDelayedCapture(StillVideoController *) {
    countingDown_ = true;
    if (sendButton_) sendButton_->setEnabled(false);
}

void QuickMessageWindowController::stoppedDelayedCapture(StillVideoController *) {
    countingDown_ = false;
    if (sendButton_ && !sending_) sendButton_->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

bool QuickMessageWindowController::eventFilter(QObject *watched, QEvent *event) {
    // Only the address is compared: a widget being destroyed still sends events, and is by then no
    // longer of its own type.
    if (event->type() == QEvent::KeyPress && watched == filteredText_) {
        // Enter sends (while Send can); Return, with or without modifiers, breaks the line.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter) {
            if (const QAbstractButton *button = sendButton_.data(); button && button->isEnabled()) send();
            return true;
        }
    } else if (event->type() == QEvent::Close && watched == filteredWindow_) {
        windowWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void QuickMessageWindowController::windowWillClose() {
    if (closing_) return;
    closing_ = true;
    if (imageController_) imageController_->cancel();
    // A message on its way still gets its outbox copy; only the window stops listening.
    if (QuickMessageDelivery *delivery = delivery_.data()) delivery->forgetOutcome();
    NotificationCenter::defaultCenter().removeObserver(this);
    auto &list = openWindows();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end()) return; // dispose owns it
    list.erase(found);
    deleteLater();
}
