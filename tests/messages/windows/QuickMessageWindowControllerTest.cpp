/*
 * Tests of the quick-message compose window, driven through its widgets and through posted status
 * notifications. The ComposeWindow fixture turns on outbox saving for the "tester" account and
 * installs a sender that records each outgoing map in `sent`. In TearDown it disposes every window
 * and pending delivery and closes any message box left open. A typical test opens a window to
 * kBrian, clicks Send, then calls answer with the message's uuid and a status code to play the
 * server's reply. The outbox and inbox it then checks come from MessageBoxesFixture.
 */
#include "messages/windows/QuickMessageWindowController.h"

#include "application/AppController.h"
#include "media/windows/AudioRecordController.h"
#include "messages/QuickMessageNotifications.h"
#include "messages/windows/MessageIcons.h"
#include "messages/windows/QuickMessageDelivery.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/SessionFacade.h"
#include "support/MessageBoxesFixture.h"
#include "ui/EmoticonCell.h"
#include "ui/EmoticonWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

namespace {

// A button that is gone counts as disabled, so a missing one fails the check instead of the test program.
bool isEnabled(const QAbstractButton *button) {
    return button && button->isEnabled();
}

// The one recipient every test writes to; only its userID 1002 and its name are checked below, in
// the sent map and in the window title.
const QuickMessageWindowController::Recipient kBrian{
    1002, QStringLiteral("Brian"), QStringLiteral("10.0.0.3"), 2000, QString(), false};

class ComposeWindow : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        // Turns on keeping sent messages for the "tester" account, so a delivered message lands in
        // the outbox that the tests count.
        UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("saveOutgoingMessages tester"));
        // The lambda captures this, so TearDown clears the sender before the fixture, and the
        // `sent` list it appends to, is gone.
        QuickMessageWindowController::setSender([this](const QVariantMap &message) { sent << message; });
    }
    void TearDown() override {
        // Windows and the deliveries still waiting for an answer are dropped before the sender is
        // cleared, so no state of one test is left for the next.
        QuickMessageWindowController::dispose();
        QuickMessageDelivery::disposeAll();
        QuickMessageWindowController::setSender(nullptr);
        for (QMessageBox *box : openBoxes())
            box->close();
        // Lets the closed boxes finish their events before the base fixture tears down the
        // session.
        QApplication::processEvents();
        MessageBoxesFixture::TearDown();
    }

    static QuickMessageWindowController *open(const std::optional<QVariantMap> &inReplyTo = std::nullopt,
                                              const QString &selection = QString()) {
        return QuickMessageWindowController::open(kBrian, false, inReplyTo, selection);
    }
    static void answer(const QString &uuid, int code, const QString &reason = QString()) {
        // Plays the server's status for a uuid: code 0 is success, and other codes are failures
        // the window reports in a box. Posted events are processed and deferred deletes flushed,
        // so a window that closes itself on success is really gone before windows() is checked.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kQMStatusNotification), nullptr,
                                                 quickmessage::sendStatus(uuid, code, reason));
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Only visible boxes count, so a box that was closed but not yet deleted is not found again.
    static QList<QMessageBox *> openBoxes() {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) boxes << box;
        return boxes;
    }

    // Every map handed to the sender, in order; tests read last() for the newest uuid.
    QList<QVariantMap> sent;
};

} // namespace

TEST_F(ComposeWindow, SendsTheComposedMessageAndKeepsTheOutboxCopy) {
    QuickMessageWindowController *window = open();
    ASSERT_TRUE(window->window() && window->window()->isVisible());
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("Quick Message - Brian"));
    // The subject checked below is this text with the tab and the line break each turned into a
    // space, while the body keeps them.
    window->textView()->setPlainText(QStringLiteral("Hello\tthere\nsecond line"));
    window->sendButton()->click();

    ASSERT_EQ(sent.size(), 1);
    const QVariantMap &message = sent.first();
    EXPECT_EQ(message.value(qmkeys::userID).toInt(), 1002);
    EXPECT_EQ(message.value(qmkeys::name).toString(), QStringLiteral("Brian"));
    EXPECT_EQ(message.value(qmkeys::subject).toString(), QStringLiteral("Hello there second line"));
    EXPECT_EQ(message.value(qmkeys::body).toString(), QStringLiteral("Hello\tthere\nsecond line"));
    // Even with no snapshot taken, the message carries a picture that decodes to 320 by 240.
    EXPECT_EQ(quickmessage::pictureFromJPEG(message.value(qmkeys::jpegImage).toByteArray()).size(),
              QSize(320, 240));
    // Both buttons stay off while the message waits for its answer.
    EXPECT_FALSE(isEnabled(window->sendButton()));
    EXPECT_FALSE(isEnabled(window->cancelButton()));

    bool announced = false;
    QObject listener;
    // The observer is tied to the stack object listener, which outlives every post made in this
    // test.
    NotificationCenter::defaultCenter().addObserver(&listener,
                                                    QString::fromLatin1(kNewOutboxMessageNotification),
                                                    nullptr, [&](const Notification &) { announced = true; });
    // A status for another uuid must leave this window open.
    answer(QStringLiteral("another message"), 0);
    EXPECT_EQ(QuickMessageWindowController::windows().size(), 1u);
    // The matching success closes the window, stores the copy in the outbox without a
    // scrambleLevel key and posts the new-outbox notification.
    answer(message.value(qmkeys::uuid).toString(), 0);
    EXPECT_TRUE(QuickMessageWindowController::windows().empty());
    ASSERT_EQ(outbox().messages().size(), 1);
    EXPECT_EQ(outbox().messages().first()->value(qmkeys::subject).toString(), message.value(qmkeys::subject));
    EXPECT_FALSE(outbox().messages().first()->contains(qmkeys::scrambleLevel));
    EXPECT_TRUE(announced);
}

