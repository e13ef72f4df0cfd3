/*
 * Keeps a key-value settings store backed by an XML property list. reload reads the file through a
 * strict reader, setObject normalizes each value to the form the file can hold, and changed
 * batches writes to the end of the current event-loop turn. Lookups try stored_ first and then
 * registered_, which is never written. Writing turns stored_ into libplist nodes, serializes them
 * to XML and commits the bytes through QSaveFile. A file that cannot be read, or is damaged and
 * cannot be renamed aside, clears writable_, and from then on changes stay only in memory.
 */
#include "platform/UserDefaults.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>
#include <limits>
#include <optional>
#include <plist/plist.h>

namespace {
const QString kLogPrefix = QStringLiteral("[Defaults]");

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC in a signed 32-bit field.
constexpr qint64 kPlistEpoch = 978307200;

// Lets PlistPtr release the node through plist_free when it goes out of scope, so writeFile frees
// the converted tree on every return path.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// --- Writing: QVariant to libplist nodes --------------------------------------------------------

std::optional<qint64> plistSeconds(const QDateTime &date) {
    if (!date.isValid()) return std::nullopt;
    // Shifts Unix seconds onto the property-list epoch and refuses results outside the signed
    // 32-bit range that toPlist writes; a moment 10 seconds after that epoch gives 10.
    const qint64 seconds = date.toSecsSinceEpoch() - kPlistEpoch;
    if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return seconds;
}

// The value as it reads back from the file, or an invalid QVariant when the file cannot hold it.
// Setting a value stores this form, so a value reads the same before and after a restart.
QVariant normalized(const QVariant &value) {
    // Recurses through lists and maps, so one unstorable item anywhere makes the whole value
    // invalid, and setObject then refuses all of it.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::QByteArray:
    case QMetaType::Double:
        return value;
    // Float is widened to double because the file has a single real type.
    case QMetaType::Float:
        return value.toDouble();
    // Every signed or small integer type, and UInt, reads back as a 64-bit LongLong, so an int
    // that is stored and reread arrives as LongLong.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // Unsigned values above the signed 64-bit maximum are refused: 9223372036854775807 passes,
        // and 9223372036854775808 gives an invalid QVariant.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return {};
        return static_cast<qint64>(v);
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // A bare QDate becomes midnight UTC of that day.
        const QDateTime date =
            value.typeId() == QMetaType::QDate ? value.toDate().startOfDay(Qt::UTC) : value.toDateTime();
        const auto seconds = plistSeconds(date);
        if (!seconds) return {};
        // Rebuilding from whole seconds drops the milliseconds and converts to UTC, which is
        // exactly what dateValue yields when the file is read back.
        return QDateTime::fromSecsSinceEpoch(*seconds + kPlistEpoch, Qt::UTC);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &item : value.toList()) {
            QVariant n = normalized(item);
            if (!n.isValid()) return {};
            out.append(n);
        }
        return out;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        QVariantMap out;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QVariant n = normalized(it.value());
            if (!n.isValid()) return {};
            out.insert(it.key(), n);
        }
        return out;
    }
    // A URL is kept as its string form, so it comes back as a QString, not a QUrl.
    case QMetaType::QUrl:
        return value.toString();
    default:
        return {};
    }
}

// Only called on normalized values.
plist_t toPlist(const QVariant &value) {
    // Maps each normalized type onto a new libplist node owned by the caller; any other type is
    // written as an empty string.
    switch (value.typeId()) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::LongLong:
        // The XML writer prints the 64-bit field as signed.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::QDateTime:
        // The subtraction fits int32 because normalized has already checked the range through
        // plistSeconds.
        return plist_new_date(static_cast<int32_t>(value.toDateTime().toSecsSinceEpoch() - kPlistEpoch), 0);
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, toPlist(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
        return dict;
    }
    default:
        return plist_new_string("");
    }
}

// --- Reading: a strict reader of the XML property list -------------------------------------------
// libplist's own reader takes "12abc" for 12 and reads reals with the C library's locale, so values are
// read and checked here; a value that fails its check is dropped and the file counts as damaged.

