#include "platform/OpenDocumentWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>

bool OpenDocumentWriter::write(const QTextDocument &document, const QString &path, QString *error) {
    // The writer closes the device it is given, which a save file must not be: memory first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QTextDocumentWriter(&buffer, "ODF").write(&document)) {
        if (error)
            *error = QCoreApplication::translate("OpenDocumentWriter", "the text could not be written");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
