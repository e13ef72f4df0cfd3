#include "community/windows/ChatTranscript.h"

#include "foundation/OrvoUtils.h"
#include "platform/TextDocumentFonts.h"
#include "ui/Emoticons.h"
#include "ui/LinkHandler.h"
#include "ui/URLTextViewAdditions.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <algorithm>
#include <vector>

namespace chattranscript {

namespace {

QTextCharFormat format(const QFont &font, const QColor &color) {
    QTextCharFormat f;
    f.setFont(font);
    f.setForeground(color);
    return f;
}

std::unique_ptr<QTextDocument> newLine() {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    emoticons::addResources(document.get());
    return document;
}

// Nothing longer than a line may be is decorated, or laid out; the cut closes what it cuts through.
QString kept(const QString &text) {
    return orvoutils::cleanUpOutsideText(text, orvoutils::OutsideText::MessageText, kMaxLineCharacters);
}

} // namespace

QColor statusColor(int type) {
    switch (type) {
    case 0:
        return QColor::fromRgbF(0, 0, 1);
    case 1:
        return QColor::fromRgbF(0, 0.7f, 0);
    case 2:
        return QColor::fromRgbF(0.6f, 0.6f, 0.6f);
    case 3:
        return QColor::fromRgbF(0.7f, 0, 0.7f);
    case 4:
        return QColor::fromRgbF(1, 0, 0);
    default:
        return QColor::fromRgbF(0, 0.5f, 0);
    }
}

QColor ownNameColor() {
    return QColor::fromRgbF(0, 0.5f, 0.25f);
}

QColor otherNameColor() {
    return QColor::fromRgbF(0.4f, 0.4f, 1.0f);
}

QColor actionColor() {
    return QColor::fromRgbF(1, 0, 0);
}

std::unique_ptr<QTextDocument> chatLine(const QString &message, const QString &from, bool isSelf,
                                        bool isPrivate, const QFont &regular, const QFont &bold) {
    QString prefix;
    if (isPrivate && isSelf)
        prefix = QObject::tr("Private message to %1: ").arg(kept(from));
    else if (isPrivate)
        prefix = QObject::tr("%1 (private): ").arg(kept(from));
    else
        prefix = QStringLiteral("%1: ").arg(kept(from));
    auto body = newLine();
    QTextCursor(body.get()).insertText(kept(message), format(regular, QColor(Qt::black)));
    markLinks(body.get());
    emoticons::parseEmoticons(body.get());

    auto line = newLine();
    QTextCursor cursor(line.get());
    cursor.insertText(prefix, format(bold, isSelf ? ownNameColor() : otherNameColor()));
    cursor.insertFragment(QTextDocumentFragment(body.get()));
    return line;
}

std::unique_ptr<QTextDocument> actionLine(const QString &action, const QString &from, bool isPrivate,
                                          const QFont &regular) {
    const QString prefix =
        isPrivate ? QObject::tr("(private) %1 ").arg(kept(from)) : QStringLiteral("%1 ").arg(kept(from));
    auto line = newLine();
    QTextCursor(line.get()).insertText(kept(prefix + action), format(regular, actionColor()));
    emoticons::parseEmoticons(line.get());
    return line;
}

std::unique_ptr<QTextDocument> statusLine(const QString &text, int type, const QFont &bold) {
    auto line = newLine();
    QTextCursor(line.get()).insertText(kept(text), format(bold, statusColor(type)));
    return line;
}

void markLinks(QTextDocument *document) {
    urltextviewadditions::detectURLs(document, QColor(Qt::blue),
                                     urltextviewadditions::LinkScope::BrowserOnly);
}

void keepNoUndoHistory(QTextDocument *transcript) {
    // Turning it off compacts the document, so only when it is on.
    if (transcript && transcript->isUndoRedoEnabled()) transcript->setUndoRedoEnabled(false);
}

int length(const QTextDocument &transcript) {
    return transcript.characterCount() - 1; // the document's closing paragraph mark is no character
}

void append(QTextDocument *transcript, const QTextDocument &line, const QFont &regular) {
    const QTextDocument *const lines[] = {&line};
    append(transcript, lines, regular);
}

namespace {

// What one line adds: the line break before it (none in an empty transcript), then the line.
struct Piece {
    int lineBreak;
    int characters;
};

// Emptying a document is what forgets its formats; its pictures go with them.
void dropUnusedFormats(QTextDocument *transcript) {
    const QTextDocumentFragment text(transcript);
    transcript->clear();
    emoticons::addResources(transcript);
    QTextCursor(transcript).insertFragment(text);
}

// The text of the line from its offset on.
QTextDocumentFragment tail(const QTextDocument &line, int offset) {
    if (offset == 0) return QTextDocumentFragment(&line);
    QTextCursor cursor(const_cast<QTextDocument *>(&line));
    cursor.setPosition(offset);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return QTextDocumentFragment(cursor);
}

} // namespace

// Appends one by one cut only the front, so the transcript is always the end of all that was ever
// appended: its length says how much of it stays, and that follows from the lengths alone.
int append(QTextDocument *transcript, std::span<const QTextDocument *const> lines, const QFont &regular) {
    if (!transcript) return 0;
    keepNoUndoHistory(transcript);
    const int current = length(*transcript);
    std::vector<Piece> pieces;
    pieces.reserve(lines.size());
    qint64 kept = current;
    qint64 total = current;
    for (const QTextDocument *line : lines) {
        if (kept > kTrimThreshold) kept = kKeptCharacters;
        const Piece piece{kept > 0 ? 1 : 0, length(*line)};
        kept += piece.lineBreak + piece.characters;
        total += piece.lineBreak + piece.characters;
        pieces.push_back(piece);
    }
    qint64 cut = total - kept; // characters off the front of the transcript and the lines together

    QTextCursor cursor(transcript);
    cursor.beginEditBlock();
    if (const int fromTranscript = int(std::min<qint64>(cut, current)); fromTranscript > 0) {
        cursor.setPosition(0);
        cursor.setPosition(fromTranscript, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cut -= fromTranscript;
    }
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    QTextCharFormat plain;
    plain.setFont(regular);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece piece = pieces[i];
        if (cut >= piece.lineBreak + piece.characters) {
            cut -= piece.lineBreak + piece.characters;
            continue;
        }
        if (piece.lineBreak > 0 && cut == 0) cursor.insertText(QStringLiteral("\n"), plain);
        const int offset = int(std::max<qint64>(0, cut - piece.lineBreak));
        cut = 0;
        cursor.insertFragment(tail(*lines[i], offset));
    }
    cursor.endEditBlock();
    if (transcript->allFormats().size() > kMaxFormats) dropUnusedFormats(transcript);
    return start;
}

void resizeFonts(QTextDocument *document, qreal pointSize) {
    textdocumentfonts::resize(document, pointSize);
}

} // namespace chattranscript