class PlistReader {
public:
    explicit PlistReader(const QByteArray &xml)
        : xml_(xml) {}

    // The top dictionary, or nullopt when the file is not a property list at all.
    std::optional<QVariantMap> read() {
        // Expects a plist element whose first child is a dict; any other start element, or no
        // element at all, gives nullopt.
        while (xml_.readNextStartElement()) {
            if (xml_.name() != QLatin1String("plist")) return std::nullopt;
            if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("dict")) return std::nullopt;
            // readValue sees the dict tag and parses the whole top dictionary, which counts as the
            // first nesting level.
            std::optional<QVariant> top = readValue();
            if (!top || xml_.hasError()) return std::nullopt;
            // Any siblings after the top dict inside plist are skipped, not read.
            xml_.skipCurrentElement(); // </plist>
            // Reading on to the end makes malformed XML after </plist>, such as a second root
            // element, set hasError and reject the file.
            while (!xml_.atEnd())
                xml_.readNext();
            if (xml_.hasError()) return std::nullopt;
            return top->toMap();
        }
        return std::nullopt;
    }

    // Some values failed their check and were left out.
    bool droppedValues() const { return dropped_; }

private:
    // At a value's start element; leaves the reader at its end element. nullopt: the structure is broken.
    // An invalid QVariant: a scalar whose text failed its check.
    std::optional<QVariant> readValue() {
        const QString tag = xml_.name().toString();
        if (tag == QLatin1String("dict") || tag == QLatin1String("array")) {
            // Settings nest a few levels; a value nested deeper is dropped, not followed down the stack.
            if (depth_ >= kMaxDepth) {
                // Skipping consumes the whole subtree, so the reader stays in step; the invalid
                // QVariant makes the caller drop the value and mark the file damaged.
                xml_.skipCurrentElement();
                return xml_.hasError() ? std::nullopt : std::optional<QVariant>(QVariant());
            }
            // depth_ counts open dict and array levels; with the top dict as level 1, the first
            // container dropped is one at level 33.
            ++depth_;
            std::optional<QVariant> value = tag == QLatin1String("dict") ? readDict() : readArray();
            --depth_;
            return value;
        }
        if (tag == QLatin1String("true") || tag == QLatin1String("false")) {
            // A boolean element must be empty apart from blanks; <true>x</true> is dropped rather
            // than read as true.
            const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml_.hasError()) return std::nullopt;
            return text.trimmed().isEmpty() ? QVariant(tag == QLatin1String("true")) : QVariant();
        }
        // ErrorOnUnexpectedElement turns a child element inside a scalar into a structural error,
        // so the whole read fails instead of one value being dropped.
        const QString text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (xml_.hasError()) return std::nullopt;
        // String text is kept untrimmed, whereas numbers and dates are trimmed before their
        // checks.
        if (tag == QLatin1String("string")) return QVariant(text);
        if (tag == QLatin1String("integer")) return integerValue(text.trimmed());
        if (tag == QLatin1String("real")) return realValue(text.trimmed());
        if (tag == QLatin1String("date")) return dateValue(text.trimmed());
        // Data keeps its blanks here because dataValue strips all whitespace itself.
        if (tag == QLatin1String("data")) return dataValue(text);
        return QVariant(); // an unknown type: dropped
    }

    std::optional<QVariant> readDict() {
        QVariantMap map;
        while (xml_.readNextStartElement()) {
            // The dict must alternate key and value elements; a value without a key, or a key with
            // nothing after it, breaks the structure and fails the whole read.
            if (xml_.name() != QLatin1String("key")) return std::nullopt;
            const QString key = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml_.hasError() || !xml_.readNextStartElement()) return std::nullopt;
            std::optional<QVariant> value = readValue();
            if (!value) return std::nullopt;
            // A repeated key keeps the later value, because insert replaces an existing entry.
            if (value->isValid())
                map.insert(key, *value);
            else
                dropped_ = true;
        }
        // The loop also ends on an XML error, which has to fail the read rather than return a
        // partial map.
        if (xml_.hasError()) return std::nullopt;
        return QVariant(map);
    }

    std::optional<QVariant> readArray() {
        QVariantList list;
        while (xml_.readNextStartElement()) {
            std::optional<QVariant> value = readValue();
            if (!value) return std::nullopt;
            if (value->isValid())
                list.append(*value);
            else
                dropped_ = true;
        }
        // As in readDict, an XML error that ended the loop fails the read instead of returning a
        // partial list.
        if (xml_.hasError()) return std::nullopt;
        return QVariant(list);
    }

    static QVariant integerValue(const QString &text) {
        bool ok = false;
        // Base 10 reads "010" as 10 and makes "0x1A" fail; an overflow sets ok to false, so
        // "9223372036854775808" is dropped.
        const qint64 v = text.toLongLong(&ok, 10);
        // toLongLong also takes surrounding blanks; the text was trimmed, so require digits only.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        return ok && digits.match(text).hasMatch() ? QVariant(v) : QVariant();
    }

    static QVariant realValue(const QString &text) {
        // The special values are matched case-insensitively, so "NaN", "Infinity", "+INFINITY" and
        // "-infinity" are all accepted.
        const QString lower = text.toLower();
        if (lower == QLatin1String("nan")) return std::numeric_limits<double>::quiet_NaN();
        if (lower == QLatin1String("+infinity") || lower == QLatin1String("infinity"))
            return std::numeric_limits<double>::infinity();
        if (lower == QLatin1String("-infinity")) return -std::numeric_limits<double>::infinity();
        static const QRegularExpression number(
            QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        bool ok = false;
        const double v = text.toDouble(&ok); // locale-free
        return ok && number.match(text).hasMatch() ? QVariant(v) : QVariant();
    }

    static QVariant dateValue(const QString &text) {
        // Only the form with seconds and a trailing Z passes; a "+01:00" offset, or a date with no
        // time, is dropped.
        static const QRegularExpression shape(
            QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?Z$"));
        if (!shape.match(text).hasMatch()) return {};
        QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        // The shape check lets impossible values such as month 13 through, and fromString reports
        // those as invalid.
        if (!date.isValid()) return {};
        // normalized keeps whole seconds and gives an invalid QVariant outside the 32-bit range,
        // so such a date in the file is dropped and the file counts as damaged.
        return normalized(date.toUTC());
    }

    static QVariant dataValue(QString text) {
        // Line breaks and indentation inside <data> are removed before decoding; any other invalid
        // character aborts the decoding and drops the value.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(decoded.decoded) : QVariant();
    }

    static constexpr int kMaxDepth = 32;

    QXmlStreamReader xml_;
    bool dropped_ = false;
    int depth_ = 0;
};

QString asideName(const QString &path) {
    // Names the copy path.damaged- followed by the UTC time, and if that name is taken it tries
    // -2, -3 and so on until a free one turns up.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    return candidate;
}
} // namespace

