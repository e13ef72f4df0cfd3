#pragma once

#include <QByteArray>
#include <QString>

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
// The kinds of text that arrive from outside (the service, a server, a peer, a file), each with the most
// characters (UTF-16 units) it keeps: bounds no member meets, so that no text can set a window's size or
// stall its layout.
enum class OutsideText {
    DisplayName,  // a member's name; a member chooses at most 20 characters
    OneLine,      // a location, a group, a room, a place or a server's name, an interest, a comment
    Address,      // a homepage or another link
    SeveralLines, // a profile comment, a welcome, a server's message
};
inline constexpr qsizetype kMaxDisplayNameLength = 64;
inline constexpr qsizetype kMaxOneLineTextLength = 300;
inline constexpr qsizetype kMaxAddressLength = 2048;
inline constexpr qsizetype kMaxSeveralLinesLength = 4096;
// The most characters a text of that kind keeps.
qsizetype maxOutsideTextLength(OutsideText kind);
// A text from outside made fit to show: control characters and direction-formatting characters (which
// would reorder or hide the text beside it) go, but for the line feeds and tabs of a text of several
// lines; runs of one repeated blank or punctuation character in a name shrink to one; the rest is cut to
// the kind's bound without splitting a surrogate pair. wasCut, when given, tells whether anything was
// cut off.
QString cleanUpOutsideText(const QString &text, OutsideText kind, bool *wasCut = nullptr);
// cleanUpOutsideText for a display name.
QString cleanUpDisplayName(const QString &text, bool *wasCut = nullptr);
// Creates a new empty file "<temp folder>/orvo.XXXXXXXX" (mode 0600, exclusively) and answers its
// absolute path; empty when no file could be created.
QString tempFilePath();

// Leading decimal digits (after blanks and an optional sign) as the services write numbers, clamped to
// 32 bits; 0 when there are none. Unlike stringutils::intValue, no octal or hexadecimal.
qint32 decimalValue(const QString &text);

} // namespace orvoutils
