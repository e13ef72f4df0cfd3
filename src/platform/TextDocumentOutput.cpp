/*
 * Saves a QTextDocument as OpenDocument text, or prints it on a paged device. Saving encodes the
 * document into an in-memory buffer and then commits the bytes through a QSaveFile. Printing works
 * on a clone, so the caller's document keeps its own page size.
 */
#include "platform/TextDocumentOutput.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <memory>

namespace textdocumentoutput {

bool saveAsOpenDocument(const QTextDocument &document, const QString &path, QString *error) {
    // The writer closes the device it is given, which a save file must not be: the document goes to
    // memory first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QTextDocumentWriter(&buffer, "ODF").write(&document)) {
        if (error)
            *error = QCoreApplication::translate("textdocumentoutput", "the text could not be written");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

void print(const QTextDocument &document, QPagedPaintDevice *device) {
    if (!device) return;
    device->setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    const std::unique_ptr<QTextDocument> copy(document.clone());
    // The clone's page size is the paint rectangle left inside the margins set just above, in
    // pixels at the device's logical horizontal resolution, so the margins must be set before this
    // line.
    copy->setPageSize(device->pageLayout().paintRectPixels(device->logicalDpiX()).size());
    copy->print(device);
}

} // namespace textdocumentoutput
