#include "platform/OpenDocumentWriter.h"

#include "platform/ZipPackage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>

namespace {

const QString kManifestName = QStringLiteral("META-INF/manifest.xml");
const QString kContentName = QStringLiteral("content.xml");
const QString kPictureFolder = QStringLiteral("Pictures/");
const QString kXLinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
const QString kManifestNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

// What an edit does with a start element: keep it as it is, keep it with these attributes, or leave it
// out with all it holds.
struct ElementEdit {
    enum Action { Keep, Change, Drop } action = Keep;
    QXmlStreamAttributes attributes;
};
using ElementEditor = std::function<ElementEdit(const QXmlStreamReader &)>;

// The XML copied token for token through the editor, namespaces and their prefixes as they were; empty
// when it cannot be read.
QByteArray editedXml(const QByteArray &xml, const ElementEditor &edit) {
    QXmlStreamReader reader(xml);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int dropping = 0; // depth inside a dropped element
    while (!reader.atEnd()) {
        reader.readNext();
        if (dropping > 0) {
            if (reader.isStartElement()) ++dropping;
            if (reader.isEndElement()) --dropping;
            continue;
        }
        if (!reader.isStartElement()) {
            writer.writeCurrentToken(reader);
            continue;
        }
        const ElementEdit change = edit(reader);
        if (change.action == ElementEdit::Drop) {
            dropping = 1;
            continue;
        }
        // Declared first, so the element keeps its prefix.
        for (const QXmlStreamNamespaceDeclaration &declared : reader.namespaceDeclarations()) {
            if (declared.prefix().isEmpty())
                writer.writeDefaultNamespace(declared.namespaceUri().toString());
            else
                writer.writeNamespace(declared.namespaceUri().toString(), declared.prefix().toString());
        }
        writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
        writer.writeAttributes(change.action == ElementEdit::Change ? change.attributes
                                                                    : reader.attributes());
    }
    if (reader.hasError()) return {};
    return out;
}

// The text writer makes a picture file for every picture in the text, so a text of many emoticons made
// as many copies of a few pictures. Each distinct picture is kept once: the text's references to a
// copy point to the first, and the copies leave the package and its manifest. False when the package's
// text or manifest cannot be read.
bool shareIdenticalPictures(QList<ZipPackage::Entry> &entries) {
    QHash<QByteArray, QString> firstByContent;
    QHash<QString, QString> sameAs; // a copy's name -> the kept picture's
    for (const ZipPackage::Entry &entry : entries) {
        if (!entry.name.startsWith(kPictureFolder)) continue;
        const auto kept = firstByContent.constFind(entry.data);
        if (kept == firstByContent.constEnd())
            firstByContent.insert(entry.data, entry.name);
        else
            sameAs.insert(entry.name, *kept);
    }
    if (sameAs.isEmpty()) return true;
    const ElementEditor pointToKept = [&](const QXmlStreamReader &element) {
        ElementEdit edit;
        QXmlStreamAttributes attributes = element.attributes();
        for (QXmlStreamAttribute &attribute : attributes) {
            if (attribute.namespaceUri() != kXLinkNamespace || attribute.name() != QLatin1String("href"))
                continue;
            const auto kept = sameAs.constFind(attribute.value().toString());
            if (kept == sameAs.constEnd()) continue;
            attribute = QXmlStreamAttribute(kXLinkNamespace, QStringLiteral("href"), *kept);
            edit.action = ElementEdit::Change;
        }
        edit.attributes = attributes;
        return edit;
    };
    const ElementEditor dropCopies = [&](const QXmlStreamReader &element) {
        const bool copy =
            element.name() == QLatin1String("file-entry") &&
            sameAs.contains(
                element.attributes().value(kManifestNamespace, QStringLiteral("full-path")).toString());
        return ElementEdit{copy ? ElementEdit::Drop : ElementEdit::Keep, {}};
    };
    QList<ZipPackage::Entry> remaining;
    remaining.reserve(entries.size() - sameAs.size());
    for (ZipPackage::Entry &entry : entries) {
        if (sameAs.contains(entry.name)) continue;
        if (entry.name == kContentName || entry.name == kManifestName) {
            entry.data = editedXml(entry.data, entry.name == kContentName ? pointToKept : dropCopies);
            if (entry.data.isEmpty()) return false;
        }
        remaining.append(std::move(entry));
    }
    entries = std::move(remaining);
    return true;
}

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
    std::optional<QList<ZipPackage::Entry>> entries = ZipPackage::read(bytes);
    if (!entries) return {};
    const qsizetype written = entries->size();
    if (!shareIdenticalPictures(*entries)) return {};
    if (attachments.isEmpty()) return entries->size() == written ? bytes : ZipPackage::write(*entries);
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
