// The chat's view offscreen: sending from the entry, links in what arrives, printing the transcript to
// PDF (read back with poppler's tools), and the entry's spell checking following the member's setting.
#include "videochat/windows/InCallChatView.h"
#include "support/EventWait.h"

#include "foundation/OrvoUtils.h"
#include "platform/LongestStall.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "support/CallRecorder.h"
#include "support/HeapUse.h"
#include "support/ProgressWait.h"
#include "support/RecordingTcpServer.h"
#include "support/Sanitizers.h"
#include "support/TextContrast.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui/URLTextView.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/InCallChatController.h"
#include "videochat/VideoChatController.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kEventWaitMs)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The links of the transcript, in order.
QStringList links(const QTextDocument &document) {
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) found << it.fragment().charFormat().anchorHref();
    return found;
}

class InCallChatViewTest : public ::testing::Test {
protected:
    InCallChatViewTest() {
        session.reset();
        session.setUserName(QStringLiteral("alice"));
        session.setDisplayName(QStringLiteral("Alice"));
        view = new InCallChatView(&window, chat.get());
        window.resize(400, 300);
        view->resize(400, 300);
        window.show();
    }
    ~InCallChatViewTest() override {
        UserDefaults::standardUserDefaults().setObject(QVariant(),
                                                       QStringLiteral("checkSpellingAsYouType alice"));
    }

    LoginSession session;
    std::unique_ptr<InCallChatController> chat = std::make_unique<InCallChatController>();
    QWidget window;
    InCallChatView *view = nullptr;
};

} // namespace

