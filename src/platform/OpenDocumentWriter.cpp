#include "platform/OpenDocumentWriter.h"

#include "platform/ZipPackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>

namespace {

const QString kManifestName = QStringLiteral("META-INF/manifest.xml");

// The manifest with an entry for each attachment, before its closing tag; empty when it has none.
QByteArray withEntries(QByteArray manifest, const QList<OpenDocumentWriter::Attachment> &attachments) {
    const QByteArray closing = "</manifest:manifest>";
    const qsizetype at = manifest.lastIndexOf(closing);
    if (at < 0) return {};
    QByteArray entries;
    for (const OpenDocumentWriter::Attachment &attachment : attachments)
        entries += " <manifest:file-entry manifest:media-type=\"" +
                   attachment.mediaType.toHtmlEscaped().toUtf8() + "\" manifest:full-path=\"" +
                   attachment.fileName.toHtmlEscaped().toUtf8() + "\"/>\n";
    return manifest.insert(at, entries);
}

} // namespace

QByteArray OpenDocumentWriter::package(const QTextDocument &document, const QList<Attachment> &attachments) {
    // The writer closes the device it is given, which a save file must not be: memory first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QTextDocumentWriter(&buffer, "ODF").write(&document)) return {};
    if (attachments.isEmpty()) return bytes;
    std::optional<QList<ZipPackage::Entry>> entries = ZipPackage::read(bytes);
    if (!entries) return {};
    bool listed = false;
    for (ZipPackage::Entry &entry : *entries) {
        if (entry.name != kManifestName) continue;
        entry.data = withEntries(entry.data, attachments);
        listed = !entry.data.isEmpty();
    }
    if (!listed) return {};
    for (const Attachment &attachment : attachments)
        entries->append({attachment.fileName, attachment.data, false});
    return ZipPackage::write(*entries);
}

bool OpenDocumentWriter::write(const QTextDocument &document, const QString &path, QString *error,
                               const QList<Attachment> &attachments) {
    const QByteArray bytes = package(document, attachments);
    if (bytes.isEmpty()) {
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
