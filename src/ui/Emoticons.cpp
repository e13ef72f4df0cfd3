#include "ui/Emoticons.h"

#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace emoticons {

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

QString stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char *value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = value ? QString::fromUtf8(value) : QString();
    free(value); // NOLINT: libplist hands out malloc'ed strings
    return text;
}

// An entry keeps only what the table's keys say, with the expected types; anything else is left out.
std::optional<QVariantMap> entryOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
    const QString filename = stringOf(plist_dict_get_item(node, "Filename"));
    if (filename.isEmpty()) return std::nullopt;
    QStringList forms;
    if (plist_t ascii = plist_dict_get_item(node, "ASCII");
        ascii && plist_get_node_type(ascii) == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(ascii);
        for (uint32_t i = 0; i < count; ++i) {
            const QString form = stringOf(plist_array_get_item(ascii, i));
            if (!form.isEmpty()) forms << form;
        }
    }
    return QVariantMap{{filenameKey, filename},
                       {asciiKey, forms},
                       {smileyNameKey, stringOf(plist_dict_get_item(node, "SmileyName"))}};
}

bool isBoundary(const QString &text, qsizetype position) {
    if (position < 0 || position >= text.size()) return true;
    const QChar c = text.at(position);
    // A picture stands in the text as the object replacement character and is no boundary.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

QString resourceName(const QString &filename) {
    return QStringLiteral("emoticon:%1.png").arg(filename);
}

std::optional<QList<QVariantMap>> &sharedTable() {
    static std::optional<QList<QVariantMap>> table;
    return table;
}

const QList<QVariantMap> *programTable() {
    auto &table = sharedTable();
    if (!table) table = loadEmoticons();
    return table ? &*table : nullptr;
}

} // namespace

QList<QVariantMap> readTable(const QString &tablePath) {
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    plist_t rootNode = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &rootNode);
    const PlistPtr root(rootNode);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return {};
    plist_t list = plist_dict_get_item(root.get(), "SmileyList");
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return {};
    QList<QVariantMap> entries;
    const uint32_t count = plist_array_get_size(list);
    for (uint32_t i = 0; i < count; ++i)
        if (auto entry = entryOf(plist_array_get_item(list, i))) entries << *entry;
    return entries;
}

std::optional<QList<QVariantMap>> loadEmoticons(const QString &tablePath, const QString &pictureFolder) {
    QList<QVariantMap> table = readTable(tablePath);
    if (table.isEmpty()) return std::nullopt;
    for (QVariantMap &entry : table) {
        const QString filename = entry.value(filenameKey).toString();
        QFile picture(QStringLiteral("%1/%2.png").arg(pictureFolder, filename));
        if (!picture.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = picture.readAll();
        if (QImage::fromData(bytes, "PNG").isNull()) return std::nullopt;
        entry.insert(imageDataKey, bytes);
        entry.insert(imageNameKey, resourceName(filename));
    }
    return table;
}

void parseEmoticons(QTextDocument *document, const QList<QVariantMap> &table) {
    if (!document) return;
    for (const QVariantMap &entry : table) {
        const QString name = entry.value(imageNameKey).toString();
        if (name.isEmpty()) continue;
        const QImage image = QImage::fromData(entry.value(imageDataKey).toByteArray(), "PNG");
        if (image.isNull()) continue;
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        for (const QString &form : entry.value(asciiKey).toStringList()) {
            qsizetype from = 0;
            for (;;) {
                const QString text = document->toPlainText();
                const qsizetype at = text.indexOf(form, from, Qt::CaseSensitive);
                if (at < 0) break;
                if (isBoundary(text, at - 1) && isBoundary(text, at + form.size())) {
                    QTextCursor cursor(document);
                    cursor.setPosition(int(at));
                    cursor.setPosition(int(at + form.size()), QTextCursor::KeepAnchor);
                    QTextImageFormat picture;
                    picture.merge(cursor.charFormat());
                    picture.setName(name);
                    picture.setToolTip(entry.value(smileyNameKey).toString());
                    picture.setProperty(QTextFormat::UserProperty, form); // the form it stands for
                    cursor.insertImage(picture);
                }
                from = at + 1;
            }
        }
    }
}

void parseEmoticons(QTextDocument *document) {
    if (const QList<QVariantMap> *table = programTable()) parseEmoticons(document, *table);
}

void addResources(QTextDocument *document) {
    const QList<QVariantMap> *table = programTable();
    if (!document || !table) return;
    static QList<std::pair<QUrl, QImage>> pictures;
    if (pictures.isEmpty())
        for (const QVariantMap &entry : *table)
            pictures.append({QUrl(entry.value(imageNameKey).toString()),
                             QImage::fromData(entry.value(imageDataKey).toByteArray(), "PNG")});
    for (const auto &[name, picture] : std::as_const(pictures))
        if (!document->resource(QTextDocument::ImageResource, name).isValid())
            document->addResource(QTextDocument::ImageResource, name, picture);
}

} // namespace emoticons
