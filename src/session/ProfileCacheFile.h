#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantMap>

// One list of the profile cache on disk. The file begins with a tag naming the format and its version;
// every record follows in a frame of its own (a marker, its length and a CRC-32C of its bytes), so a
// damaged record costs only itself: the reader drops it and goes on at the next frame. Values are
// flags, 32-bit integers, texts, dates, bytes and lists of texts; a value of any other kind is left out.
class ProfileCacheFile {
public:
    // A file larger than this is not read.
    static constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
    // The records of a file are kept within this (well below what is read), so a list written is always
    // read back.
    static constexpr qint64 kMaxRecordsBytes = 64 * 1024 * 1024;

    struct Contents {
        QList<QVariantMap> records;
        int dropped = 0; // damaged stretches skipped
        QString error;   // why nothing was read; empty when the file was read (or is missing)
    };

    // The frames' CRC-32C.
    static quint32 checksum(QByteArrayView bytes);

    static QByteArray encode(const QList<QVariantMap> &records);
    // The bytes a record takes in a file, its frame included.
    static qint64 frameBytes(const QVariantMap &record);
    static Contents decode(QByteArrayView bytes);

    // A missing file reads as an empty list without error. Only what the file holds is read.
    static Contents read(const QString &path);
    // Writes to a temporary file beside the path and renames it into place, readable by the owner only.
    // False, with the reason, when the file could not be written; the earlier file then stays.
    static bool write(const QString &path, const QList<QVariantMap> &records, QString *error = nullptr);
};
