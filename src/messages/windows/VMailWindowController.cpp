/*
 * Runs the video-mail composer: each window gathers addresses as tokens, a subject, styled text
 * and an optional camera picture, then sends them as one map. Tokens are completed from the
 * member's stored recent addresses and can be added from an address book that is read
 * asynchronously. A send builds message_ with a fresh uuid and passes it to the replaceable Sender
 * or to the web-service client, then waits for a status notification with that uuid: code 0 closes
 * the window, anything else re-enables the controls and shows an alert. Controllers live in a
 * function-static list from open() until windowWillClose() schedules their deletion or dispose()
 * deletes them. open() must run loadWindow() before showWindow(), and loadWindow() builds the
 * controls before it wires the rows that use them.
 */
#include "messages/windows/VMailWindowController.h"

#include "application/AlertPresenter.h"
#include "foundation/OrvoUtils.h"
#include "foundation/UUID.h"
#include "media/VideoDigitizer.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "messages/windows/ComposePictureRow.h"
#include "messages/windows/ComposeSendRow.h"
#include "messages/windows/ComposeStyleButtons.h"
#include "messages/windows/ComposeTextView.h"
#include "messages/windows/ComposeWindowShell.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "session/LoginSession.h"
#include "ui/PlainLabel.h"
#include "ui/SystemFonts.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// A format passed through userKey(); when no member is logged in the key is empty and the recent
// addresses are neither read nor stored.
const QString kRecentAddressesKey = QStringLiteral("recentVmailAddresses %@");
// Holds a per-member flag that keeps the first-time sheet from opening again once it is set.
const QString kConfirmedKey = QStringLiteral("VMailEmailAddressConfirmed %@");
// Filled with the member's user name in loadWindow(), so the saved frame is kept apart for each
// member.
const QString kFrameAutosaveName = QStringLiteral("VMailWindow %1");
const QString kWindowName = QStringLiteral("VMailWindow");
const QPoint kFirstPosition(140, 140);
// Passed to QImageWriter::setQuality, whose scale runs from 0 to 100.
constexpr int kJPEGQuality = 50;

namespace mailkeys {
// Key in message_ for the tokens joined with ", ".
const QString emailAddress = QStringLiteral("emailAddress");
const QString ccSelf = QStringLiteral("ccSelf");
// Each stored recent-address element is a map with these two fields.
const QString address = QStringLiteral("address");
const QString lastAccessed = QStringLiteral("lastAccessed");
} // namespace mailkeys

// A function-local static, so the list is created on first use. It holds raw pointers: open() adds
// them, and windowWillClose() or dispose() removes them.
std::vector<VMailWindowController *> &openWindows() {
    static std::vector<VMailWindowController *> list;
    return list;
}

// An empty function until setSender() is called; send() uses sendThroughService() while it stays
// empty.
VMailWindowController::Sender &mailSender() {
    static VMailWindowController::Sender current;
    return current;
}

// An empty function until setBookReader() is called; readAddressBook() then falls back to
// AddressBook.
VMailWindowController::BookReader &bookReader() {
    static VMailWindowController::BookReader current;
    return current;
}

// Does nothing when there is no shared service client.
void sendThroughService(const QVariantMap &mail) {
    if (auto *web = ASPScriptsController::sharedInstance()) web->sendVMail(mail);
}

