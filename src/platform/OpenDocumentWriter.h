#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QTextDocument;

// Writes styled text, pictures included, as an OpenDocument text file: the document is made in memory,
// written beside the file and renamed over it once complete, so a failed save leaves any old file whole.
// A picture the text shows many times (an emoticon) is stored in the package once.
class OpenDocumentWriter {
public:
    // A file that goes into the package beside the text (a sound the text links to), listed in the
    // package's manifest and stored byte for byte.
    struct Attachment {
        QString fileName;
        QString mediaType;
        QByteArray data;
    };

    // False, with the reason in error when given, when the file could not be written.
    static bool write(const QTextDocument &document, const QString &path, QString *error = nullptr,
                      const QList<Attachment> &attachments = {});
    // The package's bytes; empty when it could not be made.
    static QByteArray package(const QTextDocument &document, const QList<Attachment> &attachments = {});
};
