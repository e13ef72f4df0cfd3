#include "mainwindow/QuickMessagesController.h"
#include "platform/windows/FirstResponder.h"

#include "mainwindow/QuickMessagesWindowDelegate.h"
#include "messages/QuickMessageNotifications.h"
#include "messages/windows/QMInboxDataSource.h"
#include "messages/windows/QuickMessageWindowController.h"
#include "messages/windows/QuickMessageWindows.h"
#include "messages/windows/ScrambleOverlayView.h"
#include "platform/NotificationCenter.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/windows/ActionRouter.h"
#include "support/MessageBoxesFixture.h"
#include "support/Sanitizers.h"
#include "ui/MenuValidator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// CPU time of the calling thread, which other work on the machine does not add to.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The link runs and pictures of a shown text.
struct ShownParts {
    int links = 0;
    int pictures = 0;
};
ShownParts partsOf(const QTextDocument &document) {
    ShownParts parts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            parts.links += format.isAnchor() && !format.anchorHref().isEmpty();
            parts.pictures += format.isImageFormat();
        }
    return parts;
}

// A speech service that answers at once, as the test says: speaking, or no voice at all.
class FakeSpeech : public SpeechSynthesizer {
public:
    State state() const override { return state_; }
    QString unavailableReason() const override { return reason_; }
    bool isSpeaking() const override { return state_ == State::Speaking; }
    void speak(const QString &text) override {
        spoken << text;
        if (noVoice)
            set(State::Unavailable, QStringLiteral("The speech service has no voice installed."));
        else
            set(State::Speaking);
    }
    void stop() override {
        if (state_ == State::Speaking) set(State::Ready);
    }
    void set(State state, const QString &reason = {}) {
        state_ = state;
        reason_ = reason;
        emit stateChanged(state);
    }

    bool noVoice = false;
    QStringList spoken;

private:
    State state_ = State::NotStarted;
    QString reason_;
};

// A button that is gone counts as disabled, so a missing one fails the check instead of the test program.
bool isEnabled(const QAbstractButton *button) {
    return button && button->isEnabled();
}

class QuickMessagesPane : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        QuickMessagesController::setRater(
            [this](qint32 userID, int rating) { ratings << qMakePair(userID, rating); });
    }
    void TearDown() override {
        QuickMessageWindowController::dispose();
        QuickMessagesController::setRater(nullptr);
        pane.reset();
        MessageBoxesFixture::TearDown();
    }

    QuickMessagesController &start(SpeechSynthesizer *speech = nullptr) {
        pane = std::make_unique<QuickMessagesController>(speech);
        pane->reset();
        return *pane;
    }
    // Selects the rows of the shown box's table, which the member then works in, as after a click in it.
    void select(std::initializer_list<int> rows) {
        QTableView *table =
            pane->shownBox() == QuickMessagesController::Inbox ? pane->inboxTable() : pane->outboxTable();
        FirstResponder::of(table)->makeFirstResponder(table);
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static bool shows(const QWidget *widget) { return widget && !widget->isHidden(); }

    std::unique_ptr<QuickMessagesController> pane;
    QList<QPair<qint32, int>> ratings;
};

} // namespace

TEST_F(QuickMessagesPane, ReadingAMessageShowsItMarksItReadAndLowersTheCounts) {
    receive(101, QStringLiteral("Ann"), QStringLiteral("oldest"), 300);
    receive(102, QStringLiteral("Bob"), QStringLiteral("newest"), 100, quickmessage::Normal, redPicture());
    receive(103, QStringLiteral("Carl"), QStringLiteral("middle"), 200);
    QuickMessagesController &qm = start();
    EXPECT_EQ(qm.inboxCountField()->text(), QStringLiteral("3 Messages, 3 Unread"));
    EXPECT_EQ(qm.outboxCountField()->text(), QStringLiteral("0 Messages"));
    EXPECT_EQ(qm.badgeCount(), 3);
    EXPECT_EQ(qm.messageLine()->text(), QStringLiteral("No message selected"));

    select({0}); // newest first
    const QMRecord shown = qm.selectedMessage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(qm.nameField()->text(), QStringLiteral("Bob"));
    EXPECT_EQ(qm.fromTitle()->text(), QStringLiteral("From:"));
    EXPECT_EQ(qm.textView()->toPlainText(), QStringLiteral("newest body"));
    EXPECT_TRUE(quickmessage::boolValue(*shown, qmkeys::hasRead));
    EXPECT_EQ(qm.inboxCountField()->text(), QStringLiteral("3 Messages, 2 Unread"));
    EXPECT_EQ(qm.badgeCount(), 2);
    EXPECT_GT(qm.pictureView()->pixmap().toImage().pixelColor(160, 120).red(), 180);
    EXPECT_TRUE(qm.messageLine()->text().isEmpty());
    EXPECT_TRUE(isEnabled(qm.replyButton()));

    // The read mark is in the store.
    session->closeQMDatabases();
    session->openQMDatabases();
    const auto read =
        std::count_if(inbox().messages().begin(), inbox().messages().end(),
                      [](const QMRecord &r) { return quickmessage::boolValue(*r, qmkeys::hasRead); });
    EXPECT_EQ(read, 1);
}