UserDefaults &UserDefaults::standardUserDefaults() {
    // A function-local static, created on the first call with a file in the per-user generic
    // configuration folder; its destructor writes pending changes at program exit.
    static UserDefaults defaults(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/Orvo VideoChat/defaults.plist"));
    return defaults;
}

UserDefaults::UserDefaults(QString filePath)
    : filePath_(std::move(filePath))
    , flushContext_(std::make_unique<QObject>()) {
    // Construction reads the file at once, which may rename a damaged file aside and write the
    // salvaged values back.
    reload();
}

UserDefaults::~UserDefaults() {
    // Only pending changes are written; flushContext_ is destroyed after this body and drops any
    // scheduled write, so this is the store's last chance to save.
    if (dirty_) synchronize();
}

void UserDefaults::reload() {
    // Resetting first means that a missing or empty file leaves an empty, writable store, and that
    // unsaved changes are discarded.
    stored_.clear();
    dirty_ = false;
    writable_ = true;
    QFile file(filePath_);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Never write over a file we could not read.
        writable_ = false;
        Log::line(kLogPrefix, QStringLiteral("cannot read %1: %2; changes will not be saved")
                                  .arg(filePath_, file.errorString()));
        return;
    }
    const QByteArray xml = file.readAll();
    file.close();
    // A file holding only whitespace is treated like a missing one and left in place.
    if (xml.trimmed().isEmpty()) return;

    PlistReader reader(xml);
    const std::optional<QVariantMap> values = reader.read();
    // Only a clean parse with nothing dropped keeps the file untouched.
    if (values && !reader.droppedValues()) {
        stored_ = *values;
        return;
    }
    // Keep the damaged file for the user and go on with what could be read.
    const QString aside = asideName(filePath_);
    // The damaged bytes are renamed aside before anything is rewritten; if the rename fails, later
    // writes are refused, so the damaged file is never overwritten.
    if (!QFile::rename(filePath_, aside)) {
        writable_ = false;
        Log::line(kLogPrefix,
                  QStringLiteral("%1 is damaged and cannot be moved aside; changes will not be saved")
                      .arg(filePath_));
        return;
    }
    if (values) {
        stored_ = *values;
        Log::line(kLogPrefix,
                  QStringLiteral("%1 holds malformed values; they were left out, the file is kept as %2")
                      .arg(filePath_, aside));
        // The salvaged values go to a new file at filePath_ straight away, without waiting for a
        // change.
        writeFile();
    } else {
        Log::line(kLogPrefix,
                  QStringLiteral("%1 is not a property list; starting empty, the file is kept as %2")
                      .arg(filePath_, aside));
    }
}