TEST_F(ComposeWindow, ClosingWhileTheMessageIsOnItsWayStillKeepsTheOutboxCopy) {
    QuickMessageWindowController *window = open();
    window->textView()->setPlainText(QStringLiteral("in flight"));
    window->sendButton()->click();
    ASSERT_EQ(sent.size(), 1);
    // The window closes after Send but before the answer; the delivery has to outlive it.
    window->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QuickMessageWindowController::windows().empty());

    // The answer now reaches the delivery alone, which still writes the outbox copy and then no
    // longer counts as pending.
    answer(sent.first().value(qmkeys::uuid).toString(), 0);
    ASSERT_EQ(outbox().messages().size(), 1);
    EXPECT_EQ(outbox().messages().first()->value(qmkeys::subject).toString(), QStringLiteral("in flight"));
    EXPECT_EQ(QuickMessageDelivery::pendingCount(), 0);
}

TEST_F(ComposeWindow, AReplyQuotesTheSelectionAndMarksTheAnsweredMessageButNeverRevivesADeletedOne) {
    const QMRecord kept = receive(1002, QStringLiteral("Brian"), QStringLiteral("question"));
    // A reply with a selection starts its body with the selection between a >>>> line and a <<<<
    // line, then a blank line for the answer.
    QuickMessageWindowController *first = open(kept->toMap(), QStringLiteral("what time?"));
    EXPECT_EQ(first->textView()->toPlainText(), QStringLiteral(">>>>\nwhat time?\n<<<<\n\n"));
    first->sendButton()->click();
    answer(sent.last().value(qmkeys::uuid).toString(), 0);
    EXPECT_TRUE(quickmessage::boolValue(*kept, qmkeys::hasReplied));

    const QMRecord doomed = receive(1002, QStringLiteral("Brian"), QStringLiteral("soon gone"));
    QuickMessageWindowController *second = open(doomed->toMap(), QString());
    // Without a selection the reply body starts empty.
    EXPECT_TRUE(second->textView()->toPlainText().isEmpty());
    second->sendButton()->click();
    // The answered message is deleted while its reply is in flight; the later success must not
    // bring it back while marking it replied.
    ASSERT_TRUE(inbox().deleteMessage(*doomed));
    answer(sent.last().value(qmkeys::uuid).toString(), 0);

    // Opened again from its files, the inbox holds the answered message and no ghost of the deleted one.
    session->closeQMDatabases();
    session->openQMDatabases();
    ASSERT_EQ(inbox().messages().size(), 1);
    EXPECT_EQ(inbox().messages().first()->value(qmkeys::subject).toString(), QStringLiteral("question"));
    EXPECT_TRUE(quickmessage::boolValue(*inbox().messages().first(), qmkeys::hasReplied));
    // Both replies reached the outbox, even the one whose original was gone.
    EXPECT_EQ(outbox().messages().size(), 2);
}