// A text as long as a member may send, of web addresses alone or between emoticons, shows with every
// address a link and every emoticon a picture, the document changed once for all the links rather than
// once for each (which laid a long text out again for every link and froze the window).
TEST_F(QuickMessagesPane, ALongTextOfAddressesShowsInOnePass) {
    const struct {
        const char *what;
        QString word;
        int pictures; // in each word
    } cases[] = {
        {"addresses", QStringLiteral("www.example.com/page "), 0},
        {"addresses and emoticons", QStringLiteral("www.example.com/page :) "), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int words = int(32700 / c.word.size());
        QVariantMap message{{qmkeys::userID, 101},
                            {qmkeys::name, QStringLiteral("Ann")},
                            {qmkeys::subject, QString::fromLatin1(c.what)},
                            {qmkeys::body, c.word.repeated(words)},
                            {qmkeys::receivedDate, session->date()}};
        ASSERT_TRUE(inbox().addMessage(message, false));
        QuickMessagesController &qm = start();
        QWidget host;
        host.setLayout(new QVBoxLayout);
        host.layout()->addWidget(qm.view());
        host.resize(900, 700);
        host.show();
        int changes = 0;
        QObject::connect(qm.textView()->document(), &QTextDocument::contentsChange, &host,
                         [&changes] { ++changes; });
        const double before = threadCpuMs();
        select({0});
        QApplication::processEvents(); // the view lays out and paints what it shows
        const double spent = threadCpuMs() - before;
        const ShownParts shown = partsOf(*qm.textView()->document());
        EXPECT_EQ(shown.links, words);
        EXPECT_EQ(shown.pictures, words * c.pictures);
        EXPECT_LE(changes, 4);
        // A wide bound on the thread's own time: seconds before, a small fraction of one now.
        if (!sanitizers::active()) {
            EXPECT_LT(spent, 4000.0) << "ms";
        }
        inbox().deleteMessage(*inbox().messages().first());
    }
}

// A message of one word as long as a member may send (as an away reply may be) shows, wrapped inside the
// word, about as quickly as one of words as long: between words, the view laid the word out again for
// every line it filled, and held the window half a second.
TEST_F(QuickMessagesPane, AMessageOfOneLongWordShowsAsQuicklyAsOneOfWords) {
    const QString word(32767, QLatin1Char('w'));
    const QString words = QStringLiteral("word ").repeated(32767 / 5);
    const struct {
        const char *what;
        QString body;
    } cases[] = {
        {"a few words, shown first to load what any first message loads", QStringLiteral("Hi there")},
        {"words", words},
        {"one word", word}};
    double spent[3] = {};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        QVariantMap message{{qmkeys::userID, 101},
                            {qmkeys::name, QStringLiteral("Ann")},
                            {qmkeys::subject, QString::fromLatin1(cases[i].what)},
                            {qmkeys::body, cases[i].body},
                            {qmkeys::receivedDate, session->date()}};
        ASSERT_TRUE(inbox().addMessage(message, false));
        QuickMessagesController &qm = start();
        QWidget host;
        host.setLayout(new QVBoxLayout);
        host.layout()->addWidget(qm.view());
        host.resize(900, 700);
        host.show();
        QApplication::processEvents();
        const double before = threadCpuMs();
        select({0});
        QApplication::processEvents(); // the view lays out and paints what it shows
        spent[i] = threadCpuMs() - before;
        const QTextEdit *text = qm.textView();
        EXPECT_EQ(text->toPlainText(), cases[i].body);
        // Wrapped within the view, not run past it.
        EXPECT_LE(text->document()->size().width(), text->viewport()->width() + 1);
        if (i > 0) {
            EXPECT_GT(text->document()->size().height(), 10 * text->fontMetrics().height());
        }
        inbox().deleteMessage(*inbox().messages().first());
    }
    std::printf("selecting a message of words took %.1f ms, of one word %.1f ms\n", spent[1], spent[2]);
    // Between words, the long word took over ten times as long as the words.
    EXPECT_LT(spent[2], 3 * spent[1] + 20) << "ms";
}

