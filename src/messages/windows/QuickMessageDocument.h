#pragma once

#include "messages/QMRecordPool.h"
#include "platform/OpenDocumentWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QMManager;
class QPrinter;
class QTextDocument;

// Quick messages as one styled document to save or print: a block for each message (its picture, From or
// To, Date and Subject lines, its text and a link to its clip), separated by a separator picture. Saved
// as OpenDocument text: the pictures are embedded by the text writer, and each clip goes into the same
// package as "<uuid>.aiff".
class QuickMessageDocument {
public:
    struct Clip {
        QString fileName; // "<uuid>.aiff"
        QByteArray aiff;
    };

    // The blocks of these messages of one box, in the order given.
    static std::unique_ptr<QuickMessageDocument> fromMessages(const QList<QMRecord> &records, QMManager &box,
                                                              bool isInbox);
    ~QuickMessageDocument();
    QuickMessageDocument(const QuickMessageDocument &) = delete;
    QuickMessageDocument &operator=(const QuickMessageDocument &) = delete;

    QTextDocument &document() const { return *document_; }
    const QList<Clip> &clips() const { return clips_; }

    // The OpenDocument package with the clips in it; empty when it could not be made.
    QByteArray package() const;
    // Writes the package beside the file and renames it over the file once complete, so a failed save
    // leaves an existing file as it was. False with the reason in error.
    bool save(const QString &path, QString *error = nullptr) const;
    // Prints a copy laid out for the printer's page; false when the printer reported an error.
    bool print(QPrinter &printer) const;

    // An AIFF file of the clip's samples: 16-bit big-endian mono at 8000 a second; no samples when the
    // clip cannot be decoded.
    static QByteArray createAIFFDataFromAudio(const QByteArray &gsm);
    // The file name proposed for the subjects of the selected messages: the subject of a single one,
    // "Quick Messages" for several, "Quick Message" when that leaves nothing; never with a "/" or a NUL
    // in it, nor a leading dot.
    static QString proposedFileName(const QStringList &subjects);
    static QImage separatorPicture();

private:
    QuickMessageDocument();
    QList<OpenDocumentWriter::Attachment> attachments() const;
    void appendMessage(const QMHeader &record, QMManager &box, bool isInbox);
    void appendSeparator();

    std::unique_ptr<QTextDocument> document_;
    QList<Clip> clips_;
};
