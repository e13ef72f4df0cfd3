/*
 * Tests of the vmail composer: first its static helpers for address tokens, completion, the
 * recent-address list, subjects, the JPEG picture and address-book choices, then the window
 * itself. The VMailComposer fixture gives the session an email address, clears the recent list and
 * marks the address as confirmed. It records every outgoing mail in `sent` and holds each
 * address-book request in `bookReads` until a test answers it. answer plays the server's status
 * for a uuid: success closes the window, while a failure shows a box and turns Send back on.
 */
#include "messages/windows/VMailWindowController.h"

#include "foundation/OrvoUtils.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/MessageBoxesFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

const QString kRecentKey = QStringLiteral("recentVmailAddresses tester");
const QString kConfirmedKey = QStringLiteral("VMailEmailAddressConfirmed tester");

// One entry of the stored recent list: an address and the time it was last used.
QVariantMap recent(const QString &address, const QDateTime &when) {
    return {{QStringLiteral("address"), address}, {QStringLiteral("lastAccessed"), when}};
}

QStringList addressesOf(const QVariantList &list) {
    QStringList out;
    for (const QVariant &element : list)
        out << element.toMap().value(QStringLiteral("address")).toString();
    return out;
}

// Commas, blanks, tabs and line breaks all separate tokens; runs of them, and leading or trailing
// ones, leave no empty token.
TEST(VMailAddresses, TokensSplitAtCommasBlanksAndLineBreaks) {
    const struct {
        const char *typed;
        QStringList tokens;
    } cases[] = {
        {"ann@x.org bob@y.org", {"ann@x.org", "bob@y.org"}},
        {" ann@x.org,bob@y.org\n\tcy@z.org, ", {"ann@x.org", "bob@y.org", "cy@z.org"}},
        {"", {}},
        {" , ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(VMailWindowController::tokensOf(QString::fromUtf8(c.typed)), c.tokens);
    }
}

TEST(VMailAddresses, CompletionIsACaseSensitivePrefixInListOrder) {
    const QStringList list{"Bob@y.org", "bob@y.org", "bobby@z.org", "ann@x.org"};
    EXPECT_EQ(VMailWindowController::completions(list, "bob"), (QStringList{"bob@y.org", "bobby@z.org"}));
    EXPECT_EQ(VMailWindowController::completions(list, "B"), QStringList{"Bob@y.org"});
    EXPECT_TRUE(VMailWindowController::completions(list, "carl").isEmpty());
}

TEST(VMailAddresses, RecentListIsNewestFirstOncePerAddressAndAtMost25) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantList stored;
    for (int i = 0; i < 25; ++i) // stored out of date order: the oldest is first
        stored << recent(QStringLiteral("a%1@x.org").arg(i), now.addSecs(-1000 + i));
    stored << recent(QStringLiteral("Ann@X.org"), now.addSecs(-5000));
    const QVariantList updated = VMailWindowController::updatedRecentAddresses(
        stored, {QStringLiteral("new@x.org"), QStringLiteral("ann@x.org")}, now);
    const QStringList addresses = addressesOf(updated);
    // Once Ann's old entry is replaced, the 25 a-addresses plus 2 tokens make 27; the cap of 25
    // drops the two oldest.
    ASSERT_EQ(addresses.size(), 25);
    // The last token ends first; the old spelling of Ann's address went.
    EXPECT_EQ(addresses.mid(0, 3), (QStringList{"ann@x.org", "new@x.org", "a24@x.org"}));
    EXPECT_FALSE(addresses.contains(QStringLiteral("Ann@X.org")));
    // The two oldest of the 25 dropped out.
    EXPECT_FALSE(addresses.contains(QStringLiteral("a0@x.org")));
    EXPECT_FALSE(addresses.contains(QStringLiteral("a1@x.org")));
    EXPECT_TRUE(addresses.contains(QStringLiteral("a2@x.org")));
}

