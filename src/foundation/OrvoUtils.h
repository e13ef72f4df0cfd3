#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text helpers shared by the protocol readers and the composers.
namespace orvoutils {

// UTF-8, then Windows-1252, Windows-1250, ASCII; when none fits, Windows-1252 byte per character,
// so one stray byte never drops a whole message.
QString stringWithDataBestEncoding(const QByteArray &data);
// Percent/plus decoding of the bytes, then as stringWithDataBestEncoding.
QString stringWithURLEncodedData(const QByteArray &data);
// Number of bytes of the text's UTF-8 form.
qsizetype utf8Length(const QString &text);
// Longest leading part of at most n characters whose UTF-8 form has at most n bytes.
QString truncateToUTF8Length(const QString &text, qsizetype n);
// At most the first n characters. Neither truncation leaves half a surrogate pair behind.
QString truncateToLength(const QString &text, qsizetype n);
// The kinds of text that arrive from outside (the service, a server, a peer or a file), each with the most
// characters (UTF-16 units) and lines it keeps: bounds no member meets, so that no text can set a window's
// size or stall its layout.
enum class OutsideText {
    DisplayName,  // a member's name; a member chooses at most 20 characters
    OneLine,      // a location, a group, a room, a place or a server's name, an interest, a comment
    Address,      // a homepage, another link, a host's address
    SeveralLines, // a profile comment, a welcome, a server's message: shown in a label or a message box
    Subject,      // a quick message's subject
    MessageText,  // a quick message's text, a chat line: shown in a text view that scrolls
};
inline constexpr qsizetype kMaxDisplayNameLength = 64;
inline constexpr qsizetype kMaxOneLineTextLength = 300;
inline constexpr qsizetype kMaxAddressLength = 2048;
inline constexpr qsizetype kMaxSeveralLinesLength = 4096;
// A member's program sends no longer subject or text.
inline constexpr qsizetype kMaxSubjectLength = 75;
inline constexpr qsizetype kMaxMessageTextLength = 32767;
// The lines a text of several lines keeps: no real note has as many, and a box of them still fits a screen.
inline constexpr qsizetype kMaxSeveralLinesLines = 40;
// Combining marks kept after one base character, as many as Unicode's stream-safe format lets through:
// more only pile up on one letter and make its layout crawl.
inline constexpr qsizetype kMaxCombiningMarks = 30;
// The embeddings and isolates one line keeps, each with its closer: as many as the layout's bidirectional
// algorithm honours whatever their order (openers of one direction nest two levels apart, and 62 of them
// stay within its depth of 125), far more than any writer uses on one line, and few enough that a line of
// them lays out in well under a millisecond. Laying a line out costs more than in proportion to the
// direction changes it holds, as they take no room and may all fall on one line on the screen: 16,000
// held the window for seconds.
inline constexpr qsizetype kMaxDirectionOpeners = 62;
// The interests of one profile that are kept: no real profile has as many.
inline constexpr qsizetype kMaxInterestCount = 100;
// The most characters a text of that kind keeps.
qsizetype maxOutsideTextLength(OutsideText kind);
// The most lines it keeps: 1 for a kind of one line, 0 for no bound but its length.
qsizetype maxOutsideTextLines(OutsideText kind);
// What the clean-up cut off, beside what it dropped.
struct OutsideTextCut {
    bool length = false; // the rest beyond the kind's length
    bool lines = false;  // the lines beyond the kind's lines
    bool any() const { return length || lines; }
};
// A text from outside made fit to show, as its kind:
// - control characters go. A kind of several lines keeps its line feeds and tabs, and a carriage return
//   (alone or before a line feed), a line separator and a paragraph separator become one line feed; a kind
//   of one line shows each line break and tab as a blank, so words stay apart;
// - a name or an address keeps no direction formatting at all. The other kinds drop the overrides (with
//   the closers that would end them) and unmatched closers, keep the first kMaxDirectionOpeners
//   embeddings and isolates of each line and drop the rest with their closers, and close every embedding
//   and isolate still open at the end of its line, so that none reaches past its own text; the marks a
//   right-to-left writer uses stay;
// - at most kMaxCombiningMarks combining marks follow one character; the rest go;
// - runs of one repeated blank or punctuation character in a name shrink to one;
// - the rest is cut to the kind's length and lines, without splitting a surrogate pair and leaving room
//   for the closers; a text cut at its lines ends with "…" where room is left.
// Cleaning up a cleaned text changes nothing. cut, when given, tells what was cut off.
QString cleanUpOutsideText(const QString &text, OutsideText kind, OutsideTextCut *cut = nullptr);
// As above, within `most` characters where that is fewer than the kind keeps: where a text cleaned up
// before is cut to show, so that the cut closes what it cuts through.
QString cleanUpOutsideText(const QString &text, OutsideText kind, qsizetype most,
                           OutsideTextCut *cut = nullptr);
// As above; wasCut tells whether anything was cut off.
QString cleanUpOutsideText(const QString &text, OutsideText kind, bool *wasCut);
// cleanUpOutsideText for a display name.
QString cleanUpDisplayName(const QString &text, bool *wasCut = nullptr);
// The first `most` texts of a list from outside, each cleaned up as its kind; wasCut, when given, tells
// whether the list or one of its texts was cut.
QStringList cleanUpOutsideList(const QStringList &texts, OutsideText kind, qsizetype most,
                               bool *wasCut = nullptr);
// A text of the member's own that a server brings back (their name, location or comment): kept as the
// member typed it, which is how it is sent again, but for control characters, which no field of one line
// takes, and cut to `most` characters without splitting a pair. Where it shows, it is made fit to show.
QString cleanUpOwnText(const QString &text, qsizetype most, bool *wasCut = nullptr);
// As above, within the length of a kind; a kind of several lines keeps the member's line feeds and tabs,
// and a carriage return (alone or before a line feed) becomes one line feed.
QString cleanUpOwnText(const QString &text, OutsideText kind, bool *wasCut = nullptr);
// Creates a new empty file "<temp folder>/orvo.XXXXXXXX" (mode 0600, exclusively) and answers its
// absolute path; empty when no file could be created.
QString tempFilePath();

// Leading decimal digits (after blanks and an optional sign) as the services write numbers, clamped to
// 32 bits; 0 when there are none. Unlike stringutils::intValue, no octal or hexadecimal.
qint32 decimalValue(const QString &text);

} // namespace orvoutils
