/*
 * Builds and runs the quick-message compose windows. open() makes a controller, adds it to a
 * function-static list and loads its window, whose picture row, style buttons, text view and send
 * row buildControls stacks into the shell. send() checks the Refuse List, then actualSend builds
 * the record, starts a QuickMessageDelivery whose outcome reaches back only while the controller
 * lives, and hands the record to the replaceable Sender or the web-service client. An accepted
 * outcome closes the window; any other brings back Send and Cancel and shows an alert.
 * windowWillClose tears down and deletes the controller, unless dispose has already taken the list
 * and deletes it itself.
 */
#include "messages/windows/QuickMessageWindowController.h"

#include "application/AlertPresenter.h"
#include "application/ConfirmationSheet.h"
#include "application/CoreORVO.h"
#include "foundation/UUID.h"
#include "media/VideoDigitizer.h"
#include "media/windows/AudioRecordController.h"
#include "media/windows/StillVideoView.h"
#include "messages/QuickMessage.h"
#include "messages/windows/ComposeButton.h"
#include "messages/windows/ComposePictureRow.h"
#include "messages/windows/ComposeSendRow.h"
#include "messages/windows/ComposeStyleButtons.h"
#include "messages/windows/ComposeTextView.h"
#include "messages/windows/ComposeWindowShell.h"
#include "messages/windows/MessageIcons.h"
#include "messages/windows/QuickMessageDelivery.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "ui/SystemFonts.h"
#include "ui_AudioRecordPanel.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// User-defaults key; when it is true, each send attempt writes a line to the log.
const QString kShowDebugQMStatus = QStringLiteral("showDebugQMStatus");
const QString kWindowName = QStringLiteral("QuickMessageWindow");
const QPoint kFirstPosition(120, 120);
// Filled with the member's user name, so each member's windows keep their own saved frame.
const QString kFrameAutosaveName = QStringLiteral("QuickMessageWindow %1");

// Every controller opened and not yet closed, in opening order; windowWillClose erases from it and
// dispose empties it by swapping.
std::vector<QuickMessageWindowController *> &openWindows() {
    static std::vector<QuickMessageWindowController *> list;
    return list;
}

// Empty until setSender gives it a function; while empty, actualSend goes through
// sendThroughService.
QuickMessageWindowController::Sender &messageSender() {
    static QuickMessageWindowController::Sender current;
    return current;
}

void sendThroughService(const QVariantMap &message) {
    // With no shared scripts controller nothing is sent from here.
    if (auto *web = ASPScriptsController::sharedInstance()) web->sendQM(message);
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
    // Listed before the window loads, so windows() includes it and windowWillClose finds it when
    // it closes.
    openWindows().push_back(controller);
    controller->loadWindow();
    windowactivation::bringForward(controller->window_);
    return controller;
}

void QuickMessageWindowController::dispose() {
    std::vector<QuickMessageWindowController *> list;
    // Emptying the shared list first means windowWillClose, reached through close(), finds nothing
    // to erase and leaves deletion to this loop.
    list.swap(openWindows());
    for (QuickMessageWindowController *controller : list) {
        // Set before close() so windowWillClose returns at once; the destructor still tells the
        // delivery to forget its outcome.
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
    // Loads the member's saved font and colours; with no session the user name is empty.
    style_.load(userName());
}

QuickMessageWindowController::~QuickMessageWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // The delivery keeps going but no longer reports to this controller.
    if (QuickMessageDelivery *delivery = delivery_.data()) delivery->forgetOutcome();
    // These resets run before the remaining members are destroyed, so the picture row and text
    // view go before the shell that holds the window.
    pictureRow_.reset();
    text_.reset();
    shell_.reset();
}

QString QuickMessageWindowController::userName() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userName() : QString();
}

void QuickMessageWindowController::loadWindow() {
    // The shell's two actions are cancel and windowWillClose; the second is where closing tears
    // the controller down.
    shell_ = std::make_unique<ComposeWindowShell>(
        kWindowName, tr("Quick Message - %1").arg(recipient_.displayName),
        ComposeWindowShell::Actions{[this] { cancel(); }, [this] { windowWillClose(); }});
    window_ = shell_->window();
    shell_->setContent(buildControls());
    // Every compose window of the member opens where the last one was left, stepping down and right
    // from any still there.
    shell_->place(kFirstPosition, kFrameAutosaveName.arg(userName()));
    windowDidLoad(window_);

    // The picture row's countdown state is passed on to the send row.
    pictureRow_->awake(userName(), [this](bool countingDown) { sendRow_->setCountingDown(countingDown); });
    // A staff member's message carries the staff picture, camera or not, until a snapshot replaces it.
    if (SessionFacade::userAccessLevel() > 0 && imageView_)
        imageView_->setImage(messageicons::staffPicture());
    // The send row starts idle and the loaded style is applied to the empty text view.
    sendRow_->setSending(false);
    styleButtons_->apply();

    // Only a reply with a selection is quoted: the selection "hi" becomes ">>>>\nhi\n<<<<\n\n",
    // and the style is applied again so the quoted text carries it.
    if (inReplyTo_ && !replySelection_.isEmpty() && textView_) {
        textView_->setPlainText(QStringLiteral(">>>>\n%1\n<<<<\n\n").arg(replySelection_));
        styleButtons_->apply();
        textView_->moveCursor(QTextCursor::End);
        textView_->ensureCursorVisible();
    }
    if (textView_) textView_->setFocus(Qt::OtherFocusReason);
    text_->listen(
        this, [this] { return userName(); }, styleButtons_->emoticonButton());
}