TEST(VMailSubject, FallsBackToTheTextIsCutAndKeptOnOneLine) {
    const QString hundred(100, QLatin1Char('s'));
    // Cut to 75 characters.
    EXPECT_EQ(VMailWindowController::subjectFor(hundred, QString()), QString(75, QLatin1Char('s')));
    EXPECT_EQ(VMailWindowController::subjectFor(QString(), QStringLiteral("Hi there\nsecond line")),
              QStringLiteral("Hi there second line"));
    // Carriage return, tab and the Unicode line and paragraph separators each become one space.
    EXPECT_EQ(VMailWindowController::subjectFor(QStringLiteral("a\rb\tc") + QChar(0x2028) +
                                                    QStringLiteral("d") + QChar(0x2029) + QStringLiteral("e"),
                                                QString()),
              QStringLiteral("a b c d e"));
    // A pair that the cut would split goes whole.
    const QString paired = QString(74, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The 74 x's plus the pair make 76 UTF-16 units; a cut at 75 would split the pair, so it is
    // dropped whole and 74 remain.
    EXPECT_EQ(VMailWindowController::subjectFor(paired, QString()), QString(74, QLatin1Char('x')));
}

TEST(VMailPicture, IsSentAsShownNeitherSwappedNorFlipped) {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(0, 200, 0));
    // The top third is red and the rest green, so a flip or a red-blue swap would show at the two
    // sampled points.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 320; ++x)
            picture.setPixelColor(x, y, QColor(220, 0, 0));
    const QImage sent = QImage::fromData(VMailWindowController::jpegOfPicture(picture), "JPEG");
    ASSERT_EQ(sent.size(), QSize(320, 240));
    EXPECT_GT(sent.pixelColor(160, 20).red(), 180);
    EXPECT_LT(sent.pixelColor(160, 20).blue(), 60);
    EXPECT_GT(sent.pixelColor(160, 200).green(), 150);
}

TEST(VMailAddressBook, EachChosenPersonAddsTheAddressOfTheFirstChosenIdentifier) {
    using Selection = PeoplePicker::Selection;
    const QStringList zoe{"zoe@home.org", "zoe@work.org", "zoe@club.org"};
    const struct {
        const char *what;
        QList<Selection> people;
        QStringList tokens;
    } cases[] = {
        {"nobody chosen", {}, {"typed@x.org"}},
        {"one address of each of two people",
         {{{"ann@x.org"}, {0}}, {zoe, {1}}},
         {"typed@x.org", "ann@x.org", "zoe@work.org"}},
        {"several addresses of one person: the first of them",
         {{zoe, {2, 1}}},
         {"typed@x.org", "zoe@work.org"}},
        {"a person without a chosen identifier", {{zoe, {}}}, {"typed@x.org"}},
        {"an identifier that is not among the addresses",
         {{zoe, {7}}, {{"ann@x.org"}, {0}}},
         {"typed@x.org", "ann@x.org"}},
        {"a person without addresses", {{{}, {0}}}, {"typed@x.org"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each person adds at most one address, after the typed tokens; for zoe with {2, 1} it is
        // index 1, and an identifier out of range, no identifier or no addresses adds nothing.
        EXPECT_EQ(VMailWindowController::selectedEmailAddresses({"typed@x.org"}, c.people), c.tokens);
    }
}

class VMailComposer : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        session->setEmailAddress(QStringLiteral("tester@example.org"));
        defaults().setObject(QVariant(), kRecentKey);
        defaults().setBool(true, kConfirmedKey);
        VMailWindowController::setSender([this](const QVariantMap &mail) { sent << mail; });
        // The book answers when the test says.
        VMailWindowController::setBookReader(
            [this](QObject *, AddressBook::Handler done) { bookReads << std::move(done); });
    }
    void TearDown() override {
        VMailWindowController::dispose();
        VMailWindowController::setSender(nullptr);
        VMailWindowController::setBookReader(nullptr);
        for (QMessageBox *box : openBoxes())
            box->close();
        QApplication::processEvents();
        MessageBoxesFixture::TearDown();
    }
    static UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }
    static QList<QMessageBox *> openBoxes() {
        QList<QMessageBox *> boxes;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) boxes << box;
        return boxes;
    }
    static QString boxText() {
        const QList<QMessageBox *> boxes = openBoxes();
        // With other than one box open, the result reads like "0 boxes", so a wrong count fails
        // the text check readably.
        return boxes.size() == 1 ? boxes.first()->text() : QStringLiteral("%1 boxes").arg(boxes.size());
    }
    static void answer(const QString &uuid, int code) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kVMailStatusNotification), nullptr,
                                                 quickmessage::sendStatus(uuid, code));
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Missing widgets are skipped, so the later check fails rather than the program.
    static void type(QLineEdit *field, const QString &text) {
        if (field) field->setText(text);
    }
    static void setText(QTextEdit *view, const QString &text) {
        if (view) view->setPlainText(text);
    }
    // A control that is gone counts as disabled or empty, so a missing one fails the check.
    static bool isEnabled(const QWidget *widget) { return widget && widget->isEnabled(); }
    static QString textOf(const QLabel *label) { return label ? label->text() : QStringLiteral("(gone)"); }
    static QString textOf(const QLineEdit *field) { return field ? field->text() : QStringLiteral("(gone)"); }
    static bool isVisible(const QWidget *widget) { return widget && widget->isVisible(); }

    QList<QVariantMap> sent;
    QList<AddressBook::Handler> bookReads;
};

