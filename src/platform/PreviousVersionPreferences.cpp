/*
 * Reads an old property list into a QVariantMap and writes a single boolean back. readRoot loads
 * and parses the file, with a size bound, and only a dictionary at the root is taken. toVariant
 * turns the tree into Qt values. The constructor reads the file once into values_. setBool reads
 * the file again, changes one key, and replaces the file whole in the format it was found in.
 */
#include "platform/PreviousVersionPreferences.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantList>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace {

// A file larger than this is treated as absent, and the bound also keeps its size within the
// uint32_t that plist_from_memory takes.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
// Deeper nodes become empty QVariants, which bounds the recursion of toVariant on a file built to
// nest.
constexpr int kMaxDepth = 32;
constexpr qint64 kPlistEpoch = 978307200; // 2001-01-01 in Unix time

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// A node of a type with no case here, such as a UID, becomes an empty QVariant.
QVariant toVariant(plist_t node, int depth) {
    if (!node || depth > kMaxDepth) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A value above the qint64 range comes out negative after this cast.
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        return text ? QString::fromUtf8(text, static_cast<qsizetype>(length)) : QString();
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return bytes ? QByteArray(bytes, static_cast<qsizetype>(length)) : QByteArray();
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // Property-list dates count seconds from their own epoch, so kPlistEpoch is added to get
        // Unix seconds.
        return QDateTime::fromSecsSinceEpoch(kPlistEpoch + seconds);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list << toVariant(plist_array_get_item(node, i), depth + 1);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            // The dictionary iterator hands back a key it has allocated, or a null key once the
            // entries run out.
            plist_dict_next_item(node, iter, &key, &value);
            if (!key) break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            // The key is freed once it has been copied into the QString.
            std::free(key);
        }
        std::free(iter);
        return map;
    }
    default:
        return {};
    }
}

PlistPtr readRoot(const QString &path, bool *binary) {
    QFile file(path);
    if (!file.exists() || file.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    PlistPtr owned(root);
    if (!owned || plist_get_node_type(owned.get()) != PLIST_DICT) return {};
    *binary = bytes.startsWith("bplist");
    return owned;
}

} // namespace

QString PreviousVersionPreferences::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           kDomain + QStringLiteral(".plist");
}

PreviousVersionPreferences::PreviousVersionPreferences(QString path)
    : path_(std::move(path)) {
    // A file that is missing, too large, unreadable or not a dictionary leaves values_ empty,
    // which exists() reports as absent.
    if (PlistPtr root = readRoot(path_, &binary_)) values_ = toVariant(root.get(), 0).toMap();
}

bool PreviousVersionPreferences::setBool(bool value, const QString &key) {
    bool binary = false;
    // The file is read afresh, so the write carries what the file holds now rather than the values
    // loaded at construction. The format read here is the one written back.
    PlistPtr root = readRoot(path_, &binary);
    if (!root) return false;
    // plist_dict_set_item replaces any value the key already had.
    plist_dict_set_item(root.get(), key.toUtf8().constData(), plist_new_bool(value ? 1 : 0));
    char *bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root.get(), &bytes, &length);
    else
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes) return false;
    // QSaveFile writes a temporary file and renames it over the old one only on commit, so a
    // failed write leaves the old file as it was.
    QSaveFile file(path_);
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes, length) == qint64(length) && file.commit();
    // The buffer is freed with the call that matches the serializer that made it.
    if (binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    if (!written)
        Log::line(QStringLiteral("[Preferences]"), QStringLiteral("cannot write %1").arg(path_));
    else
        values_.insert(key, value);
    return written;
}