void UserDefaults::removeLeftoverWrites() {
    // The helper is given the settings path and returns how many files it removed; only a positive
    // count is logged.
    if (const int removed = FileSystem::removeLeftoverTemporaries(filePath_); removed > 0)
        Log::line(kLogPrefix, QStringLiteral("removed %1 temporary file(s) an interrupted write of %2 left")
                                  .arg(removed)
                                  .arg(filePath_));
}

void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Registered values are normalized where possible, so a registered int reads back as
        // LongLong, just like a stored one.
        const QVariant value = normalized(it.value());
        if (value.isValid())
            registered_.insert(it.key(), value);
        else
            registered_.insert(it.key(), it.value()); // never written, so any type may be registered
    }
}

// stored_ wins over registered_; a key in neither gives an invalid QVariant, which each typed
// getter below turns into its empty or zero result.
QVariant UserDefaults::objectForKey(const QString &key) const {
    auto it = stored_.constFind(key);
    if (it != stored_.cend()) return *it;
    return registered_.value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const {
    return stored_.contains(key);
}

QString UserDefaults::stringForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    // Only strings and numbers become text; a Bool, list, data or date gives an empty string.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return v.toString();
    default:
        return QString();
    }
}

int UserDefaults::integerForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    qint64 n = 0;
    // Every path ends in the clamp to int below, so 5000000000 gives 2147483647 and -5000000000
    // gives -2147483648.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // d != d holds only for NaN, which gives 0.
        if (d != d) return 0;
        // Doubles are saturated before the cast because converting a value outside the qint64
        // range is undefined; fractions truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
        n = d >= 9.2e18 ? std::numeric_limits<qint64>::max()
                        : (d <= -9.2e18 ? std::numeric_limits<qint64>::min() : static_cast<qint64>(d));
        break;
    }
    case QMetaType::QString: {
        bool ok = false;
        // A string must hold a whole number: " 42 " gives 42, while "4.2" or "12abc" gives 0.
        n = v.toString().trimmed().toLongLong(&ok);
        if (!ok) return 0;
        break;
    }
    default:
        // Byte arrays give 0 even though QVariant could convert numeric text held in them.
        if (!v.canConvert<qint64>() || v.typeId() == QMetaType::QByteArray) return 0;
        n = v.toLongLong();
    }
    return static_cast<int>(
        std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double UserDefaults::doubleForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::QString: {
        bool ok = false;
        // " 2.5 " gives 2.5; text that is not a number gives 0.0.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    case QMetaType::QByteArray:
        return 0.0;
    default:
        return v.canConvert<double>() ? v.toDouble() : 0.0;
    }
}

