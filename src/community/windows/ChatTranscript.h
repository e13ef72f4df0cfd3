#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>
#include <span>

class QTextDocument;

// The lines of a chat room's transcript: chat, action and status lines built as styled text from plain
// text (a line longer than kMaxLineCharacters is cut first), and the transcript that keeps only its last
// part. Works on documents only, so it runs without a window.
namespace chattranscript {

// Before an append, a transcript longer than this is cut back to its last kKeptCharacters.
inline constexpr int kTrimThreshold = 36864;
inline constexpr int kKeptCharacters = 32768;
// What the cut makes room for: a line, or a name, longer than this is cut to it before it is shown.
inline constexpr int kMaxLineCharacters = kTrimThreshold - kKeptCharacters;
// A document keeps every format it was ever given, those of the text cut off included, and lines bring
// formats of their own (each link its address): past this many, an append rebuilds the transcript from its
// text, which keeps only the formats in use.
inline constexpr int kMaxFormats = 1024;

// The colour of a status line of that type: 0 blue, 1 green, 2 grey, 3 purple, 4 red, others dark green.
QColor statusColor(int type);
// Own lines' name colour, and other members'.
QColor ownNameColor();
QColor otherNameColor();
QColor actionColor();

// "name: message" with the name part bold and coloured, the message with its web and mail links marked
// (no other scheme) and its emoticons as pictures.
std::unique_ptr<QTextDocument> chatLine(const QString &message, const QString &from, bool isSelf,
                                        bool isPrivate, const QFont &regular, const QFont &bold);
// "name action" in red, emoticons as pictures, no links.
std::unique_ptr<QTextDocument> actionLine(const QString &action, const QString &from, bool isPrivate,
                                          const QFont &regular);
std::unique_ptr<QTextDocument> statusLine(const QString &text, int type, const QFont &bold);

// Marks every word that is an http, https, ftp, gopher or mailto address as a link.
void markLinks(QTextDocument *document);

// Lines are only ever appended and cut off the front: the transcript keeps no undo history, which
// would hold every line ever shown.
void keepNoUndoHistory(QTextDocument *transcript);
// Trims the transcript, adds a line break in the regular font when it is not empty, then the line.
void append(QTextDocument *transcript, const QTextDocument &line, const QFont &regular);
// The same for each line in turn, in one edit, and with work in proportion to what is added: the
// transcript comes out as those appends one by one would leave it, but its front is cut once, and what
// they would have cut again is never inserted. Returns the position where the added text starts. (The
// rebuild that keeps the formats bounded empties the document first: a view of it keeps its place only
// if its owner puts it back.)
int append(QTextDocument *transcript, std::span<const QTextDocument *const> lines, const QFont &regular);
// The number of characters of the transcript's text.
int length(const QTextDocument &transcript);
// Sets every run of the document to its font family at pointSize.
void resizeFonts(QTextDocument *document, qreal pointSize);

} // namespace chattranscript
