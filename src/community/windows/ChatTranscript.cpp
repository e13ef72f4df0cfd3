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

// Nothing longer than a line may be is decorated, or laid out.
QString kept(const QString &text) {
    return orvoutils::truncateToLength(text, kMaxLineCharacters);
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
    if (!transcript) return;
    keepNoUndoHistory(transcript);
    QTextCursor cursor(transcript);
    cursor.beginEditBlock();
    const int current = length(*transcript);
    if (current > kTrimThreshold) {
        cursor.setPosition(0);
        cursor.setPosition(current - kKeptCharacters, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    if (length(*transcript) > 0) {
        QTextCharFormat plain;
        plain.setFont(regular);
        cursor.insertText(QStringLiteral("\n"), plain);
    }
    cursor.insertFragment(QTextDocumentFragment(&line));
    cursor.endEditBlock();
}

void resizeFonts(QTextDocument *document, qreal pointSize) {
    textdocumentfonts::resize(document, pointSize);
}

} // namespace chattranscript