// A message kept from before received sizes were bounded may name any size: it shows at the largest a
// message is shown at, and a smaller one as it names.
TEST_F(QuickMessagesPane, AStoredMessageShowsNoLargerThanAnyMessageIsShown) {
    for (const int size : {2000, 30}) {
        SCOPED_TRACE(size);
        QVariantMap message{{qmkeys::userID, 101},
                            {qmkeys::name, QStringLiteral("Ann")},
                            {qmkeys::subject, QStringLiteral("Big")},
                            {qmkeys::body, QStringLiteral("big letters")},
                            {qmkeys::font, QFont(QStringLiteral("DejaVu Sans"), size)},
                            {qmkeys::receivedDate, session->date()}};
        ASSERT_TRUE(inbox().addMessage(message, false));
        QuickMessagesController &qm = start();
        select({0});
        EXPECT_EQ(qm.textView()->font().pointSize(), std::min(size, quickmessage::kMaxFontSize));
        EXPECT_EQ(qm.textView()->toPlainText(), QStringLiteral("big letters"));
        inbox().deleteMessage(*inbox().messages().first());
    }
}

// Start Speaking reads the shown text (the selected part when there is one, without emoticon pictures)
// and Stop Speaking ends it; each item is on only when it can act.
TEST_F(QuickMessagesPane, SpeakingReadsTheShownTextAndStops) {
    receive(101, QStringLiteral("Ann"), QStringLiteral("Hello there :) friend"));
    FakeSpeech speech;
    QuickMessagesController &qm = start(&speech);
    QAction startItem;
    startItem.setObjectName(QStringLiteral("startSpeaking:"));
    QAction stopItem;
    stopItem.setObjectName(QStringLiteral("stopSpeaking:"));
    ASSERT_TRUE(qm.respondsToAction(startItem.objectName()));
    ASSERT_TRUE(qm.respondsToAction(stopItem.objectName()));
    EXPECT_FALSE(qm.validateMenuItem(startItem)) << "nothing shown";

    select({0});
    EXPECT_TRUE(qm.validateMenuItem(startItem));
    EXPECT_FALSE(qm.validateMenuItem(stopItem));
    qm.performAction(startItem.objectName(), nullptr);
    EXPECT_EQ(speech.spoken, QStringList{QStringLiteral("Hello there  friend body")});
    EXPECT_TRUE(qm.validateMenuItem(stopItem));
    qm.performAction(stopItem.objectName(), nullptr);
    EXPECT_EQ(speech.state(), SpeechSynthesizer::State::Ready);
    EXPECT_FALSE(qm.validateMenuItem(stopItem));

    QTextCursor cursor = qm.textView()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    qm.textView()->setTextCursor(cursor);
    qm.startSpeaking();
    EXPECT_EQ(speech.spoken.value(1), QStringLiteral("Hello"));
    // Nothing is said after the session.
    qm.endSession();
    EXPECT_EQ(speech.state(), SpeechSynthesizer::State::Ready);
}

// Where no voice can speak, the member who asks is told why once, and the items stay off, saying why; a
// program that cannot speak at all keeps them off too.
TEST_F(QuickMessagesPane, WithoutAVoiceTheMemberIsToldOnceAndTheItemsStayOff) {
    receive(101, QStringLiteral("Ann"), QStringLiteral("Read me"));
    FakeSpeech speech;
    speech.noVoice = true;
    QuickMessagesController &qm = start(&speech);
    QWidget host;
    host.setLayout(new QVBoxLayout);
    host.layout()->addWidget(qm.view());
    host.show();
    QAction startItem;
    startItem.setObjectName(QStringLiteral("startSpeaking:"));
    select({0});
    ASSERT_TRUE(qm.validateMenuItem(startItem)); // not known before the service is asked
    qm.startSpeaking();
    QList<QMessageBox *> sheets = host.findChildren<QMessageBox *>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first()->text().contains(QStringLiteral("The speech service has no voice installed.")))
        << sheets.first()->text().toStdString();
    EXPECT_FALSE(qm.validateMenuItem(startItem));
    EXPECT_EQ(startItem.toolTip(),
              Qt::convertFromPlainText(QStringLiteral("The speech service has no voice installed.")));
    qm.startSpeaking();
    EXPECT_EQ(host.findChildren<QMessageBox *>().size(), 1) << "told once";
    EXPECT_EQ(speech.spoken.size(), 1);

    QuickMessagesController &mute = start(nullptr);
    select({0});
    EXPECT_FALSE(mute.validateMenuItem(startItem));
    EXPECT_FALSE(startItem.toolTip().isEmpty());
}

