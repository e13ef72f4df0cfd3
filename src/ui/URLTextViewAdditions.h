#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

class QTextDocument;

namespace urltextviewadditions {
// The address a word stands for: a word holding "://" is itself (only with the http, https, ftp,
// gopher or orvo scheme); "www.", "ftp." and "gopher." words get their scheme put in front; a
// "mailto:" word is itself. Anything else, and anything that is no valid address, is no link.
QUrl addressForWord(const QString &word);
// Which addresses become links: any the words stand for, or only those a browser or mail program
// opens (what other members write never opens inside the program).
enum class LinkScope { Any, BrowserOnly };
// Turns every word of the document that stands for an address into a link run of that colour.
// Words are maximal runs of characters that are neither blanks nor line ends. One pass over the text,
// and one change of the document however many links it finds.
void detectURLs(QTextDocument *document, const QColor &color, LinkScope scope = LinkScope::Any);
} // namespace urltextviewadditions