TEST_F(InCallChatViewTest, ReturnSendsTheEntrysLineAndOnlyWebAndMailAddressesBecomeLinks) {
    QLineEdit *entry = view->chatEntryView();
    entry->setText(QStringLiteral("hello there"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(entry->text(), QString());
    EXPECT_EQ(view->chatTextView()->toPlainText(), QStringLiteral("Alice: hello there"));
    // A pasted line goes out and shows as the entry holds it: on one line, without what cannot be seen.
    entry->insert(QStringLiteral("first line\nsecond\tline \x01"
                                 "ACTION waves\x01"));
    EXPECT_EQ(entry->text(), QStringLiteral("first line second line ACTION waves"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(view->chatTextView()->toPlainText().split(u'\n').last(),
              QStringLiteral("Alice: first line second line ACTION waves"));

    chat->processChatMessage(QStringLiteral("see http://example.org/a and www.example.net or "
                                            "mailto:bob@example.org but not orvo://JoinCommunityRoom?x=1 "
                                            "javascript:alert(1) file:///etc/passwd"),
                             QStringLiteral("Bob"), false, nullptr);
    EXPECT_EQ(links(*chat->transcript()),
              (QStringList{QStringLiteral("http://example.org/a"), QStringLiteral("http://www.example.net"),
                           QStringLiteral("mailto:bob@example.org")}));
}

TEST_F(InCallChatViewTest, TheTranscriptPrintsOnA4WithinItsMargins) {
    chat->processAdminMessage(QStringLiteral("VideoChat started"), 0);
    chat->processChatMessage(QStringLiteral("printed words"), QStringLiteral("Bob"), false, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("transcript.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    view->printTranscript(&printer);

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("VideoChat started"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Bob: printed words"))) << text.toStdString();
    // The words start an inch in from the paper's left edge, or a little more.
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"")).match(boxes);
    ASSERT_TRUE(first.hasMatch()) << boxes.toStdString();
    EXPECT_GE(first.captured(1).toDouble(), 71.0);
    EXPECT_LT(first.captured(1).toDouble(), 90.0);
    EXPECT_GE(first.captured(2).toDouble(), 71.0);
}

TEST_F(InCallChatViewTest, TheEntryChecksSpellingAsTheMembersSettingSays) {
    // The entry follows the member's setting, as the setting's notification says.
    EXPECT_FALSE(view->chatEntrySpelling()->isContinuousSpellCheckingEnabled());
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("checkSpellingAsYouType alice"));
    view->updateSpellingCheckerPreference();
    EXPECT_TRUE(view->chatEntrySpelling()->isContinuousSpellCheckingEnabled());
}

TEST_F(InCallChatViewTest, AViewOutlivesItsChat) {
    chat->processAdminMessage(QStringLiteral("VideoChat started"), 0);
    chat.reset();
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(view->chatTextView()->toPlainText(), QString());
    view->clear();
    view->sendChat();
}

// The session's end drops the words of the call: the transcript and the line the member had begun. The
// transcript's own Clear leaves the line being typed.
TEST_F(InCallChatViewTest, ResettingTheChatEmptiesTheTranscriptAndTheHalfTypedLine) {
    QLineEdit *entry = view->chatEntryView();
    chat->processChatMessage(QStringLiteral("for alice only"), QStringLiteral("Bob"), false, nullptr);
    entry->setText(QStringLiteral("half a li"));
    chat->clear();
    EXPECT_TRUE(view->chatTextView()->toPlainText().isEmpty());
    EXPECT_EQ(entry->text(), QStringLiteral("half a li"));

    chat->processChatMessage(QStringLiteral("for alice only"), QStringLiteral("Bob"), false, nullptr);
    chat->reset();
    EXPECT_TRUE(view->chatTextView()->toPlainText().isEmpty());
    EXPECT_TRUE(entry->text().isEmpty());
}

// Every kind of line, on a dark, a mid-grey and a light palette: names, status lines and links stand out
// from the background, and the lines already shown are coloured again for the new look, from the colours
// they were given (a colour that reads there stays exactly as given).
TEST_F(InCallChatViewTest, TranscriptLinesReadInEveryLook) {
    const struct {
        const char *what;
        QColor base, text;
    } looks[] = {
        {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xe8, 0xe8, 0xe8)},
        {"light", Qt::white, Qt::black},
        {"mid grey", QColor(0x7f, 0x7f, 0x7f), Qt::black},
        {"light again", Qt::white, Qt::black},
    };
    URLTextView *transcript = view->chatTextView();
    // The blue status line reads on white as it is.
    const auto blueStatusLine = [this] {
        const QTextBlock block = chat->transcript()->findBlockByNumber(3);
        return block.begin().fragment().charFormat().foreground().color();
    };
    for (const auto &look : looks) {
        SCOPED_TRACE(look.what);
        QPalette palette;
        palette.setColor(QPalette::Base, look.base);
        palette.setColor(QPalette::Text, look.text);
        transcript->setPalette(palette);
        // What the last look showed.
        EXPECT_EQ(textcontrast::runsHardToRead(*transcript), QStringList());
        if (look.base == QColor(Qt::white) && !chat->transcript()->isEmpty()) {
            EXPECT_EQ(blueStatusLine(), InCallChatController::adminColor(3));
        }

        chat->clear();
        for (int type = 0; type <= 4; ++type)
            chat->processAdminMessage(QStringLiteral("status line %1").arg(type), type);
        view->chatEntryView()->setText(QStringLiteral("my own words"));
        view->sendChat();
        chat->processChatMessage(QStringLiteral("look at http://example.org"), QStringLiteral("Bob"), false,
                                 nullptr);
        QCoreApplication::processEvents();

        const QImage shot = transcript->viewport()->grab().toImage();
        const auto lines = textcontrast::linesInSight(*transcript);
        for (const auto &[text, line] : lines)
            EXPECT_GE(textcontrast::strongest(shot, line, look.base), readablecolors::kMinimumContrast)
                << text.toStdString();
        EXPECT_EQ(lines.size(), 7);
        EXPECT_EQ(textcontrast::runsHardToRead(*transcript), QStringList());
        EXPECT_EQ(links(*chat->transcript()), QStringList{QStringLiteral("http://example.org")});
    }
}

namespace {

// The call's chat and its view on screen, in a call relayed by a node that the test plays.
class RelayedChatLines : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true}, {QStringLiteral("useRealTimeAudio"), false}});
        session.reset();
        session.setUserID(7);
        session.setDisplayName(QStringLiteral("Me"));
        session.setLoginState(LoginSession::Running);
        call = std::make_unique<VideoChatController>();
        call->setView(&recorder);
        call->setFramePipeline(&recorder);
        chat = std::make_unique<InCallChatController>(call.get());
        window = std::make_unique<QWidget>();
        view = new InCallChatView(window.get(), chat.get());
        window->resize(400, 300);
        view->resize(400, 300);
        window->show();
        ASSERT_TRUE(call->addParticipant(
            std::make_shared<VideoChatParticipant>(42, QStringLiteral("Bob"), QStringLiteral("127.0.0.1"),
                                                   node.port(), QString(), false, false, true)));
        ConferenceNodeController::initWithHost(QStringLiteral("127.0.0.1"), node.port());
        ASSERT_TRUE(QTest::qWaitFor([this] { return node.received.contains("PUB;1.0;7;Me<E>"); }, 30000));
        node.send("PAK;4010<E>");
    }

    // Waits until the condition holds for as long as the chat keeps taking what the node sends: it gives
    // up only when for a while no line was shown and the node handed on no byte.
    bool waitWhileLinesCome(const std::function<bool()> &done) {
        qint64 shown = 0;
        const QMetaObject::Connection counting =
            QObject::connect(chat.get(), &InCallChatController::chatLineShown, [&shown] { ++shown; });
        const bool held = waitWhileProgressing(done, [&] {
            const QTcpSocket *peer = node.peer;
            return (shown << 40) + (peer ? peer->bytesToWrite() : 0);
        });
        QObject::disconnect(counting);
        return held;
    }
    void TearDown() override {
        window.reset();
        chat.reset();
        call.reset();
        (void)QTest::qWaitFor([] { return ConferenceNodeController::pendingControllers().empty(); },
                              kEventWaitMs);
    }

    LoginSession session;
    RecordingTcpServer node;
    CallRecorder recorder;
    std::unique_ptr<VideoChatController> call;
    std::unique_ptr<InCallChatController> chat;
    std::unique_ptr<QWidget> window;
    InCallChatView *view = nullptr;
};