// autoDefault is off, so a button that takes focus does not become the dialog's default button for
// Return.
QPushButton *button(const QString &name, const QString &title, QWidget *parent) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Newest first.
bool sortVmailAddresses(const QVariant &a, const QVariant &b) {
    // Comparing b before a gives descending order. For example, a at 10:00 and b at 09:00 gives
    // true, so a comes first.
    return b.toMap().value(mailkeys::lastAccessed).toDateTime() <
           a.toMap().value(mailkeys::lastAccessed).toDateTime();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The class-level list

VMailWindowController *VMailWindowController::open() {
    // The controller is listed before its window exists. The caller does not own it; the list and
    // the close path do.
    auto *controller = new VMailWindowController;
    openWindows().push_back(controller);
    controller->loadWindow();
    controller->showWindow();
    return controller;
}

void VMailWindowController::dispose() {
    // Swapping empties the shared list before any window closes. windowWillClose() then finds
    // nothing to erase and skips deleteLater, so this loop's delete is the only one, and the loop
    // never walks a vector that is being changed.
    std::vector<VMailWindowController *> list;
    list.swap(openWindows());
    for (VMailWindowController *controller : list) {
        // Set before close() so that windowWillClose() returns at once for this controller.
        controller->closing_ = true;
        if (controller->window_) controller->window_->close();
        delete controller;
    }
}

// The pointers stay valid only until each window closes.
const std::vector<VMailWindowController *> &VMailWindowController::windows() {
    return openWindows();
}

// Passing an empty function restores sending through the service.
void VMailWindowController::setSender(Sender replacement) {
    mailSender() = std::move(replacement);
}

void VMailWindowController::setBookReader(BookReader replacement) {
    bookReader() = std::move(replacement);
}

// ---------------------------------------------------------------------------------------------
// Pure steps

QStringList VMailWindowController::tokensOf(const QString &text) {
    // A run of commas, whitespace or U+2028/U+2029 counts as one separator, and SkipEmptyParts
    // drops the empty ends. For example, " a@x,, b@y\n" gives ["a@x", "b@y"].
    static const QRegularExpression separators(QStringLiteral("[,\\s\\x{2028}\\x{2029}]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// A linear scan that keeps list order. An empty substring matches every address, because
// startsWith("") is true.
QStringList VMailWindowController::completions(const QStringList &recent, const QString &substring) {
    QStringList found;
    for (const QString &address : recent)
        if (address.startsWith(substring, Qt::CaseSensitive)) found << address;
    return found;
}

QString VMailWindowController::subjectFor(const QString &subject, const QString &text) {
    // The text is cut first. Each replacement swaps one unit for one, so the length stays within
    // the limit. For example, an empty subject with the text "Hi\nthere" gives "Hi there".
    QString cut = orvoutils::truncateToLength(subject.isEmpty() ? text : subject, kMaxSubjectLength);
    for (const QChar breaking :
         {QChar(u'\n'), QChar(u'\t'), QChar(u'\r'), QChar(u'\x2028'), QChar(u'\x2029')})
        cut.replace(breaking, QLatin1Char(' '));
    return cut;
}

QVariantList VMailWindowController::updatedRecentAddresses(QVariantList stored, const QStringList &tokens,
                                                           const QDateTime &now) {
    // Elements without an address are dropped first, so they are never sorted and never count
    // toward the limit.
    stored.removeIf([](const QVariant &element) {
        return element.toMap().value(mailkeys::address).toString().isEmpty();
    });
    // A stable sort, so elements with equal times keep their stored order.
    std::stable_sort(stored.begin(), stored.end(), sortVmailAddresses);
    // Each token removes every case-insensitive match and is prepended with the time now, so a
    // later token ends up in front. For example, stored [Bob@x] with tokens ["bob@x", "c@y"] gives
    // [c@y, bob@x], and a token repeated in one send leaves one element.
    for (const QString &token : tokens) {
        stored.removeIf([&token](const QVariant &element) {
            return element.toMap().value(mailkeys::address).toString().compare(token, Qt::CaseInsensitive) ==
                   0;
        });
        stored.prepend(QVariantMap{{mailkeys::address, token}, {mailkeys::lastAccessed, now}});
    }
    // Drops the oldest elements at the back until 25 remain.
    while (stored.size() > kMaxRecentAddresses)
        stored.removeLast();
    return stored;
}

QStringList VMailWindowController::selectedEmailAddresses(QStringList tokens,
                                                          const QList<PeoplePicker::Selection> &people) {
    for (const PeoplePicker::Selection &person : people) {
        if (person.selectedIdentifiers.isEmpty()) continue;
        // The lowest identifier counts as the first one. For example, identifiers {3, 1} with two
        // addresses pick index 1, the second address.
        const int first =
            *std::min_element(person.selectedIdentifiers.begin(), person.selectedIdentifiers.end());
        // An index outside the person's addresses adds nothing. An address already among the
        // tokens is added again.
        if (first >= 0 && first < person.emailAddresses.size()) tokens << person.emailAddresses.at(first);
    }
    return tokens;
}

QByteArray VMailWindowController::jpegOfPicture(const QImage &picture) {
    // An empty result means no picture; send() then leaves jpegImage out.
    if (picture.isNull()) return {};
    QByteArray bytes;
    // The buffer writes straight into bytes, which is returned after a successful write.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJPEGQuality);
    // Conversion to RGB888 drops any alpha channel, which JPEG cannot store. A failed write
    // returns empty bytes instead of a partial file.
    return writer.write(picture.convertToFormat(QImage::Format_RGB888)) ? bytes : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// Making

VMailWindowController::VMailWindowController()
    : style_(QStringLiteral("VMail"), systemfonts::smallSystemFont()) {
    // With no session, the style is loaded for an empty user name.
    const LoginSession *session = LoginSession::sharedInstance();
    style_.load(session ? session->userName() : QString());
}

VMailWindowController::~VMailWindowController() {
    // Removing the observer keeps status notifications from reaching a deleted controller.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The helper rows are released before shell_, which is where the window comes from.
    pictureRow_.reset();
    text_.reset();
    shell_.reset();
}

// The key is empty when no one is logged in or the user name is empty, and every caller skips the
// defaults then.
QString VMailWindowController::userKey(const QString &format) const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session && !session->userName().isEmpty() ? session->userDefaultsKey(format) : QString();
}

void VMailWindowController::loadWindow() {
    // The shell calls back cancel() and windowWillClose().
    shell_ = std::make_unique<ComposeWindowShell>(
        kWindowName, tr("Video Mail"),
        ComposeWindowShell::Actions{[this] { cancel(); }, [this] { windowWillClose(); }});
    // window_ must be set before buildControls(), because buildPeoplePickerSheet() parents its
    // sheet to it.
    window_ = shell_->window();
    shell_->setContent(buildControls());

    const LoginSession *session = LoginSession::sharedInstance();
    const QString name = session ? session->userName() : QString();
    shell_->place(kFirstPosition, kFrameAutosaveName.arg(name));
    windowDidLoad(window_);

    // The countdown callback reaches sendRow_, so this has to wait until buildControls() has made
    // the send row.
    pictureRow_->awake(name, [this](bool countingDown) { sendRow_->setCountingDown(countingDown); });

    // The recent addresses are read once here. Elements whose address field is empty are skipped.
    for (const QVariant &element :
         UserDefaults::standardUserDefaults().arrayForKey(userKey(kRecentAddressesKey))) {
        const QString address = element.toMap().value(mailkeys::address).toString();
        if (!address.isEmpty()) recentVmailsArray_ << address;
    }
    sendRow_->setSending(false);
    styleButtons_->apply();
    // myEmailAddress_ comes from buildFirstTimeSheet(), so it can only be filled after the
    // controls exist.
    if (myEmailAddress_ && session) myEmailAddress_->setText(session->shownEmailAddress());
    // The user-name callback reads the session each time it is called, not once at load.
    text_->listen(
        this,
        [] {
            const LoginSession *current = LoginSession::sharedInstance();
            return current ? current->userName() : QString();
        },
        styleButtons_->emoticonButton());
    // Started only after the Address Book button exists in its disabled state; addressBookRead()
    // enables it.
    readAddressBook();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each composer observes every status. handleVMailStatus() keeps only the one whose uuid
    // matches its own message.
    center.addObserver(
        this, QString::fromLatin1(kVMailStatusNotification), nullptr,
        [this](const Notification &notification) { handleVMailStatus(notification.userInfo); });
}

// Builds the whole form in column order and stores weak pointers to the widgets that later steps
// read. The content has no parent until loadWindow() hands it to the shell.
QWidget *VMailWindowController::buildControls() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    auto *fields = new QFormLayout;
    auto *addressRow = new QHBoxLayout;
    auto *addresses = new QLineEdit(content);
    addresses->setObjectName(QStringLiteral("emailAddressTokenField"));
    addresses->setPlaceholderText(tr("Addresses, separated by blanks"));
    emailAddressTokenField_ = addresses;
    // Enabled once the address book has answered.
    auto *book = button(QStringLiteral("emailAddressButton"), tr("Address Book..."), content);
    book->setEnabled(false);
    emailAddressButton_ = book;
    addressRow->addWidget(addresses, 1);
    addressRow->addWidget(book);
    fields->addRow(new PlainLabel(tr("To:"), content), addressRow);
    auto *bookStatus = new PlainLabel(content);
    bookStatus->setObjectName(QStringLiteral("addressBookStatus"));
    bookStatus->setWordWrap(true);
    bookStatus->hide();
    addressBookStatus_ = bookStatus;
    // The empty label keeps the error status under the address field.
    fields->addRow(QString(), bookStatus);
    auto *subjectTitle = new PlainLabel(tr("Subject:"), content);
    subjectTitle->setObjectName(QStringLiteral("subjectTitleTextField"));
    QFont bold = systemfonts::boldSystemFont(systemfonts::smallSystemFontSize());
    subjectTitle->setFont(bold);
    subjectTitleTextField_ = subjectTitle;
    auto *subject = new QLineEdit(content);
    subject->setObjectName(QStringLiteral("subjectTextField"));
    subjectTextField_ = subject;
    fields->addRow(subjectTitle, subject);
    column->addLayout(fields);

    pictureRow_ = std::make_unique<ComposePictureRow>(content, VideoDigitizer::sharedDigitizer());
    imageView_ = pictureRow_->imageView();
    column->addLayout(pictureRow_->layout());

    styleButtons_ = std::make_unique<ComposeStyleButtons>(content, style_);
    column->addLayout(styleButtons_->layout());

    // Sending from the text view goes through the same check as the button and does nothing while
    // the send row refuses.
    text_ = std::make_unique<ComposeTextView>(content, [this] {
        if (sendRow_ && sendRow_->canSend()) send();
    });
    QTextEdit *text = text_->textView();
    text->setTabChangesFocus(true);
    textView_ = text;
    styleButtons_->setTextView(text);
    column->addWidget(text);

    auto *copy = new QCheckBox(tr("Send a copy to me"), content);
    copy->setObjectName(QStringLiteral("ccSelfCheckbox"));
    ccSelfCheckbox_ = copy;
    column->addWidget(copy);

    sendRow_ = std::make_unique<ComposeSendRow>(content);
    progressTextField_ = sendRow_->progressTextField();
    cancelButton_ = sendRow_->cancelButton();
    sendButton_ = sendRow_->sendButton();
    column->addLayout(sendRow_->layout());

    firstTimeSheet_ = buildFirstTimeSheet();
    firstTimeSheet_->setParent(content->window(), Qt::Sheet | Qt::Dialog);
    peoplePickerSheet_ = buildPeoplePickerSheet();

    // Completion of the token being typed from the recent addresses.
    completionModel_ = new QStringListModel(this);
    // Case-sensitive, to match completions(), so the popup filters the same way the list was
    // built.
    auto *completer = new QCompleter(completionModel_, this);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setWidget(addresses);
    completer_ = completer;
    // textEdited fires only for the user's edits, not for setText(), so completeToken() does not
    // start a new round of completions.
    connect(addresses, &QLineEdit::textEdited, this, [this] { updateCompletions(); });
    // qOverload picks the QString overload of activated.
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &address) { completeToken(address); });

    // Tab in the text goes back to the addresses.
    QWidget::setTabOrder(text, addresses);

    connect(book, &QPushButton::clicked, this, [this] { showEmailAddressesSheet(); });
    connect(cancelButton_.data(), &QAbstractButton::clicked, this, [this] { cancel(); });
    connect(sendButton_.data(), &QAbstractButton::clicked, this, [this] { send(); });
    return content;
}

QDialog *VMailWindowController::buildFirstTimeSheet() {
    // Made without a parent; buildControls() reparents it as a sheet.
    auto *sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("firstTimeSheet"));
    sheet->setWindowTitle(tr("Your E-mail Address"));
    auto *column = new QVBoxLayout(sheet);
    auto *explanation = new PlainLabel(
        tr("Video mail is sent from your account's e-mail address. Recipients will see it as the sender, and "
           "their replies go to it. Please confirm that it is right; you can change it on the service's "
           "account page."),
        sheet);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto *address = new QLineEdit(sheet);
    address->setObjectName(QStringLiteral("myEmailAddress"));
    // The address is shown only; the text says it is changed on the service's account page.
    address->setReadOnly(true);
    myEmailAddress_ = address;
    column->addWidget(address);
    auto *confirm = button(QStringLiteral("confirmButton"), tr("Confirm"), sheet);
    confirm->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(confirm);
    column->addLayout(row);
    connect(confirm, &QPushButton::clicked, this, [this] { confirmEmailAddress(); });
    return sheet;
}

