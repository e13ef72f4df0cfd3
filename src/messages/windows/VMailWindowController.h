#pragma once

#include "media/windows/StillVideoView.h"
#include "messages/windows/ComposeTextStyle.h"
#include "messages/windows/PeoplePicker.h"
#include "platform/AddressBook.h"
#include "ui/StaggerWindowController.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class ComposePictureRow;
class ComposeSendRow;
class ComposeStyleButtons;
class ComposeTextView;
class ComposeWindowShell;
class QCompleter;
class QStringListModel;

// The video-mail composer: a camera picture with styled text that the service e-mails to the addresses
// typed as tokens (completed from the member's recent addresses). Every composer is a window of its own,
// kept in a class-level list until it closes or the session ends. The first time a member opens one, a
// sheet shows the member's own address to confirm. Main thread only.
class VMailWindowController : public StaggerWindowController {
    Q_OBJECT
public:
    // Where a built video mail goes; the web-service client unless a test replaces it.
    using Sender = std::function<void(const QVariantMap &mail)>;
    // Where a composer reads the address book from; the member's own book unless a test replaces it.
    using BookReader = std::function<void(QObject *context, AddressBook::Handler done)>;
    static constexpr int kMaxRecentAddresses = 25;
    static constexpr int kMaxSubjectLength = 75;
    static constexpr int kMaxBodyLength = 32767;
    static constexpr int kBadAddressCode = 105;

    // Makes the controller (kept in the class-level list) and shows its window.
    static VMailWindowController *open();
    // Closes every composer.
    static void dispose();
    static const std::vector<VMailWindowController *> &windows();
    static void setSender(Sender sender);
    static void setBookReader(BookReader reader);

    ~VMailWindowController() override;

    QWidget *window() const { return window_; }
    QLineEdit *emailAddressTokenField() const { return emailAddressTokenField_; }
    QLineEdit *subjectTextField() const { return subjectTextField_; }
    QTextEdit *textView() const { return textView_; }
    QCheckBox *ccSelfCheckbox() const { return ccSelfCheckbox_; }
    QAbstractButton *sendButton() const { return sendButton_; }
    QAbstractButton *emailAddressButton() const { return emailAddressButton_; }
    QLabel *addressBookStatus() const { return addressBookStatus_; }
    QDialog *peoplePickerSheet() const { return peoplePickerSheet_; }
    PeoplePicker *peoplePicker() const { return peoplePicker_; }
    QLabel *progressTextField() const { return progressTextField_; }
    QDialog *firstTimeSheet() const { return firstTimeSheet_; }
    StillVideoView *imageView() const { return imageView_; }
    const QStringList &recentAddresses() const { return recentVmailsArray_; }
    // The record of the last send attempt; empty before the first.
    const QVariantMap &message() const { return message_; }

    // Actions.
    void send();
    void cancel();
    void confirmEmailAddress();
    // The address-book sheet: opening it, and closing it with or without the chosen addresses.
    void showEmailAddressesSheet();
    void selectEmailAddresses();
    void cancelEmailAddresses();
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setBackgroundColor(const QColor &color);
    // The status of a send from the web-service client: {uuid, returnCode}.
    void handleVMailStatus(const QVariantMap &status);
    // The completions offered for the token being typed.
    QStringList completionsForSubstring(const QString &substring) const;

    // The tokens of the address field: split at commas and at every blank or line break.
    static QStringList tokensOf(const QString &text);
    // The recent addresses that begin with the substring, letter case counting, in list order.
    static QStringList completions(const QStringList &recent, const QString &substring);
    // The subject sent: the subject, or the text when it is empty; cut to 75 UTF-16 units without
    // splitting a pair, then every line or paragraph break and tab made a blank.
    static QString subjectFor(const QString &subject, const QString &text);
    // The stored recent addresses after sending to these tokens: newest first, one element per address
    // (letter case ignored, the new spelling kept), at most 25.
    static QVariantList updatedRecentAddresses(QVariantList stored, const QStringList &tokens,
                                               const QDateTime &now);
    // The tokens after choosing from the address book: the current ones, then for each chosen person
    // the address of their first chosen identifier (a person with none, or with one that is not among
    // their addresses, adds nothing).
    static QStringList selectedEmailAddresses(QStringList tokens,
                                              const QList<PeoplePicker::Selection> &people);
    // The picture as shown, as JPEG: not colour-swapped or flipped, unlike a quick message's.
    static QByteArray jpegOfPicture(const QImage &picture);

private:
    VMailWindowController();
    void loadWindow();
    QWidget *buildControls();
    QDialog *buildFirstTimeSheet();
    QDialog *buildPeoplePickerSheet();
    void readAddressBook();
    void addressBookRead(const AddressBook::Contents &contents);
    void showWindow();
    void updateCompletions();
    void completeToken(const QString &address);
    void rememberAddresses(const QStringList &tokens);
    void setSendingControls(bool sending);
    void windowWillClose();
    QString userKey(const QString &format) const;

    ComposeTextStyle style_;
    QVariantMap message_;
    QStringList recentVmailsArray_;
    bool closing_ = false;

    QPointer<QWidget> window_;
    QPointer<StillVideoView> imageView_;
    QPointer<QLineEdit> emailAddressTokenField_;
    QPointer<QLabel> subjectTitleTextField_;
    QPointer<QLineEdit> subjectTextField_;
    QPointer<QAbstractButton> emailAddressButton_;
    QPointer<QTextEdit> textView_;
    QPointer<QCheckBox> ccSelfCheckbox_;
    QPointer<QLabel> progressTextField_;
    QPointer<QAbstractButton> sendButton_;
    QPointer<QAbstractButton> cancelButton_;
    QPointer<QDialog> firstTimeSheet_;
    QPointer<QLineEdit> myEmailAddress_;
    QPointer<QLabel> addressBookStatus_;
    QPointer<QDialog> peoplePickerSheet_;
    QPointer<PeoplePicker> peoplePicker_;
    QPointer<QLabel> peoplePickerNote_;
    QPointer<QCompleter> completer_;
    QPointer<QStringListModel> completionModel_;
    std::unique_ptr<ComposeWindowShell> shell_;
    std::unique_ptr<ComposePictureRow> pictureRow_;
    std::unique_ptr<ComposeStyleButtons> styleButtons_;
    std::unique_ptr<ComposeTextView> text_;
    std::unique_ptr<ComposeSendRow> sendRow_;
};