TEST_F(QuickMessagesPane, TheBadgeStopsAtNinetyNineAndStartsAfreshAfterTheSession) {
    for (int i = 0; i < 150; ++i)
        receive(101, QStringLiteral("Ann"), QStringLiteral("m%1").arg(i), 100 + i);
    QuickMessagesController &qm = start();
    EXPECT_EQ(qm.badgeCount(), 99);
    select({0});
    EXPECT_EQ(qm.inboxCountField()->text(), QStringLiteral("150 Messages, 149 Unread"));
    EXPECT_EQ(qm.badgeCount(), 99);
    qm.endSession();
    EXPECT_EQ(qm.badgeCount(), 0);
}

TEST_F(QuickMessagesPane, RatingIsOfferedOnlyWhereItCountsAndHappensOnce) {
    struct Case {
        qint32 from;
        qint64 secondsAgo;
        bool away;
        int type;
        const char *state; // empty: the rating buttons show
        bool canReply;
    };
    const Case cases[] = {
        {101, 86399, false, quickmessage::Normal, "", true},
        {101, 86401, false, quickmessage::Normal, "Rating time expired", true},
        {7, 60, false, quickmessage::Normal, "Can't rate yourself", true},
        {101, 60, true, quickmessage::Normal, "Can't rate away message", false},
    };
    for (const Case &c : cases) {
        QVariantMap message{{qmkeys::userID, c.from},
                            {qmkeys::name, QStringLiteral("Ann")},
                            {qmkeys::subject, QStringLiteral("s")},
                            {qmkeys::isAwayMessage, c.away},
                            {qmkeys::messageType, c.type},
                            {qmkeys::receivedDate, session->date().addSecs(-c.secondsAgo)}};
        ASSERT_TRUE(inbox().addMessage(message, false));
        QuickMessagesController &qm = start();
        select({0});
        const QString state = QString::fromUtf8(c.state);
        EXPECT_EQ(shows(qm.ratePositiveButton()), state.isEmpty()) << c.state;
        if (!state.isEmpty()) {
            EXPECT_EQ(qm.ratingStateText()->text(), state);
        }
        EXPECT_EQ(isEnabled(qm.replyButton()), c.canReply) << c.state;
        inbox().deleteMessage(*inbox().messages().first());
    }

    const QMRecord message = receive(101, QStringLiteral("Ann"), QStringLiteral("rate me"));
    QuickMessagesController &qm = start();
    select({0});
    qm.ratePositiveButton()->click();
    EXPECT_EQ(quickmessage::intValue(*message, qmkeys::rating), quickmessage::Positive);
    EXPECT_EQ(qm.ratingStateText()->text(), QStringLiteral("Rated positive"));
    EXPECT_FALSE(shows(qm.ratePositiveButton()));
    qm.rate(quickmessage::Negative);
    EXPECT_EQ(quickmessage::intValue(*message, qmkeys::rating), quickmessage::Positive);
    EXPECT_EQ(ratings, (QList<QPair<qint32, int>>{{101, 1}}));
}

TEST_F(QuickMessagesPane, ASystemMessageCannotBeAnsweredOrRated) {
    receive(1, QStringLiteral("Service"), QStringLiteral("notice"), 60, quickmessage::System);
    QuickMessagesController &qm = start();
    select({0});
    EXPECT_FALSE(isEnabled(qm.replyButton()));
    EXPECT_FALSE(shows(qm.ratePositiveButton()));
    EXPECT_FALSE(shows(qm.ratingStateText()));
    qm.reply();
    EXPECT_TRUE(QuickMessageWindowController::windows().empty());
}