QDialog *VMailWindowController::buildPeoplePickerSheet() {
    auto *sheet = new QDialog;
    sheet->setObjectName(QStringLiteral("peoplePickerSheet"));
    sheet->setWindowTitle(tr("Address Book"));
    auto *column = new QVBoxLayout(sheet);
    column->addWidget(
        new PlainLabel(tr("Choose the people to send to, and which of their addresses:"), sheet));
    auto *picker = new PeoplePicker(sheet);
    picker->setObjectName(QStringLiteral("peoplePicker"));
    picker->setMinimumSize(420, 260);
    peoplePicker_ = picker;
    column->addWidget(picker, 1);
    auto *note = new PlainLabel(sheet);
    note->setObjectName(QStringLiteral("peoplePickerNote"));
    note->setWordWrap(true);
    note->hide();
    peoplePickerNote_ = note;
    column->addWidget(note);
    auto *cancelB = button(QStringLiteral("cancelEmailAddressesButton"), tr("Cancel"), sheet);
    auto *selectB = button(QStringLiteral("selectEmailAddressesButton"), tr("Select"), sheet);
    selectB->setDefault(true);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancelB);
    row->addWidget(selectB);
    column->addLayout(row);
    connect(cancelB, &QPushButton::clicked, this, [this] { cancelEmailAddresses(); });
    connect(selectB, &QPushButton::clicked, this, [this] { selectEmailAddresses(); });
    // A double-click does what Select does.
    connect(picker, &QTreeWidget::itemDoubleClicked, this, [this] { selectEmailAddresses(); });
    // Escape closes the sheet as Cancel does.
    connect(sheet, &QDialog::rejected, this, [this] { cancelEmailAddresses(); });
    // The sheet is a child of window_ with sheet flags, so it opens over the composer.
    sheet->setParent(window_, Qt::Sheet | Qt::Dialog);
    return sheet;
}