bool UserDefaults::boolForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        // "YES" and "true", in any case, count as true; any other string is true only when it
        // reads as a nonzero integer, so "1" is true and "no", "0" or "0.5" are false.
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return s.toLongLong() != 0;
    }
    case QMetaType::QByteArray:
        return false;
    default:
        // Any other type is true only when QVariant can convert it to a nonzero double.
        return v.canConvert<double>() && v.toDouble() != 0.0;
    }
}

QByteArray UserDefaults::dataForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList()
                                                                                         : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash ? v.toMap()
                                                                                         : QVariantMap();
}

QDateTime UserDefaults::dateForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

void UserDefaults::setObject(const QVariant &value, const QString &key) {
    // An invalid value deletes the key, just as removeObject does.
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const QVariant n = normalized(value);
    // normalized refused the type or range, so the value is logged and nothing changes.
    if (!n.isValid()) {
        Log::line(kLogPrefix, QStringLiteral("cannot store a value of type %1 under \"%2\"")
                                  .arg(QString::fromLatin1(value.typeName()), key));
        return;
    }
    auto it = stored_.constFind(key);
    // The type is compared as well, so that a change of type is not taken for no change even where
    // QVariant's equality compares across types; an equal value schedules no write.
    if (it != stored_.cend() && it->typeId() == n.typeId() && *it == n) return;
    stored_.insert(key, n);
    changed();
}

void UserDefaults::removeObject(const QString &key) {
    // remove returns how many entries went, so removing a missing key writes nothing.
    if (stored_.remove(key) > 0) changed();
}

void UserDefaults::changed() {
    dirty_ = true;
    // Without a QCoreApplication there is no event loop to run the timer, so the change is written
    // at once.
    if (!QCoreApplication::instance()) {
        synchronize();
        return;
    }
    // flushScheduled_ makes all changes in one event-loop turn share a single write: three
    // setObject calls in a row lead to one synchronize.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // The callback is tied to flushContext_, so destroying the store cancels it before it can
    // touch this.
    QTimer::singleShot(0, flushContext_.get(), [this] {
        flushScheduled_ = false;
        // dirty_ is checked again because an explicit synchronize may already have written the
        // changes.
        if (dirty_) synchronize();
    });
}

bool UserDefaults::synchronize() {
    // With nothing pending, the result reports only whether the file can be written.
    if (!dirty_) return writable_;
    // A failed write leaves dirty_ set, so the next change or the destructor tries again.
    if (!writeFile()) return false;
    dirty_ = false;
    return true;
}

bool UserDefaults::writeFile() {
    if (!writable_) return false;
    // stored_ converts as one QVariantMap, which gives the top-level dict that PlistReader::read
    // requires.
    PlistPtr dict(toPlist(stored_));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict.get(), &xml, &length);
    // A null buffer from plist_to_xml counts as a failed write.
    if (!xml) return false;
    const QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);

    const QFileInfo info(filePath_);
    // A missing folder is created together with its parents, and then the last folder alone is
    // limited to its owner.
    if (!info.dir().exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            Log::line(kLogPrefix, QStringLiteral("cannot create %1").arg(info.absolutePath()));
            return false;
        }
        QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        Log::line(kLogPrefix, QStringLiteral("cannot write %1: %2").arg(filePath_, file.errorString()));
        return false;
    }
    // Owner-only read and write are set on the temporary file before commit, so the renamed file
    // already carries them.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write or a failed commit leaves the previous file as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        Log::line(kLogPrefix, QStringLiteral("cannot write %1: %2").arg(filePath_, file.errorString()));
        return false;
    }
    return true;
}