TEST_F(QuickMessagesPane, ReplyOpensAComposeWindowQuotingTheSelectedText) {
    const QuickMessageWindows opener;
    const QMRecord message = receive(101, QStringLiteral("Ann"), QStringLiteral("question"));
    QuickMessagesController &qm = start();
    select({0});
    QTextCursor cursor = qm.textView()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    qm.textView()->setTextCursor(cursor);
    qm.reply();
    ASSERT_EQ(QuickMessageWindowController::windows().size(), 1u);
    const QuickMessageWindowController *window = QuickMessageWindowController::windows().front();
    EXPECT_EQ(window->recipient().userID, 101);
    EXPECT_EQ(window->recipient().basePort, QuickMessagesController::kDefaultBasePort);
    ASSERT_TRUE(window->inReplyTo());
    EXPECT_EQ(window->inReplyTo()->value(qmkeys::uuid), message->value(qmkeys::uuid));
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral(">>>>\nquestion\n<<<<\n\n"));
}

TEST_F(QuickMessagesPane, BlurAndSharpenChangeTheStoredLevelStepByStep) {
    const QMRecord message = receive(101, QStringLiteral("Ann"), QStringLiteral("picture"), 60,
                                     quickmessage::Normal, redPicture());
    QuickMessagesController &qm = start();
    select({0});
    ASSERT_TRUE(shows(qm.blurButton()));
    EXPECT_FALSE(isEnabled(qm.sharpenButton()));
    qm.blurButton()->click();
    qm.blurButton()->click();
    EXPECT_EQ(qm.scrambleOverlay()->scrambleLevel(), 2);
    EXPECT_EQ(quickmessage::intValue(*message, qmkeys::scrambleLevel), 2);
    qm.sharpenButton()->click();
    EXPECT_EQ(quickmessage::intValue(*message, qmkeys::scrambleLevel), 1);
    EXPECT_TRUE(isEnabled(qm.sharpenButton()));
    // Shown again, the message keeps its level.
    select({});
    EXPECT_EQ(qm.scrambleOverlay()->scrambleLevel(), 0);
    select({0});
    EXPECT_EQ(qm.scrambleOverlay()->scrambleLevel(), 1);
}

TEST_F(QuickMessagesPane, DeletingSelectsTheNextRowAndEmptyingShowsNoMessage) {
    for (int i = 0; i < 4; ++i)
        receive(101, QStringLiteral("Ann"), QStringLiteral("m%1").arg(i), 100 + i);
    QuickMessagesController &qm = start();
    select({1, 3});
    qm.deleteSelected();
    EXPECT_EQ(inbox().messages().size(), 2);
    // The first deleted position (1) still exists: that row is selected and shown, so read.
    EXPECT_EQ(qm.inboxCountField()->text(), QStringLiteral("2 Messages, 1 Unread"));
    ASSERT_TRUE(qm.selectedMessage());
    EXPECT_EQ(qm.inboxTable()->selectionModel()->selectedRows().first().row(), 1);
    select({0, 1});
    qm.deleteSelected();
    EXPECT_TRUE(inbox().messages().isEmpty());
    EXPECT_FALSE(qm.selectedMessage());
    EXPECT_EQ(qm.messageLine()->text(), QStringLiteral("No message selected"));
}

TEST_F(QuickMessagesPane, TheOutboxShowsRecipientsAndFollowsNewCopies) {
    QuickMessagesController &qm = start();
    qm.showBox(QuickMessagesController::Outbox);
    EXPECT_EQ(qm.fromTitle()->text(), QStringLiteral("To:"));
    QVariantMap copy{{qmkeys::userID, 102},
                     {qmkeys::name, QStringLiteral("Bob")},
                     {qmkeys::subject, QStringLiteral("sent")}};
    ASSERT_TRUE(outbox().addMessage(copy, false));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNewOutboxMessageNotification));
    EXPECT_EQ(qm.outboxCountField()->text(), QStringLiteral("1 Message"));
    select({0});
    EXPECT_EQ(qm.nameField()->text(), QStringLiteral("Bob"));
    EXPECT_FALSE(isEnabled(qm.replyButton()));
    EXPECT_FALSE(shows(qm.ratePositiveButton()));
}

