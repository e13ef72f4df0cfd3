/*
 * Keeps a message header's known keys in typed slots: texts in one shared buffer, numbers as 32
 * bits with their meta type, dates as archived milliseconds, and anything else as a QVariant. A
 * key without a field, or a value that does not fit its field's form, goes to others_. fromArchive
 * routes each archived entry to its slot and then packs the uuid and copies the texts. insert,
 * setField and clearField use the present_ bits to keep each key in one place, so toMap and
 * value() give back the record as it was given.
 */
#include "messages/QMHeader.h"

#include "messages/QMRecordPool.h"
#include "messages/QuickMessage.h"

#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// Which array a field's value lives in; Any means values_.
enum class Kind : quint8 { Text, Number, Date, Any };
// A field's kind and its index within that kind's array; kSlots is indexed by Field, so its order
// must match the Field enum and keyOf's list.
struct Slot {
    Kind kind;
    quint8 index;
};

// Where each field keeps its value, in the order of the fields.
constexpr std::array<Slot, 22> kSlots{{
    {Kind::Number, 0},  // userID
    {Kind::Text, 0},    // name
    {Kind::Number, 1},  // messageType
    {Kind::Number, 2},  // isAwayMessage
    {Kind::Text, 1},    // subject
    {Kind::Any, 0},     // font
    {Kind::Any, 1},     // textColor
    {Kind::Any, 2},     // backgroundColor
    {Kind::Text, 2},    // uuid
    {Kind::Number, 3},  // version
    {Kind::Date, 0},    // receivedDate
    {Kind::Number, 4},  // negativeDailyRating
    {Kind::Number, 5},  // positiveDailyRating
    {Kind::Number, 6},  // overallRating
    {Kind::Number, 7},  // hasText
    {Kind::Number, 8},  // hasImage
    {Kind::Number, 9},  // hasAudio
    {Kind::Number, 10}, // hasRead
    {Kind::Number, 11}, // hasReplied
    {Kind::Date, 1},    // date
    {Kind::Number, 12}, // scrambleLevel
    {Kind::Number, 13}, // rating
}};

// A number as a field keeps it: 32 bits, which hold every boolean and 32-bit number and a 64-bit one
// within their range; the type it was given says how to read them back. Other numbers (and doubles)
// are kept beside the fields.
std::optional<quint32> numberBits(const QVariant &value) {
    // Example: LongLong -5 becomes 0xFFFFFFFB, and numberValue reads it back as
    // qint64(qint32(bits)), which is -5. LongLong 3000000000 or a double gives none, so setField
    // refuses it and the value goes to others_.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
        return quint32(value.toInt());
    case QMetaType::UInt:
        return value.toUInt();
    case QMetaType::LongLong: {
        const qint64 n = value.toLongLong();
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return quint32(qint32(n));
    }
    case QMetaType::ULongLong: {
        const quint64 n = value.toULongLong();
        if (n > std::numeric_limits<quint32>::max()) return std::nullopt;
        return quint32(n);
    }
    default:
        return std::nullopt;
    }
}

// type is the meta type setField recorded; the default case is ULongLong, whose bits were checked
// to fit 32 bits.
QVariant numberValue(quint32 bits, int type) {
    switch (type) {
    case QMetaType::Bool:
        return bits != 0;
    case QMetaType::Int:
        return qint32(bits);
    case QMetaType::LongLong:
        return qint64(qint32(bits));
    case QMetaType::UInt:
        return bits;
    default:
        return quint64(bits);
    }
}

// A uuid as this program writes it, 36 characters of upper-case hex digits in groups of 8-4-4-4-12, as
// its 16 bytes; none for any other text. unitAt gives the text's UTF-16 code units.
template <class UnitAt> std::optional<std::array<quint8, 16>> packedUuid(qsizetype size, UnitAt unitAt) {
    // Lower-case hex or any other length gives none, so such a uuid stays as text and reads back
    // exactly as written.
    if (size != 36) return std::nullopt;
    std::array<quint8, 16> bytes{};
    size_t nibble = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = unitAt(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return std::nullopt;
            continue;
        }
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // nibble counts digits, not characters: an even nibble fills the high half. For "1A…",
        // nibble 0 gives 0x10 and nibble 1 makes it 0x1A; 32 digits fill 16 bytes.
        bytes[nibble / 2] = quint8(bytes[nibble / 2] | (nibble % 2 ? digit : digit << 4));
        ++nibble;
    }
    return bytes;
}

// Dashes go before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23. The
// output is upper case, the only form packedUuid accepts, so packing and unpacking round-trip
// exactly.
std::array<char16_t, 36> unpackedUuid(const std::array<quint8, 16> &bytes) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::array<char16_t, 36> text{};
    size_t at = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = u'-';
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0xF];
    }
    return text;
}

