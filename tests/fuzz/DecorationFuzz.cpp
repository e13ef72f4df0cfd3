// Lines as the transcripts decorate them before showing them: a chat room's chat and action lines, and
// a call's chat lines through its view's decoration into the call's transcript, which keeps its last
// part. Decoration only adds: what the member reads is the line made fit to show within the length a
// line may have, with pictures only of the emoticon table and links only a browser or mail program opens.

#include "FuzzSupport.h"

#include "community/windows/ChatTranscript.h"
#include "foundation/OrvoUtils.h"
#include "ui/LinkHandler.h"
#include "videochat/InCallChatController.h"
#include "videochat/windows/InCallChatView.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

InCallChatController *g_chat = nullptr;

// The text as a document holds it: line ends and frame marks become paragraph ends.
QString asDocumentText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar end : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(0xFDD0), QChar(0xFDD1)})
        text.replace(end, u'\n');
    return text;
}

// What the member reads: the document's text with each picture read as the form it stands for.
QString readBack(const QTextDocument &document) {
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) text += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) {
                text += fragment.text();
                continue;
            }
            for (qsizetype i = 0; i < fragment.length(); ++i)
                text += format.property(QTextFormat::UserProperty).toString();
        }
    }
    return text;
}

// Pictures only of the emoticon table; links only where a browser or mail program goes, when any.
void checkDecoration(const QTextDocument &document, bool linksAllowed) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                FUZZ_CHECK(format.toImageFormat().name().startsWith(QLatin1String("emoticon:")));
            if (format.isAnchor())
                FUZZ_CHECK(linksAllowed && LinkHandler::isBrowserScheme(
                                               QUrl(format.anchorHref(), QUrl::StrictMode).scheme()));
        }
}

// The line made fit to show within a line's length, as the document holds it.
QString kept(const QString &text, int length) {
    return asDocumentText(orvoutils::cleanUpOutsideText(text, orvoutils::OutsideText::MessageText, length));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv, true);
    // Kept for the life of the process, as a call's chat and its pane are.
    g_chat = new InCallChatController;
    new InCallChatView(nullptr, g_chat);
    return 0;
}

// The input is a received line, UTF-8 as the links decode it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzsupport::bytes(data, size));
    const QString from = QStringLiteral("Ann");
    const QFont font;

    const auto chat = chattranscript::chatLine(text, from, false, false, font, font);
    FUZZ_CHECK(readBack(*chat) ==
               from + QStringLiteral(": ") + kept(text, chattranscript::kMaxLineCharacters));
    checkDecoration(*chat, true);
    const auto action = chattranscript::actionLine(text, from, false, font);
    FUZZ_CHECK(readBack(*action) ==
               kept(from + QStringLiteral(" ") + text, chattranscript::kMaxLineCharacters));
    checkDecoration(*action, false);

    g_chat->processChatMessage(text, from, false, nullptr);
    const QTextDocument &transcript = *g_chat->transcript();
    // A peer's line is made fit to show as it enters the call's transcript.
    FUZZ_CHECK(
        readBack(transcript)
            .endsWith(from + QStringLiteral(": ") + kept(text, InCallChatController::kMaxLineCharacters)));
    checkDecoration(transcript, true);
    FUZZ_CHECK(g_chat->length() <= InCallChatController::kTrimThreshold + 1 + from.size() + 2 +
                                       InCallChatController::kMaxLineCharacters);
    FUZZ_CHECK(transcript.availableUndoSteps() == 0);
    fuzzsupport::settle();
    return 0;
}
