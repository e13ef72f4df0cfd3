#pragma once

#include <QString>

class QTextDocument;

// Writes styled text, pictures included, as an OpenDocument text file: the document is made in memory,
// written beside the file and renamed over it once complete, so a failed save leaves any old file whole.
class OpenDocumentWriter {
public:
    // False, with the reason in error when given, when the file could not be written.
    static bool write(const QTextDocument &document, const QString &path, QString *error = nullptr);
};