// The toolbar in the pane's own window: its buttons in their order, each enabled by the window's delegate,
// which asks the pane by the rules of its menu items; video mail needs nobody selected.
TEST_F(QuickMessagesPane, TheToolbarAsksTheWindowsDelegateAboutTheShownBoxAndItsSelection) {
    const QuickMessageWindows opener;
    receive(1, QStringLiteral("Service"), QStringLiteral("notice"), 120, quickmessage::System);
    receive(7, QStringLiteral("Bob"), QStringLiteral("hello"), 60);
    QuickMessagesController &qm = start();
    QWidget window;
    window.setLayout(new QVBoxLayout);
    window.layout()->addWidget(qm.view());
    QuickMessagesWindowDelegate delegate(qm, [] {});
    ActionRouter::setWindowDelegate(&window, &delegate);
    MenuValidator::setWindowDelegate(&window, &delegate);
    qm.setWindow(&window);

    const auto *first = qm.view()->findChild<QAbstractButton *>(QStringLiteral("sendMessageButton"));
    ASSERT_TRUE(first);
    QStringList order;
    const QLayout *row = first->parentWidget()->layout();
    for (int i = 0; i < row->count(); ++i)
        if (const QWidget *item = row->itemAt(i)->widget()) order << item->objectName();
    EXPECT_EQ(order.join(u' ').toStdString(),
              "sendMessageButton viewProfileButton inviteVideoChatButton sendVMailButton toolbarDivider "
              "replyButton deleteButton playButton progressBar detachButton");

    const auto enabledButtons = [&qm] {
        QStringList names;
        for (const char *name : {"sendMessageButton", "viewProfileButton", "inviteVideoChatButton",
                                 "sendVMailButton", "replyButton", "deleteButton", "playButton"})
            if (isEnabled(qm.view()->findChild<QAbstractButton *>(QLatin1String(name))))
                names << QLatin1String(name);
        return names.join(u' ');
    };
    const struct {
        const char *state;
        std::function<void()> make;
        const char *enabled;
    } cases[] = {
        {"nothing selected", [&] { select({}); }, "sendVMailButton"},
        {"a member's message", [&] { select({0}); },
         "sendMessageButton viewProfileButton sendVMailButton replyButton deleteButton"},
        {"a system message", [&] { select({1}); }, "sendVMailButton deleteButton"},
        // The inbox keeps its selection out of sight: the outbox's buttons act on the outbox only.
        {"the outbox shown",
         [&] {
             select({0});
             qm.showBox(QuickMessagesController::Outbox);
         },
         "sendVMailButton"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        qm.showBox(QuickMessagesController::Inbox);
        c.make();
        EXPECT_EQ(enabledButtons().toStdString(), c.enabled);
    }
    // A click on a disabled button's command does nothing: no compose window from the outbox.
    qm.view()->findChild<QAbstractButton *>(QStringLiteral("sendMessageButton"))->click();
    EXPECT_TRUE(QuickMessageWindowController::windows().empty());
    // An enabled one goes through the window's delegate to the pane: a message to the sender.
    qm.showBox(QuickMessagesController::Inbox);
    select({0});
    qm.view()->findChild<QAbstractButton *>(QStringLiteral("sendMessageButton"))->click();
    EXPECT_EQ(QuickMessageWindowController::windows().size(), 1U);
    ActionRouter::setWindowDelegate(&window, nullptr);
    MenuValidator::setWindowDelegate(&window, nullptr);
}

TEST_F(QuickMessagesPane, SavingProposesANameAndAFailedWriteShowsASheet) {
    receive(101, QStringLiteral("Ann"), QStringLiteral("first"), 300);
    receive(102, QStringLiteral("Bob"), QStringLiteral("second"), 100);
    QuickMessagesController &qm = start();
    QWidget host;
    host.setLayout(new QVBoxLayout);
    host.layout()->addWidget(qm.view());
    host.show();
    QAction save;
    save.setObjectName(QStringLiteral("saveDocumentAs:"));
    QAction print;
    print.setObjectName(QStringLiteral("customPrint:"));
    select({});
    EXPECT_FALSE(qm.validateMenuItem(save));
    EXPECT_FALSE(qm.validateMenuItem(print));
    select({0, 1});
    EXPECT_TRUE(qm.validateMenuItem(save));
    EXPECT_TRUE(qm.validateMenuItem(print));

    qm.saveDocumentAs();
    QFileDialog *panel = host.findChild<QFileDialog *>();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(), QStringLiteral("Quick Messages.odt"));
    // A folder stands where the file would go: the write fails and the member is told.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.odt")));
    emit panel->fileSelected(folder.filePath(QStringLiteral("taken.odt")));
    panel->close();
    QMessageBox *sheet = host.findChild<QMessageBox *>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->text().startsWith(QStringLiteral("The messages were not saved")));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("taken.odt"))).isDir());
    sheet->close();
}