// A text's characters copied out, from the archive's bytes or from a text in memory.
void copyText(const valuearchive::ArchivedText &text, QChar *out) {
    text.copyTo(out);
}
void copyText(QStringView text, QChar *out) {
    std::copy(text.begin(), text.end(), out);
}

} // namespace

// Does no range check: field must lie in [0, FieldCount).
const QString &QMHeader::keyOf(int field) {
    static const std::array<const QString *, FieldCount> keys{
        &qmkeys::userID,
        &qmkeys::name,
        &qmkeys::messageType,
        &qmkeys::isAwayMessage,
        &qmkeys::subject,
        &qmkeys::font,
        &qmkeys::textColor,
        &qmkeys::backgroundColor,
        &qmkeys::uuid,
        &qmkeys::version,
        &qmkeys::receivedDate,
        &qmkeys::negativeDailyRating,
        &qmkeys::positiveDailyRating,
        &qmkeys::overallRating,
        &qmkeys::hasText,
        &qmkeys::hasImage,
        &qmkeys::hasAudio,
        &qmkeys::hasRead,
        &qmkeys::hasReplied,
        &qmkeys::date,
        &qmkeys::scrambleLevel,
        &qmkeys::rating,
    };
    return *keys[size_t(field)];
}

// A linear scan comparing the key with each of the 22 keys.
int QMHeader::fieldOf(const QString &key) {
    for (int field = 0; field < FieldCount; ++field)
        if (keyOf(field) == key) return field;
    return -1;
}

// Goes through insert, so each value that does not fit its field lands in others_.
QMHeader QMHeader::fromMap(const QVariantMap &record) {
    QMHeader header;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        header.insert(it.key(), it.value());
    return header;
}

std::optional<QMHeader> QMHeader::fromArchive(QByteArrayView bytes, valuearchive::KeyCache *cache,
                                              QMRecordPool *pool) {
    using Form = valuearchive::RecordEntry::Form;
    QMHeader header;
    // The text fields are gathered as archived and copied into the record's one buffer at the end.
    std::array<valuearchive::ArchivedText, 3> texts;
    const bool read = valuearchive::unarchiveRecord(
        bytes, cache, &QMHeader::fieldOf, [&header, &texts](valuearchive::RecordEntry &&entry) {
            // An unknown key gets a placeholder Any slot so that every check below falls through
            // to others_.
            const Slot slot = entry.field >= 0 ? kSlots[size_t(entry.field)] : Slot{Kind::Any, 0};
            // A date kept in its archived form is stored raw, with no QDateTime made.
            if (entry.field >= 0 && entry.form == Form::Date && slot.kind == Kind::Date) {
                header.setDate(entry.field, entry.date);
                return;
            }
            if (entry.field >= 0 && entry.form == Form::Text && slot.kind == Kind::Text) {
                // An earlier entry of the same key may have gone to others_; removing it leaves
                // the key in one place.
                texts[slot.index] = entry.text;
                header.present_ |= 1u << entry.field;
                if (!header.others_.isEmpty()) header.others_.remove(entry.key);
                return;
            }
            // Any other form becomes a QVariant, and setField decides whether it fits exactly.
            const QVariant value = entry.form == Form::Value ? std::move(entry.value) : entry.toValue();
            if (entry.field >= 0 && header.setField(entry.field, value)) return;
            // A known key whose value does not fit: its field and any text gathered for it are
            // dropped, so the value in others_ stands alone.
            if (entry.field >= 0) {
                header.clearField(entry.field);
                if (slot.kind == Kind::Text) texts[slot.index] = {};
            }
            header.others_.insert(entry.key, value);
        });
    // On a failed read the partly filled header is discarded.
    if (!read) return std::nullopt;
    // Archived text units are UTF-16 little-endian, two bytes each. A uuid in this program's form
    // is packed and its text dropped, so the buffer does not hold its 36 characters.
    valuearchive::ArchivedText &uuid = texts[kSlots[UUID].index];
    if (const auto packed = packedUuid(uuid.size(), [&uuid](qsizetype i) {
            return char16_t(qFromLittleEndian<quint16>(uuid.units.data() + 2 * i));
        })) {
        header.packedUuid_ = true;
        header.uuidBytes_ = *packed;
        uuid = {};
    }
    // One allocation holds all three texts.
    header.setTexts(texts, pool);
    return header;
}

QVariantMap QMHeader::toMap() const {
    // Fields are inserted over others_, so for a key present in both, the field's value wins.
    QVariantMap record = others_;
    for (int field = 0; field < FieldCount; ++field)
        if (has(field)) record.insert(keyOf(field), fieldValue(field));
    return record;
}