TEST_F(ComposeWindow, AFailedSendTellsWhyKeepsNothingAndLetsTheMemberSendAgain) {
    struct Case {
        int code;
        const char *reason;
        const char *text;
    };
    // Each status code maps to a box text: 999 puts the reason into the text, and an unknown code,
    // such as 5, shows its number.
    for (const Case c :
         {Case{141, "", "Message refused\n\nSorry, the recipient has refused messages from you."},
          Case{147, "", "Message refused\n\nSorry, the recipient only accepts messages from his/her pals."},
          Case{999, "100% lost", "Delivery failure\n\nThe message could not be delivered, 100% lost."},
          Case{5, "", "Unknown error\n\nAn unknown error (5) occurred attempting to send the message."}}) {
        QuickMessageWindowController *window = open();
        // The body is empty, and the send still goes out, as sent.last() shows.
        window->sendButton()->click();
        answer(sent.last().value(qmkeys::uuid).toString(), c.code, QString::fromUtf8(c.reason));
        const QList<QMessageBox *> boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1) << c.code;
        EXPECT_EQ(boxes.first()->text(), QString::fromUtf8(c.text));
        boxes.first()->close();
        EXPECT_TRUE(isEnabled(window->sendButton()));
        EXPECT_TRUE(isEnabled(window->cancelButton()));
        // After a failure, Send and Cancel come back while the font setup button stays off.
        EXPECT_FALSE(
            window->window()->findChild<QAbstractButton *>(QStringLiteral("fontSetupButton"))->isEnabled());
        // Sending again makes a new message.
        const QString first = sent.last().value(qmkeys::uuid).toString();
        window->sendButton()->click();
        EXPECT_NE(sent.last().value(qmkeys::uuid).toString(), first);
        // The resend is cancelled without an answer, and deferred deletes are flushed before the
        // next case opens a new window.
        window->cancel();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Neither the failed sends nor the cancelled resends left a copy in the outbox.
    EXPECT_TRUE(outbox().messages().isEmpty());
}

TEST_F(ComposeWindow, EnterSendsOnceWhileReturnBreaksTheLine) {
    QuickMessageWindowController *window = open();
    QTextEdit *text = window->textView();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("one"));
    // Return and Shift+Return both insert a line break; only keypad Enter sends.
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(text, QStringLiteral("two"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("one\n\ntwo"));
    QTest::keyClick(text, Qt::Key_Enter, Qt::KeypadModifier);
    // The second Enter comes while the first send is under way, and nothing more is sent.
    QTest::keyClick(text, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(qmkeys::body).toString(), QStringLiteral("one\n\ntwo"));
}

TEST_F(ComposeWindow, ARefusedRecipientIsSentToOnlyWhenTheMemberConfirms) {
    // Puts Brian's userID 1002 on the refuse list, so every Send first asks for confirmation.
    session->setRefusedUsers(std::make_shared<RecordList>(RecordList{{{QStringLiteral("userID"), 1002}}}));
    QuickMessageWindowController *window = open();
    for (const bool confirm : {false, true}) {
        window->sendButton()->click();
        const QList<QMessageBox *> boxes = openBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("Refuse List")));
        // Buttons are matched by their text with any & mnemonic marker removed.
        for (QAbstractButton *b : boxes.first()->buttons())
            if (b->text().remove('&') == (confirm ? QStringLiteral("Yes") : QStringLiteral("No"))) b->click();
        QApplication::processEvents();
        // No sends nothing and Yes sends once, so the count is 0 after the first round and 1 after
        // the second.
        EXPECT_EQ(sent.size(), confirm ? 1 : 0);
    }
}

TEST_F(ComposeWindow, NewWindowsStepAwayFromOneAnother) {
    QuickMessageWindowController *first = open();
    QuickMessageWindowController *second = open();
    // Each new window opens 20 pixels to the right of and 20 pixels below the one before.
    EXPECT_EQ(second->window()->pos() - first->window()->pos(), QPoint(20, 20));
    QuickMessageWindowController::dispose();
    EXPECT_TRUE(QuickMessageWindowController::windows().empty());
}

// A compose window that closed for good leaves the emoticon picker to the windows still open.
TEST_F(ComposeWindow, TheEmoticonButtonStillWorksAfterAnotherComposeWindowClosed) {
    // Returns false, rather than crashing, when the window or its button is gone.
    const auto clickEmoticonButton = [](const QuickMessageWindowController *window) {
        const QWidget *composer = window->window();
        auto *button =
            composer ? composer->findChild<QAbstractButton *>(QStringLiteral("emoticonButton")) : nullptr;
        if (button) button->click();
        return button != nullptr;
    };
    const auto pickerShown = [] {
        const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
        const QWidget *window = picker ? picker->window() : nullptr;
        return window && window->isVisible();
    };
    QuickMessageWindowController *first = open();
    ASSERT_TRUE(clickEmoticonButton(first));
    ASSERT_TRUE(pickerShown());
    // The first window closes for good, deferred deletion included, before a second one asks for
    // the picker.
    first->window()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QuickMessageWindowController::windows().empty());

    QuickMessageWindowController *second = open();
    ASSERT_TRUE(clickEmoticonButton(second));
    ASSERT_TRUE(pickerShown()) << "the picker went with the closed window";
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    ASSERT_FALSE(picker->cells().isEmpty());
    // Cell 1 puts ":)" into the window that asked for the picker.
    picker->cells().at(1)->click();
    EXPECT_EQ(second->textView()->toPlainText(), QStringLiteral(":)"));
    // The picker is shared between windows, so this test disposes of it itself.
    EmoticonWindowController::dispose();
}