void VMailWindowController::readAddressBook() {
    // The reader receives this controller as context along with the callback.
    const auto done = [this](const AddressBook::Contents &contents) { addressBookRead(contents); };
    if (const BookReader &replacement = bookReader())
        replacement(this, done);
    else
        AddressBook().readPeople(this, done);
}

// On failure, the error is shown and the book button stays disabled. On success, the status is
// hidden, the button enabled, the picker filled, and the note shown only when the list is empty or
// cut.
void VMailWindowController::addressBookRead(const AddressBook::Contents &contents) {
    if (QLabel *status = addressBookStatus_) {
        status->setText(contents.available ? QString()
                                           : tr("The address book cannot be used: %1").arg(contents.error));
        status->setVisible(!contents.available);
    }
    if (emailAddressButton_) emailAddressButton_->setEnabled(contents.available);
    if (!contents.available) return;
    if (peoplePicker_) peoplePicker_->setPeople(contents.people);
    if (QLabel *note = peoplePickerNote_) {
        if (contents.people.isEmpty())
            note->setText(tr("No one in your address book has an e-mail address."));
        else if (contents.truncated)
            note->setText(tr("Only the first %n people of your address book are shown.", nullptr,
                             int(contents.people.size())));
        note->setVisible(contents.people.isEmpty() || contents.truncated);
    }
}