QVariant QMHeader::fieldValue(int field) const {
    const Slot slot = kSlots[size_t(field)];
    switch (slot.kind) {
    case Kind::Text:
        // A packed uuid has an empty text slot, so it is unpacked instead.
        return field == UUID ? uuidText() : text(slot.index).toString();
    case Kind::Number:
        return numberValue(numbers_[slot.index], numberTypes_[slot.index]);
    case Kind::Date:
        return dates_[slot.index].toDateTime();
    case Kind::Any:
        return values_[slot.index];
    }
    return QVariant();
}

bool QMHeader::setField(int field, const QVariant &value) {
    const Slot slot = kSlots[size_t(field)];
    switch (slot.kind) {
    case Kind::Text:
        // Only a QString fits; any other type goes to others_ and keeps its type in toMap.
        if (value.typeId() != QMetaType::QString) return false;
        if (field == UUID)
            setUuid(value.toString());
        else
            setText(slot.index, value.toString());
        break;
    case Kind::Number: {
        const std::optional<quint32> bits = numberBits(value);
        if (!bits) return false;
        numbers_[slot.index] = *bits;
        numberTypes_[slot.index] = quint8(value.typeId());
        break;
    }
    case Kind::Date: {
        // A local-time date is kept as its instant, which gives it back as it was; a date in another
        // zone or at an offset keeps its own form.
        if (value.typeId() != QMetaType::QDateTime) return false;
        const QDateTime date = value.toDateTime();
        // A valid date that is not local time is refused and goes to others_ with its own spec. An
        // invalid date is kept as kInvalid.
        if (date.isValid() && date.timeSpec() != Qt::LocalTime) return false;
        dates_[slot.index].msecs =
            date.isValid() ? date.toMSecsSinceEpoch() : valuearchive::ArchivedDate::kInvalid;
        break;
    }
    case Kind::Any:
        // An invalid QVariant goes to others_ rather than this slot.
        if (!value.isValid()) return false;
        values_[slot.index] = value;
        break;
    }
    // One bit per field; all 22 fit in 32 bits.
    present_ |= 1u << field;
    return true;
}

void QMHeader::clearField(int field) {
    const Slot slot = kSlots[size_t(field)];
    // Number and date slots keep their stale bits; the cleared present_ bit hides them.
    if (slot.kind == Kind::Text) setText(slot.index, QStringView());
    if (field == UUID) packedUuid_ = false;
    if (slot.kind == Kind::Any) values_[slot.index] = QVariant();
    present_ &= ~(1u << field);
}

QStringView QMHeader::text(int index) const {
    // A text starts after the sum of the earlier lengths. With name 5 and subject 7, subject
    // starts at 5 and uuid at 12.
    qsizetype start = 0;
    for (int i = 0; i < index; ++i)
        start += textSizes_[size_t(i)];
    return QStringView(texts_.get() + start, textSizes_[size_t(index)]);
}

template <class Text> void QMHeader::setTexts(const std::array<Text, 3> &texts, QMRecordPool *pool) {
    qsizetype total = 0;
    for (const Text &text : texts)
        total += text.size();
    // total may be zero when every text is empty.
    const std::shared_ptr<QChar> buffer = pool ? pool->textRoom(total) : QMRecordPool::ownTextRoom(total);
    QChar *out = buffer.get();
    for (size_t i = 0; i < texts.size(); ++i) {
        copyText(texts[i], out);
        out += texts[i].size();
        textSizes_[i] = quint32(texts[i].size());
    }
    // The old buffer is released only after the copy, and stays alive while other copies of the
    // record share it.
    texts_ = buffer;
}

void QMHeader::setText(int index, QStringView text) {
    std::array<QStringView, 3> texts{this->text(0), this->text(1), this->text(2)};
    texts[size_t(index)] = text;
    const std::shared_ptr<const QChar> keep = texts_; // the views above point into it
    setTexts(texts, nullptr);
}

// Used by the archive path; it stores the date without conversion.
void QMHeader::setDate(int field, valuearchive::ArchivedDate date) {
    dates_[kSlots[size_t(field)].index] = date;
    present_ |= 1u << field;
}

QVariant QMHeader::value(const QString &key) const {
    const int field = fieldOf(key);
    if (field >= 0 && has(field)) return fieldValue(field);
    return others_.value(key);
}

QVariant QMHeader::anyValue(int field, const QString &key) const {
    if (has(field)) return fieldValue(field);
    // Skipping the lookup in the usual empty map keeps typed reads cheap.
    return others_.isEmpty() ? QVariant() : others_.value(key);
}

bool QMHeader::contains(const QString &key) const {
    const int field = fieldOf(key);
    return (field >= 0 && has(field)) || others_.contains(key);
}

