#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>

#include "messages/ValueArchive.h"

class QMRecordPool;

// One message's header record as a box lists it: the record's known keys in fixed fields, any other
// key in a map of its own (empty for every record this program writes). It reads and writes the same
// archived map as a plain record, so a stored header reads back the same whichever form wrote it.
// Dates read from a store stay as archived until asked for: making a local-time date consults the
// time zone, and a box of thousands of messages shows only a few.
class QMHeader {
public:
    QMHeader() = default;
    static QMHeader fromMap(const QVariantMap &record);
    // The header archived in bytes (deciphered), or none when they hold no archived record. With a
    // pool, its texts are kept in the pool's memory, beside the records made there.
    static std::optional<QMHeader> fromArchive(QByteArrayView bytes, valuearchive::KeyCache *cache = nullptr,
                                               QMRecordPool *pool = nullptr);
    QVariantMap toMap() const;

    // As a record: the value under a key (invalid when absent), whether there is one, changes.
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    void insert(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Typed reads of the fields every list and panel asks for; an absent key reads as NO, 0 or nothing.
    QString uuid() const;
    QString name() const;
    QString subject() const;
    qint64 userID() const;
    int messageType() const;
    bool isAwayMessage() const;
    bool hasText() const;
    bool hasImage() const;
    bool hasAudio() const;
    bool hasRead() const;
    bool hasReplied() const;
    int rating() const;
    int scrambleLevel() const;
    QDateTime date() const;
    QDateTime receivedDate() const;
    // The value under a key as a sort compares it: as value(), but dates in UTC, which order the same
    // and need no time-zone work.
    QVariant sortValue(const QString &key) const;
    // Whether the record's uuid is this one (as uuid() == uuid, without making the text).
    bool hasUuid(QStringView uuid) const;

    bool operator==(const QMHeader &other) const { return toMap() == other.toMap(); }

private:
    enum Field {
        UserID,
        Name,
        MessageType,
        IsAwayMessage,
        Subject,
        Font,
        TextColor,
        BackgroundColor,
        UUID,
        Version,
        ReceivedDate,
        NegativeDailyRating,
        PositiveDailyRating,
        OverallRating,
        HasText,
        HasImage,
        HasAudio,
        HasRead,
        HasReplied,
        Date,
        ScrambleLevel,
        Rating,
        FieldCount
    };
    static int fieldOf(const QString &key); // -1 for a key without a field
    static const QString &keyOf(int field);
    bool has(int field) const { return present_ & (1u << field); }
    QVariant fieldValue(int field) const;
    // Keeps a value in its field when the field's form holds it exactly; false otherwise.
    bool setField(int field, const QVariant &value);
    void clearField(int field);
    void setDate(int field, valuearchive::ArchivedDate date);
    QVariant anyValue(int field, const QString &key) const; // from the field or from others_

    // The text fields' characters one after another in one buffer, and each one's length. The buffer
    // is shared by copies of the record and replaced as a whole when a text changes.
    QStringView text(int index) const;
    // Copies the texts into one buffer, in the pool's memory when there is one.
    template <class Text> void setTexts(const std::array<Text, 3> &texts, QMRecordPool *pool);
    void setText(int index, QStringView text);

    // The uuid as text: unpacked from its bytes, or the text field.
    QString uuidText() const;
    void setUuid(QStringView uuid);

    // Each field's form: a text, a number (with the type it was given), a date, or any value. A uuid
    // in the form this program writes is kept as its 16 bytes instead of its text.
    std::shared_ptr<const QChar> texts_;
    std::array<quint32, 3> textSizes_{};
    std::array<quint32, 14> numbers_{};
    std::array<quint8, 14> numberTypes_{};
    std::array<valuearchive::ArchivedDate, 2> dates_;
    std::array<QVariant, 3> values_;
    quint32 present_ = 0;
    bool packedUuid_ = false;
    std::array<quint8, 16> uuidBytes_{};
    // Every other key, and a known key whose value does not fit its field's form.
    QVariantMap others_;
};

// The typed reads of the record helpers, for a header.
namespace quickmessage {
bool boolValue(const QMHeader &record, const QString &key);
int intValue(const QMHeader &record, const QString &key);
} // namespace quickmessage