void VMailWindowController::showEmailAddressesSheet() {
    QDialog *sheet = peoplePickerSheet_;
    const QAbstractButton *book = emailAddressButton_.data();
    // Opens only once the book has answered, which is when the button is enabled.
    if (!sheet || !book || !book->isEnabled()) return;
    // Clears the last choice so it is not added again.
    if (peoplePicker_) peoplePicker_->clearSelection();
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once; the result comes back through the sheet's buttons.
    sheet->open();
    if (peoplePicker_) peoplePicker_->setFocus(Qt::OtherFocusReason);
}

void VMailWindowController::cancelEmailAddresses() {
    if (QDialog *sheet = peoplePickerSheet_; sheet && sheet->isVisible()) sheet->hide();
}

void VMailWindowController::selectEmailAddresses() {
    QDialog *sheet = peoplePickerSheet_;
    // Acts only while the sheet is visible, so a second Select or double-click after it hides adds
    // nothing.
    if (!sheet || !sheet->isVisible()) return;
    sheet->hide();
    QLineEdit *field = emailAddressTokenField_;
    if (!field || !peoplePicker_) return;
    const QStringList tokens =
        selectedEmailAddresses(tokensOf(field->text()), peoplePicker_->selectedPeople());
    // The trailing blank ends the last token, so typing starts a new one. For example, "a@x" plus
    // the chosen b@y gives "a@x b@y ".
    field->setText(tokens.isEmpty() ? QString() : tokens.join(QLatin1Char(' ')) + QLatin1Char(' '));
    if (subjectTextField_) subjectTextField_->setFocus(Qt::OtherFocusReason);
}