void QMHeader::insert(const QString &key, const QVariant &value) {
    const int field = fieldOf(key);
    if (field >= 0 && setField(field, value)) {
        // others_ may hold this key from an earlier value that did not fit.
        if (!others_.isEmpty()) others_.remove(key);
        return;
    }
    // An earlier fitting value is cleared so the one in others_ is the only one.
    if (field >= 0) clearField(field);
    others_.insert(key, value);
}

void QMHeader::remove(const QString &key) {
    const int field = fieldOf(key);
    if (field >= 0) clearField(field);
    others_.remove(key);
}

QVariant QMHeader::sortValue(const QString &key) const {
    const int field = fieldOf(key);
    if (field >= 0 && has(field) && kSlots[size_t(field)].kind == Kind::Date) {
        const valuearchive::ArchivedDate date = dates_[kSlots[size_t(field)].index];
        // A UTC instant orders the same as local time and needs no time-zone lookup.
        return date.isValid() ? QDateTime::fromMSecsSinceEpoch(date.msecs, Qt::UTC) : QDateTime();
    }
    return value(key);
}

QString QMHeader::uuidText() const {
    // Unpacked, the text slot holds the uuid as it was given.
    if (!packedUuid_) return text(kSlots[UUID].index).toString();
    const std::array<char16_t, 36> unpacked = unpackedUuid(uuidBytes_);
    return QString(reinterpret_cast<const QChar *>(unpacked.data()), qsizetype(unpacked.size()));
}

void QMHeader::setUuid(QStringView uuid) {
    const std::optional<std::array<quint8, 16>> bytes =
        packedUuid(uuid.size(), [uuid](qsizetype i) { return uuid[i].unicode(); });
    packedUuid_ = bytes.has_value();
    if (bytes) uuidBytes_ = *bytes;
    // When packed, the text is emptied to save space; otherwise the text holds the uuid.
    setText(kSlots[UUID].index, bytes ? QStringView() : uuid);
}

QString QMHeader::uuid() const {
    // Without a field, the uuid may still sit in others_ under a non-text type; toString converts
    // it.
    return has(UUID) ? uuidText() : anyValue(UUID, qmkeys::uuid).toString();
}
bool QMHeader::hasUuid(QStringView uuid) const {
    // The others_ case goes through uuid(), which handles it.
    if (!has(UUID)) return this->uuid() == uuid;
    if (!packedUuid_) return text(kSlots[UUID].index) == uuid;
    // Unpacks into a stack array and compares without making a QString.
    const std::array<char16_t, 36> unpacked = unpackedUuid(uuidBytes_);
    return QStringView(unpacked.data(), qsizetype(unpacked.size())) == uuid;
}
QString QMHeader::name() const {
    return anyValue(Name, qmkeys::name).toString();
}
QString QMHeader::subject() const {
    return anyValue(Subject, qmkeys::subject).toString();
}
// Each typed read takes the field or others_ and converts with QVariant; an absent key gives an
// invalid value, which reads as false, 0 or null.
qint64 QMHeader::userID() const {
    return anyValue(UserID, qmkeys::userID).toLongLong();
}
int QMHeader::messageType() const {
    return anyValue(MessageType, qmkeys::messageType).toInt();
}
bool QMHeader::isAwayMessage() const {
    return anyValue(IsAwayMessage, qmkeys::isAwayMessage).toBool();
}
bool QMHeader::hasText() const {
    return anyValue(HasText, qmkeys::hasText).toBool();
}
bool QMHeader::hasImage() const {
    return anyValue(HasImage, qmkeys::hasImage).toBool();
}
bool QMHeader::hasAudio() const {
    return anyValue(HasAudio, qmkeys::hasAudio).toBool();
}
bool QMHeader::hasRead() const {
    return anyValue(HasRead, qmkeys::hasRead).toBool();
}
bool QMHeader::hasReplied() const {
    return anyValue(HasReplied, qmkeys::hasReplied).toBool();
}
int QMHeader::rating() const {
    return anyValue(Rating, qmkeys::rating).toInt();
}
int QMHeader::scrambleLevel() const {
    return anyValue(ScrambleLevel, qmkeys::scrambleLevel).toInt();
}
QDateTime QMHeader::date() const {
    return anyValue(Date, qmkeys::date).toDateTime();
}
QDateTime QMHeader::receivedDate() const {
    return anyValue(ReceivedDate, qmkeys::receivedDate).toDateTime();
}

namespace quickmessage {
// value() looks up any key, whether it has a field or sits in others_.
bool boolValue(const QMHeader &record, const QString &key) {
    return record.value(key).toBool();
}
int intValue(const QMHeader &record, const QString &key) {
    return record.value(key).toInt();
}
} // namespace quickmessage