TEST_F(VMailComposer, TheFirstUseSheetShowsTheAddressReadOnlyUntilConfirmed) {
    defaults().setBool(false, kConfirmedKey);
    VMailWindowController *composer = VMailWindowController::open();
    QDialog *sheet = composer->firstTimeSheet();
    ASSERT_TRUE(sheet);
    // The sheet may count as visible only relative to the window, so either form passes.
    EXPECT_TRUE(sheet->isVisibleTo(composer->window()) || sheet->isVisible());
    auto *address = sheet->findChild<QLineEdit *>(QStringLiteral("myEmailAddress"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), QStringLiteral("tester@example.org"));
    EXPECT_TRUE(address->isReadOnly());
    // Confirming hides the sheet and stores the flag, so the next composer's sheet stays hidden.
    composer->confirmEmailAddress();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(defaults().boolForKey(kConfirmedKey));

    QDialog *next = VMailWindowController::open()->firstTimeSheet();
    EXPECT_TRUE(next && !next->isVisible());
}

// The member's own address, as the login brought it back, shows made fit to show.
TEST_F(VMailComposer, TheFirstUseSheetShowsTheOwnAddressFitToShow) {
    // A direction-override control inside the address, followed by 60 combining marks.
    const QString kept = QStringLiteral("al@x.org\u202Eevil") + QString(60, QChar(0x0301));
    session->setEmailAddress(kept);
    defaults().setBool(false, kConfirmedKey);
    QDialog *sheet = VMailWindowController::open()->firstTimeSheet();
    ASSERT_TRUE(sheet);
    // The shown text drops the control and keeps orvoutils::kMaxCombiningMarks of the marks, while
    // the session keeps the address as given.
    EXPECT_EQ(textOf(sheet->findChild<QLineEdit *>(QStringLiteral("myEmailAddress"))),
              QStringLiteral("al@x.orgevil") + QString(orvoutils::kMaxCombiningMarks, QChar(0x0301)));
    EXPECT_EQ(session->emailAddress(), kept);
}

TEST_F(VMailComposer, SendingWithoutAnAddressOnlyExplains) {
    VMailWindowController *composer = VMailWindowController::open();
    // Blanks alone make no tokens, so the send stops at the invalid-address box.
    type(composer->emailAddressTokenField(), QStringLiteral("  "));
    composer->send();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(boxText().startsWith(QStringLiteral("Invalid email address"))) << boxText().toStdString();
}

TEST_F(VMailComposer, SendsTheRecordRemembersTheAddressesAndClosesOnSuccess) {
    VMailWindowController *composer = VMailWindowController::open();
    type(composer->emailAddressTokenField(), QStringLiteral("ann@x.org bob@y.org"));
    setText(composer->textView(), QStringLiteral("Look at this\nand this"));
    if (QCheckBox *copy = composer->ccSelfCheckbox()) copy->setChecked(true);
    composer->send();
    ASSERT_EQ(sent.size(), 1);
    const QVariantMap &mail = sent.first();
    // Tokens are joined with a comma and a space, and the subject is the text on one line.
    EXPECT_EQ(mail.value(QStringLiteral("emailAddress")).toString(), QStringLiteral("ann@x.org, bob@y.org"));
    EXPECT_EQ(mail.value(qmkeys::subject).toString(), QStringLiteral("Look at this and this"));
    EXPECT_EQ(mail.value(qmkeys::body).toString(), QStringLiteral("Look at this\nand this"));
    EXPECT_TRUE(mail.value(QStringLiteral("ccSelf")).toBool());
    EXPECT_FALSE(mail.value(qmkeys::isAwayMessage).toBool());
    EXPECT_FALSE(mail.contains(qmkeys::jpegImage)) << "no camera, no picture";
    EXPECT_FALSE(isEnabled(composer->sendButton()));
    EXPECT_EQ(addressesOf(defaults().arrayForKey(kRecentKey)), (QStringList{"bob@y.org", "ann@x.org"}));

    // Another composer's answer is not this one's.
    answer(QStringLiteral("someone else"), 0);
    ASSERT_EQ(VMailWindowController::windows().size(), 1u);
    answer(mail.value(qmkeys::uuid).toString(), 0);
    EXPECT_TRUE(VMailWindowController::windows().empty());
}