void VMailWindowController::showWindow() {
    QWidget *window = window_;
    if (!window) return;
    windowactivation::bringForward(window);
    if (emailAddressTokenField_) emailAddressTokenField_->setFocus(Qt::OtherFocusReason);
    const QString key = userKey(kConfirmedKey);
    QDialog *sheet = firstTimeSheet_;
    // The sheet opens only for a logged-in member whose confirmed flag is not yet set.
    if (!key.isEmpty() && !UserDefaults::standardUserDefaults().boolForKey(key) && sheet) {
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    }
}

void VMailWindowController::confirmEmailAddress() {
    if (QDialog *sheet = firstTimeSheet_) sheet->accept();
    const QString key = userKey(kConfirmedKey);
    // With no member there is no key, so the sheet will be asked for again next time.
    if (!key.isEmpty()) UserDefaults::standardUserDefaults().setBool(true, key);
    if (auto *web = ASPScriptsController::sharedInstance()) web->updateUserSettings();
}

// ---------------------------------------------------------------------------------------------
// Addresses

QStringList VMailWindowController::completionsForSubstring(const QString &substring) const {
    return completions(recentVmailsArray_, substring);
}

void VMailWindowController::updateCompletions() {
    QLineEdit *field = emailAddressTokenField_;
    if (!field || !completer_ || !completionModel_) return;
    const QString text = field->text();
    // The token being typed: from the last separator to the end.
    const QStringList tokens = tokensOf(text);
    // The last character ends a token when it is a separator. For example, "a@x b" offers
    // completions for "b", and "a@x " offers none.
    const bool endsToken = text.isEmpty() || tokensOf(text.right(1)).isEmpty();
    const QString typed = endsToken || tokens.isEmpty() ? QString() : tokens.last();
    const QStringList offered = typed.isEmpty() ? QStringList() : completionsForSubstring(typed);
    completionModel_->setStringList(offered);
    // With nothing to offer, the popup is hidden instead of left showing old rows.
    if (offered.isEmpty()) {
        if (completer_->popup()) completer_->popup()->hide();
        return;
    }
    // The prefix makes the completer's own filter agree with the list built above.
    completer_->setCompletionPrefix(typed);
    completer_->complete();
    // The first row is preselected so Return takes it.
    if (completer_->popup()) completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
}

void VMailWindowController::completeToken(const QString &address) {
    QLineEdit *field = emailAddressTokenField_;
    if (!field) return;
    QStringList tokens = tokensOf(field->text());
    // The chosen address replaces the last token, and the field is rebuilt with blanks, so commas
    // are lost. For example, "a@x, bo" with "bob@y" gives "a@x bob@y ".
    if (tokens.isEmpty())
        tokens << address;
    else
        tokens.last() = address;
    field->setText(tokens.join(QLatin1Char(' ')) + QLatin1Char(' '));
}

void VMailWindowController::rememberAddresses(const QStringList &tokens) {
    const QString key = userKey(kRecentAddressesKey);
    if (key.isEmpty()) return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QVariantList updated =
        updatedRecentAddresses(defaults.arrayForKey(key), tokens, QDateTime::currentDateTimeUtc());
    defaults.setObject(updated, key);
}

// ---------------------------------------------------------------------------------------------
// Font and colours

void VMailWindowController::setFont(const QFont &font) {
    // styleButtons_ exists only after loadWindow(), so the three style setters need the window to
    // be loaded.
    styleButtons_->setFont(font);
}