// The member's "check spelling while typing" setting underlines the words the system's dictionary does not
// know, in open windows too when the setting changes.
TEST_F(ComposeWindow, MisspelledWordsAreUnderlinedWhileTheMemberAsks) {
    // Collects the words of the first block that are drawn with the spell-check underline.
    const auto underlined = [](const QTextEdit *text) {
        QStringList words;
        const QTextBlock block = text->document()->firstBlock();
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
        return words;
    };
    const QString key = AppController::spellingKey(QStringLiteral("tester"));
    // The setting is on before open, so the window starts out checking.
    UserDefaults::standardUserDefaults().setBool(true, key);
    QuickMessageWindowController *window = open();
    window->textView()->setPlainText(QStringLiteral("Thiss is wrongg, isn't it"));
    EXPECT_EQ(underlined(window->textView()),
              (QStringList{QStringLiteral("Thiss"), QStringLiteral("wrongg")}));

    UserDefaults::standardUserDefaults().setBool(false, key);
    // Open windows learn of the changed setting from this notification.
    NotificationCenter::defaultCenter().post(AppController::kUpdateSpellingCheckerPreferenceNotification);
    EXPECT_EQ(underlined(window->textView()), QStringList());
    // Clears the key, so later tests find no stored value.
    UserDefaults::standardUserDefaults().setObject(QVariant(), key);
}

// A staff member's picture well shows the staff picture, camera or not, and that is the picture the
// message carries until a snapshot replaces it; a member's shows no such picture.
TEST_F(ComposeWindow, AStaffMembersMessageCarriesTheStaffPicture) {
    for (const int level : {0, 1}) {
        SCOPED_TRACE(level);
        // Level 0 is a member and level 1 is staff.
        SessionFacade::setUserAccessLevel(level);
        QuickMessageWindowController *window = open();
        EXPECT_EQ(window->imageView()->image() == messageicons::staffPicture(), level > 0);
        // buildMessage() is read without sending, so the picture the message would carry, with no
        // camera, can be checked.
        const QImage carried =
            quickmessage::pictureFromJPEG(window->buildMessage().value(qmkeys::jpegImage).toByteArray());
        ASSERT_FALSE(carried.isNull());
        const QColor shield = carried.pixelColor(160, 150); // below the star, inside the gold shield
        EXPECT_EQ(shield.red() > 150 && shield.blue() < 120, level > 0) << qPrintable(shield.name());
        QuickMessageWindowController::dispose();
    }
    // Puts the member level back for the tests that follow.
    SessionFacade::setUserAccessLevel(0);
}

// The Audio button shows the clip-recording panel in a sheet over the window, made the first time it is
// asked for; Done puts it away and stops what it records. Its clip stays there: the message has none.
TEST_F(ComposeWindow, TheAudioSheetComesAndGoesAndItsClipStaysOutOfTheMessage) {
    QuickMessageWindowController *window = open();
    // No sheet exists before the first click.
    EXPECT_FALSE(window->audioSheetWindow());
    ASSERT_TRUE(window->audioButton());
    window->audioButton()->click();
    QDialog *sheet = window->audioSheetWindow();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Window-modal and parented to the compose window, so it shows as a sheet over that window.
    EXPECT_EQ(sheet->parentWidget(), window->window());
    const auto *status = sheet->findChild<QLabel *>(QStringLiteral("audioStatusTextField"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("0 secs of 10 recorded (0 KB total)"));

    window->audioController()->setData(QByteArray(3300, '\xd0')); // two seconds, as if recorded
    // 3300 bytes read back as 2 seconds and 3 KB.
    EXPECT_EQ(status->text(), QStringLiteral("2 secs of 10 recorded (3 KB total)"));
    EXPECT_FALSE(window->buildMessage().contains(qmkeys::gsmAudio));

    auto *done = sheet->findChild<QAbstractButton *>(QStringLiteral("doneButton"));
    ASSERT_TRUE(done);
    done->click();
    EXPECT_FALSE(sheet->isVisible());
    // Done also leaves the controller not recording.
    EXPECT_FALSE(window->audioController()->isRecording());
    window->audioButton()->click();
    // The second click reuses the same sheet, whose status still shows the kept clip.
    EXPECT_EQ(window->audioSheetWindow(), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("2 secs of 10 recorded (3 KB total)"));
}
