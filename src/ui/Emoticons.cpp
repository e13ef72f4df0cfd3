#include "ui/Emoticons.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <algorithm>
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

bool isBoundary(QChar c) {
    // A picture stands in the text as the object replacement character and is no boundary.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

bool isBoundary(const QString &text, qsizetype position) {
    return isBoundary(text.at(position));
}

// What a form becomes: the picture's name in the document, and the emoticon's name for its tool tip.
struct Picture {
    QString name;
    QString smileyName;
};

// The forms of the table's entries that have a picture, each with the first entry that lists it; the
// document gets those pictures. A form holding a blank or a line end could never stand alone as one
// word, so none is kept.
QHash<QString, Picture> picturesByForm(QTextDocument *document, const QList<QVariantMap> &table) {
    QHash<QString, Picture> pictures;
    for (const QVariantMap &entry : table) {
        const QString name = entry.value(imageNameKey).toString();
        if (name.isEmpty()) continue;
        const QImage image = entry.value(imageKey).value<QImage>();
        if (image.isNull()) continue;
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        const Picture picture{name, entry.value(smileyNameKey).toString()};
        for (const QString &form : entry.value(asciiKey).toStringList()) {
            const bool oneWord =
                std::none_of(form.begin(), form.end(), [](QChar c) { return isBoundary(c); });
            if (!form.isEmpty() && oneWord && !pictures.contains(form)) pictures.insert(form, picture);
        }
    }
    return pictures;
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
        const QImage image = QImage::fromData(bytes, "PNG");
        if (image.isNull()) return std::nullopt;
        entry.insert(imageDataKey, bytes);
        entry.insert(imageKey, image);
        entry.insert(imageNameKey, resourceName(filename));
    }
    return table;
}

void parseEmoticons(QTextDocument *document, const QList<QVariantMap> &table) {
    if (!document) return;
    // A form stands alone only as a whole word between blanks or line ends, and its picture is no
    // word of any form, so one pass over the words finds every replacement; the first entry listing a
    // form wins. The text is read once and the pictures go in from the end, so positions still to
    // come stay where the pass found them.
    const QHash<QString, Picture> pictures = picturesByForm(document, table);
    if (pictures.isEmpty()) return;
    const QString text = document->toPlainText();
    QList<std::pair<qsizetype, qsizetype>> words; // where each word that is a form starts, its length
    QList<const Picture *> found;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && isBoundary(text, i))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isBoundary(text, i))
            ++i;
        if (i == start) continue;
        const auto picture = pictures.constFind(text.mid(start, i - start));
        if (picture == pictures.constEnd()) continue;
        words.append({start, i - start});
        found.append(&*picture);
    }
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (qsizetype n = words.size() - 1; n >= 0; --n) {
        const auto [at, length] = words.at(n);
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + length), QTextCursor::KeepAnchor);
        QTextImageFormat format;
        format.merge(cursor.charFormat());
        format.setName(found.at(n)->name);
        format.setToolTip(Qt::convertFromPlainText(found.at(n)->smileyName));
        format.setProperty(QTextFormat::UserProperty, text.mid(at, length)); // the form it stands for
        cursor.insertImage(format);
    }
    cursor.endEditBlock();
}

void parseEmoticons(QTextDocument *document) {
    if (const QList<QVariantMap> *table = programTable()) parseEmoticons(document, *table);
}

void addResources(QTextDocument *document) {
    const QList<QVariantMap> *table = programTable();
    if (!document || !table) return;
    for (const QVariantMap &entry : *table) {
        const QUrl name(entry.value(imageNameKey).toString());
        if (!document->resource(QTextDocument::ImageResource, name).isValid())
            document->addResource(QTextDocument::ImageResource, name, entry.value(imageKey));
    }
}

} // namespace emoticons