void VMailWindowController::setTextColor(const QColor &color) {
    styleButtons_->setTextColor(color);
}

void VMailWindowController::setBackgroundColor(const QColor &color) {
    styleButtons_->setBackgroundColor(color);
}

// ---------------------------------------------------------------------------------------------
// Sending

void VMailWindowController::send() {
    // Refuses while a send is outstanding or once closing has begun.
    if (sendRow_->isSending() || closing_) return;
    const QStringList tokens =
        tokensOf(emailAddressTokenField_ ? emailAddressTokenField_->text() : QString());
    // With no tokens, an alert is shown and nothing is recorded or sent.
    if (tokens.isEmpty()) {
        AlertPresenter::openSheet(
            window_, tr("Invalid email address"),
            tr("You haven't entered an email address to send to.  Your message won't get "
               "far without it."));
        return;
    }
    const QString text = textView_ ? textView_->toPlainText() : QString();
    // Replaced on every attempt with a fresh uuid, so a late status from an earlier attempt no
    // longer matches.
    message_ = {
        {mailkeys::emailAddress, tokens.join(QStringLiteral(", "))},
        {qmkeys::isAwayMessage, false},
        {qmkeys::subject, subjectFor(subjectTextField_ ? subjectTextField_->text() : QString(), text)},
        {qmkeys::body, orvoutils::truncateToLength(text, kMaxBodyLength)},
        {qmkeys::font, style_.font()},
        {qmkeys::textColor, style_.textColor()},
        {qmkeys::backgroundColor, style_.backgroundColor()},
        {mailkeys::ccSelf, ccSelfCheckbox_ && ccSelfCheckbox_->isChecked()},
        {qmkeys::uuid, uuid::uniqueString()},
    };
    // A picture is attached only when the view has a camera and the JPEG came out non-empty.
    if (StillVideoView *view = imageView_.data(); view && view->camera()) {
        const QByteArray jpeg = jpegOfPicture(view->image());
        if (!jpeg.isEmpty()) message_.insert(qmkeys::jpegImage, jpeg);
    }
    if (progressTextField_) progressTextField_->setText(tr("Sending message..."));
    // Controls stay disabled until a status with this uuid comes back.
    setSendingControls(true);
    const Sender &replacement = mailSender();
    if (replacement)
        replacement(message_);
    else
        sendThroughService(message_);
    // Whatever comes of the send.
    rememberAddresses(tokens);
}

void VMailWindowController::setSendingControls(bool sending) {
    sendRow_->setSending(sending);
    if (sending)
        pictureRow_->disableControls();
    else
        pictureRow_->enableControls();
}

void VMailWindowController::handleVMailStatus(const QVariantMap &status) {
    const QString uuid = status.value(qmstatuskeys::uuid).toString();
    const QString mine = message_.value(qmkeys::uuid).toString();
    // Ignores statuses without a uuid, statuses for other composers or earlier attempts, and any
    // status arriving after closing has begun.
    if (uuid.isEmpty() || mine.isEmpty() || uuid != mine || closing_) return;
    const int code = quickmessage::intValue(status, qmstatuskeys::returnCode);
    // Code 0 means success, and the window is closed.
    if (code == 0) {
        if (window_) window_->close();
        return;
    }
    // Any other code re-enables the controls so the message can be corrected and sent again.
    setSendingControls(false);
    if (code == kBadAddressCode)
        AlertPresenter::openSheet(
            window_, tr("Improperly formatted address"),
            tr("Sorry, the email address was formatted improperly.  The message has not been sent."));
    else
        AlertPresenter::openSheet(
            window_, tr("Unknown Error"),
            tr("An unknown error (%1) occurred attempting to send the message.").arg(code));
}

void VMailWindowController::cancel() {
    if (window_) window_->close();
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

void VMailWindowController::windowWillClose() {
    // Guards against a second call, for example after dispose() has set closing_.
    if (closing_) return;
    closing_ = true;
    // Stops whatever the picture row has under way.
    if (pictureRow_) pictureRow_->cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
    auto &list = openWindows();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found == list.end()) return; // dispose owns it
    list.erase(found);
    // deleteLater, not delete, because this runs inside the window's own close callback.
    deleteLater();
}
