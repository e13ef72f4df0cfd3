#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class QTextDocument;

// The emoticon table and the parser that shows the text forms of emoticons as their pictures. The table
// is the property list "SmileyTable" among the program's resources: "SmileyList", an array of entries
// with "Filename" (the picture's base name, a PNG resource), "ASCII" (the text forms, in matching order)
// and "SmileyName". Main thread only.
namespace emoticons {

inline const QString smileyListKey = QStringLiteral("SmileyList");
inline const QString filenameKey = QStringLiteral("Filename");
inline const QString asciiKey = QStringLiteral("ASCII");
inline const QString smileyNameKey = QStringLiteral("SmileyName");
// Added by loadEmoticons: the picture's bytes, the picture itself and the name it goes by in documents.
inline const QString imageDataKey = QStringLiteral("imageData");
inline const QString imageKey = QStringLiteral("image");
inline const QString imageNameKey = QStringLiteral("imageString");

inline const QString kTableResource = QStringLiteral(":/SmileyTable.plist");
inline const QString kPictureFolder = QStringLiteral(":/emoticons");

// The entries of a table file as written, without pictures; empty when the file cannot be read.
QList<QVariantMap> readTable(const QString &tablePath = kTableResource);
// The entries with their pictures, in file order; none when any entry's picture cannot be read.
std::optional<QList<QVariantMap>> loadEmoticons(const QString &tablePath = kTableResource,
                                                const QString &pictureFolder = kPictureFolder);

// Replaces every text form that stands alone (its neighbours are the text's ends, blanks, tabs or line
// ends) by the emoticon's picture; where two entries list one form, the first one's picture. One pass
// over the text, however many forms it holds.
void parseEmoticons(QTextDocument *document, const QList<QVariantMap> &table);
// The same with the program's table, loaded on first use and kept; while it cannot be loaded nothing is
// replaced and the next call tries again.
void parseEmoticons(QTextDocument *document);
// Gives the document the pictures of the program's table, so text holding them can be pasted into it.
void addResources(QTextDocument *document);

} // namespace emoticons