// Rows stack top to bottom: picture, style buttons with the Audio button added at their end, text,
// send row. The widgets are kept as QPointers, so they read as null once Qt deletes them.
QWidget *QuickMessageWindowController::buildControls() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    pictureRow_ = std::make_unique<ComposePictureRow>(content, VideoDigitizer::sharedDigitizer());
    imageView_ = pictureRow_->imageView();
    column->addLayout(pictureRow_->layout());

    styleButtons_ = std::make_unique<ComposeStyleButtons>(content, style_);
    audioButton_ = composebutton::make(QStringLiteral("audioButton"), tr("Audio..."), content);
    styleButtons_->layout()->addWidget(audioButton_);
    column->addLayout(styleButtons_->layout());

    text_ = std::make_unique<ComposeTextView>(content, [this] {
        // The text view's own send request goes through only when the send row allows sending.
        if (sendRow_ && sendRow_->canSend()) send();
    });
    textView_ = text_->textView();
    styleButtons_->setTextView(textView_);
    column->addWidget(textView_);

    sendRow_ = std::make_unique<ComposeSendRow>(content);
    progressTextField_ = sendRow_->progressTextField();
    cancelButton_ = sendRow_->cancelButton();
    sendButton_ = sendRow_->sendButton();
    column->addLayout(sendRow_->layout());

    // The controller is the context object, so these connections end when it is destroyed.
    connect(audioButton_.data(), &QAbstractButton::clicked, this, [this] { showAudioSheetWindow(); });
    connect(cancelButton_.data(), &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sendButton_.data(), &QAbstractButton::clicked, this, [this] { send(); });
    return content;
}

// ---------------------------------------------------------------------------------------------
// Font and colours

void QuickMessageWindowController::setFont(const QFont &font) {
    // These three setters only forward to the style buttons, which keep style_ and the text view
    // in step.
    styleButtons_->setFont(font);
}

void QuickMessageWindowController::setTextColor(const QColor &color) {
    styleButtons_->setTextColor(color);
}

void QuickMessageWindowController::setBackgroundColor(const QColor &color) {
    styleButtons_->setBackgroundColor(color);
}

// ---------------------------------------------------------------------------------------------
// Sending

void QuickMessageWindowController::send() {
    const LoginSession *session = LoginSession::sharedInstance();
    // No session, or a recipient not on the Refuse List, sends at once; only a refused recipient
    // gets the confirmation sheet.
    if (!session || !session->isUserRefused(recipient_.userID)) {
        actualSend();
        return;
    }
    // The sheet answers later; if the controller is gone by then, the answer does nothing.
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

// The subject and body are both cut from the plain text, and each call draws a fresh uuid, so
// every send attempt carries its own.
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
    // A missing picture is replaced by the no-picture icon; if JPEG encoding yields nothing, the
    // key is left out.
    const QByteArray jpeg = quickmessage::jpegImage(picture.isNull() ? messageicons::noPicture() : picture);
    if (!jpeg.isEmpty()) message.insert(qmkeys::jpegImage, jpeg);
    return message;
}

void QuickMessageWindowController::actualSend() {
    // A send already under way, or a closing window, ignores a second Send.
    if (sendRow_->isSending() || closing_) return;
    // Kept so message() reports the last attempt.
    message_ = buildMessage();
    if (UserDefaults::standardUserDefaults().boolForKey(kShowDebugQMStatus))
        Log::line(QStringLiteral("[QM] sending thru server for %1.").arg(recipient_.ipAddress));
    if (progressTextField_) progressTextField_->setText(QStringLiteral("Sending message to recipient..."));
    // A reply passes the replied-to record's uuid; an absent key gives an empty string, not
    // nullopt.
    const std::optional<QString> replied =
        inReplyTo_ ? std::optional<QString>(inReplyTo_->value(qmkeys::uuid).toString()) : std::nullopt;
    const QPointer<QuickMessageWindowController> self(this);
    delivery_ = QuickMessageDelivery::start(message_, replied, [self](const QVariantMap &status) {
        if (self) self->handleOutcome(status);
    });
    setSendingControls(true);
    // The Sender set by setSender, which takes the place of the web-service client.
    const Sender &replacement = messageSender();
    if (replacement)
        replacement(message_);
    else
        sendThroughService(message_);
}

