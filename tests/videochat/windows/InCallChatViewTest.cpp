// The chat's view offscreen: sending from the entry, links in what arrives, printing the transcript to
// PDF (read back with poppler's tools), and the entry's spell checking over the system's dictionary.
#include "videochat/windows/InCallChatView.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "support/TextContrast.h"
#include "ui/URLTextView.h"
#include "videochat/InCallChatController.h"
#include "videochat/windows/ChatEntryField.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {};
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

// Pixels of the widget's picture that are plainly red: the underline of a misspelled word.
int redPixels(QWidget &widget) {
    const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 110 && c.blue() < 110;
        }
    return red;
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
    ChatEntryField *entry = view->chatEntryView();
    entry->setText(QStringLiteral("hello there"));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(entry->text(), QString());
    EXPECT_EQ(view->chatTextView()->toPlainText(), QStringLiteral("Alice: hello there"));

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

TEST_F(InCallChatViewTest, TheEntryUnderlinesMisspelledWordsWhenTheMemberAsks) {
    SpellChecker english(QStringLiteral("en_US"));
    ASSERT_TRUE(english.hasDictionary()) << "hunspell-en-us is part of the test set-up";
    EXPECT_EQ(english.misspelledRanges(QStringLiteral("Thiss isn't rihgt, 42nd Street")),
              (QList<SpellChecker::Range>{{0, 5}, {12, 5}}));
    EXPECT_TRUE(english.suggestions(QStringLiteral("rihgt")).contains(QStringLiteral("right")));

    QWidget frame;
    ChatEntryField entry(&frame, &english);
    entry.resize(300, 30);
    frame.show();
    entry.setText(QStringLiteral("Thiss is wrongg"));
    EXPECT_TRUE(entry.misspelledRanges().isEmpty()) << "off until the member turns it on";
    EXPECT_EQ(redPixels(entry), 0);
    entry.setContinuousSpellCheckingEnabled(true);
    EXPECT_EQ(entry.misspelledRanges(), (QList<SpellChecker::Range>{{0, 5}, {9, 6}}));
    EXPECT_GT(redPixels(entry), 5);
    entry.setText(QStringLiteral("This is right"));
    EXPECT_TRUE(entry.misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(entry), 0);

    // The pane's entry follows the member's setting, as the setting's notification says.
    EXPECT_FALSE(view->chatEntryView()->isContinuousSpellCheckingEnabled());
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("checkSpellingAsYouType alice"));
    view->updateSpellingCheckerPreference();
    EXPECT_TRUE(view->chatEntryView()->isContinuousSpellCheckingEnabled());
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
    ChatEntryField *entry = view->chatEntryView();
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

// Every kind of line, on a dark palette: names, status lines and links stand out from the background, as
// the member's own colour settings would have them on a light one.
TEST_F(InCallChatViewTest, TranscriptLinesReadOnADarkPalette) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    URLTextView *transcript = view->chatTextView();
    transcript->setPalette(dark);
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
        EXPECT_GE(textcontrast::strongest(shot, line, dark.color(QPalette::Base)),
                  readablecolors::kMinimumContrast)
            << text.toStdString();
    EXPECT_EQ(lines.size(), 7);
    EXPECT_EQ(textcontrast::runsHardToRead(*transcript), QStringList());
    EXPECT_EQ(links(*chat->transcript()), QStringList{QStringLiteral("http://example.org")});
}