// Counts the paints of a widget, and notes the count each time the chat shows a line.
class Paints : public QObject {
public:
    Paints(QWidget *widget, InCallChatController *chat) {
        widget->installEventFilter(this);
        QObject::connect(chat, &InCallChatController::chatLineShown, this, [this] { atLastLine_ = count_; });
    }
    // Whether the widget was drawn since the chat's last line.
    bool drawnSinceTheLastLine() const { return count_ > atLastLine_; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++count_;
        return false;
    }

private:
    int count_ = 0;
    int atLastLine_ = 0;
};

} // namespace

// What a relay node hands on, however hostile, shows as written, in colours that read, and never freezes the
// window, nor costs more memory than the transcript it keeps.
TEST_F(RelayedChatLines, HostileLinesKeepTheWindowAnsweringAndTheMemoryBounded) {
    const QByteArray markup = "<img src=\"/dev/zero\"><a href=\"file:///etc/passwd\">x</a>";
    const struct {
        const char *what;
        QByteArray message;
        int count;
    } rows[] = {
        {"markup", "TXT;1;" + markup + ";" + markup + "<E>", 1},
        {"a line of 32,000 emoticons", "TXT;1;Bob;" + QByteArray(":) ").repeated(32000) + "<E>", 1},
        {"an address as long as a message may be", "TXT;1;Bob;www." + QByteArray(1000000, 'x') + "<E>", 1},
        {"a flood of short lines", QByteArray("TXT;1;Bob;hi<E>"), sanitizers::active() ? 1000 : 30000},
    };
    int rowNumber = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row ends with a line of its own, which tells that the node's lines have all been read.
        const QByteArray end = "end " + QByteArray::number(++rowNumber);
        const long long heapBefore = heapuse::bytesInUse();
        LongestStall stall;
        stall.reset();
        Paints paints(view->chatTextView()->viewport(), chat.get());
        QElapsedTimer took;
        took.start();
        node.send(row.message.repeated(row.count) + "TXT;1;Bob;" + end + "<E>");
        ASSERT_TRUE(waitWhileLinesCome([&] {
            return chat->transcript()->lastBlock().text() ==
                   QStringLiteral("Bob: ") + QString::fromLatin1(end);
        }));
        // The view lays the lines out and draws them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.drawnSinceTheLastLine(); }, 30000));
        const long long grown = heapuse::bytesInUse() - heapBefore;
        std::printf("%s: %lld ms, longest turn %.1f ms, heap %+lld KB\n", row.what, took.elapsed(),
                    stall.longestMs(), grown / 1024);
        // A line laid out at once holds the window for seconds; a loaded machine can make a turn of tens of
        // milliseconds take several times as long.
        if (!sanitizers::active()) {
            EXPECT_LT(stall.longestMs(), 1000);
        }
        // The transcript, its lines and their layout: a few megabytes at most, however much was sent.
        EXPECT_LT(grown, 16LL * 1024 * 1024);
        EXPECT_EQ(chat->transcript()->availableUndoSteps(), 0);
        // Every line came in colours that read, whatever the look.
        EXPECT_EQ(textcontrast::runsHardToRead(*view->chatTextView()), QStringList());
        if (rowNumber == 1) {
            // The sender's name shows as display names from outside do; the line as written.
            const QString sender = orvoutils::cleanUpDisplayName(QString::fromUtf8(markup));
            EXPECT_TRUE(chat->transcript()->toPlainText().contains(sender + QStringLiteral(": ") +
                                                                   QString::fromUtf8(markup)));
        }
    }
}