void QuickMessageWindowController::setSendingControls(bool sending) {
    sendRow_->setSending(sending);
    // While sending, only the send row's state and Cancel change here; the style and snapshot
    // controls are switched off below.
    if (cancelButton_) cancelButton_->setEnabled(!sending);
    // After a failure only Send and Cancel come back; the style and snapshot controls stay off.
    if (!sending) return;
    styleButtons_->setStyleControlsEnabled(false);
    pictureRow_->disableControls();
}

void QuickMessageWindowController::handleOutcome(const QVariantMap &status) {
    const int code = quickmessage::intValue(status, qmstatuskeys::returnCode);
    // Acceptance stops listening and closes the window; windowWillClose then does the rest of the
    // teardown.
    if (code == quickmessage::Accepted) {
        NotificationCenter::defaultCenter().removeObserver(this);
        if (window_) window_->close();
        return;
    }
    // Any other code is treated as a failure.
    setSendingControls(false);
    showError(code, status.value(qmstatuskeys::reason).toString());
}

void QuickMessageWindowController::showError(int returnCode, const QString &reason) {
    QString title;
    QString text;
    // Refused and PalsOnly share a title; DeliveryFailure puts the service's reason in the text,
    // e.g. "…could not be delivered, timed out."; any other code appears as a number, e.g. "An
    // unknown error (7)…".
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
    // Teardown is left to windowWillClose, the shell's close action.
    if (window_) window_->close();
}

// ---------------------------------------------------------------------------------------------
// The audio sheet

void QuickMessageWindowController::buildAudioSheet() {
    // Made once and kept; it is parented to the window and window-modal, so it blocks only this
    // compose window.
    auto *sheet = new QDialog(window_);
    sheet->setObjectName(QStringLiteral("audioSheetWindow"));
    sheet->setWindowTitle(tr("Audio Clip"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(sheet);
    // The panel's form outlives the dialog's layout because the audio controller is bound to its
    // widgets.
    audioForm_ = std::make_unique<Ui::AudioRecordPanel>();
    column->addWidget(AudioRecordController::loadPanel(sheet, *audioForm_));
    // The clip goes with no message, so nothing here offers to send it; the microphone is the one the
    // Audio preferences choose.
    audioForm_->sendAudioCheckbox->hide();
    audioForm_->inputLabel->hide();
    audioForm_->inputPopUpButton->hide();
    audioController_ = std::make_unique<AudioRecordController>();
    audioController_->awakeFromNib(*audioForm_);

    auto *buttons = new QHBoxLayout;
    QPushButton *help = composebutton::make(QStringLiteral("audioHelpButton"), tr("Help"), sheet);
    QPushButton *done = composebutton::make(QStringLiteral("doneButton"), tr("Done"), sheet);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(help, &QAbstractButton::clicked, this, [this] { audioHelp(); });
    connect(done, &QAbstractButton::clicked, this, [this] { dismissAudioSheetWindow(); });
    // However the sheet goes (Done, Escape), what it records or plays stops.
    connect(sheet, &QDialog::finished, this, [this] {
        if (audioController_) audioController_->stop();
    });
    audioSheetWindow_ = sheet;
}

void QuickMessageWindowController::showAudioSheetWindow() {
    // No sheet once closing has begun or when there is no window.
    if (!window_ || closing_) return;
    if (!audioSheetWindow_) buildAudioSheet();
    // open() shows it window-modal and returns at once.
    if (QDialog *sheet = audioSheetWindow_.data()) sheet->open();
}

void QuickMessageWindowController::dismissAudioSheetWindow() {
    // accept() emits finished, which stops the audio controller.
    if (QDialog *sheet = audioSheetWindow_.data()) sheet->accept();
}

void QuickMessageWindowController::audioHelp() {
    CoreORVO::showWebPage(QStringLiteral("AudioSettingsHelp"));
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

void QuickMessageWindowController::windowWillClose() {
    // closing_ makes the teardown run once, whether close came from Cancel, acceptance or dispose.
    if (closing_) return;
    closing_ = true;
    if (audioController_) audioController_->stop();
    // Stops whatever the picture row is still doing, such as a running countdown.
    if (pictureRow_) pictureRow_->cancel();
    // A message on its way still gets its outbox copy; only the window stops listening.
    if (QuickMessageDelivery *delivery = delivery_.data()) delivery->forgetOutcome();
    NotificationCenter::defaultCenter().removeObserver(this);
    auto &list = openWindows();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end()) return; // dispose owns it
    list.erase(found);
    // deleteLater, because this runs inside the close action of a shell the controller itself
    // owns.
    deleteLater();
}