TEST_F(VMailComposer, AFailedSendSaysWhyAndLetsTheMemberTryAgain) {
    const struct {
        int code;
        const char *title;
    } cases[] = {{105, "Improperly formatted address"}, {7, "Unknown Error\n\nAn unknown error (7)"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        VMailWindowController *composer = VMailWindowController::open();
        type(composer->emailAddressTokenField(), QStringLiteral("ann@x.org"));
        composer->send();
        ASSERT_FALSE(sent.isEmpty());
        answer(sent.last().value(qmkeys::uuid).toString(), c.code);
        EXPECT_TRUE(boxText().startsWith(QString::fromUtf8(c.title))) << boxText().toStdString();
        EXPECT_TRUE(isEnabled(composer->sendButton()));
        // The progress text is cleared.
        EXPECT_TRUE(textOf(composer->progressTextField()).isEmpty());
        EXPECT_EQ(VMailWindowController::windows().size(), 1u);
        // The window and its box go, so the next case finds exactly one box.
        VMailWindowController::dispose();
        for (QMessageBox *box : openBoxes())
            box->close();
    }
}

TEST_F(VMailComposer, RecentAddressesAreOfferedForTheTokenBeingTyped) {
    defaults().setObject(QVariantList{recent(QStringLiteral("Bob@y.org"), QDateTime::currentDateTimeUtc()),
                                      recent(QStringLiteral("bob@z.org"), QDateTime::currentDateTimeUtc())},
                         kRecentKey);
    VMailWindowController *composer = VMailWindowController::open();
    EXPECT_EQ(composer->recentAddresses(), (QStringList{"Bob@y.org", "bob@z.org"}));
    EXPECT_EQ(composer->completionsForSubstring(QStringLiteral("bo")), QStringList{"bob@z.org"});
}

TEST_F(VMailComposer, ThePickerAppendsTheChosenAddressesAndMovesOnToTheSubject) {
    VMailWindowController *composer = VMailWindowController::open();
    // open() asks the book at once, and the button stays off until that request is answered.
    ASSERT_EQ(bookReads.size(), 1);
    EXPECT_FALSE(isEnabled(composer->emailAddressButton())) << "not before the book answered";
    AddressBook::Contents contents;
    contents.available = true;
    contents.people = {
        {QStringLiteral("Ann <b>Able</b>"), {QStringLiteral("ann@x.org")}},
        {QStringLiteral("Zoe Zimmer"), {QStringLiteral("zoe@home.org"), QStringLiteral("zoe@work.org")}}};
    bookReads.first()(contents);
    ASSERT_TRUE(isEnabled(composer->emailAddressButton()));
    EXPECT_FALSE(isVisible(composer->addressBookStatus()));

    type(composer->emailAddressTokenField(), QStringLiteral("typed@x.org"));
    if (QAbstractButton *book = composer->emailAddressButton()) book->click();
    QDialog *sheet = composer->peoplePickerSheet();
    PeoplePicker *picker = composer->peoplePicker();
    ASSERT_TRUE(sheet && picker);
    ASSERT_TRUE(isVisible(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_EQ(picker->topLevelItemCount(), 2);
    // The name shows as plain text, markup included.
    EXPECT_EQ(picker->topLevelItem(0)->text(0), QStringLiteral("Ann <b>Able</b>"));
    ASSERT_EQ(picker->topLevelItem(1)->childCount(), 1);
    picker->topLevelItem(0)->setSelected(true);
    picker->topLevelItem(1)->child(0)->setSelected(true);
    composer->selectEmailAddresses();
    EXPECT_FALSE(isVisible(sheet));
    EXPECT_EQ(VMailWindowController::tokensOf(textOf(composer->emailAddressTokenField())),
              (QStringList{"typed@x.org", "ann@x.org", "zoe@work.org"}));
    EXPECT_EQ(composer->window()->focusWidget(), composer->subjectTextField());

    // Cancel changes nothing; the sheet opens again with nothing chosen.
    composer->showEmailAddressesSheet();
    EXPECT_TRUE(picker->selectedItems().isEmpty());
    picker->topLevelItem(1)->setSelected(true);
    composer->cancelEmailAddresses();
    EXPECT_FALSE(isVisible(sheet));
    // Still the same three tokens as before.
    EXPECT_EQ(VMailWindowController::tokensOf(textOf(composer->emailAddressTokenField())).size(), 3);
}

TEST_F(VMailComposer, ABookThatDoesNotAnswerLeavesTheButtonOffAndSaysWhy) {
    VMailWindowController *composer = VMailWindowController::open();
    ASSERT_EQ(bookReads.size(), 1);
    AddressBook::Contents contents;
    contents.error = QStringLiteral("the address book did not answer");
    bookReads.first()(contents);
    // A failed read keeps the button off, shows the error in the status label and stops the sheet
    // from opening.
    EXPECT_FALSE(isEnabled(composer->emailAddressButton()));
    EXPECT_TRUE(isVisible(composer->addressBookStatus()));
    EXPECT_TRUE(textOf(composer->addressBookStatus()).contains(contents.error));
    composer->showEmailAddressesSheet();
    EXPECT_FALSE(isVisible(composer->peoplePickerSheet()));
}

} // namespace
