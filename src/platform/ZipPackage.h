#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The entries of a zip package (an OpenDocument file is one), read from and written to bytes in memory.
// Reads stored and deflated entries whose sizes its central directory gives; nothing it reads sizes
// anything before the bytes are there. Writes what it is given, in order.
class ZipPackage {
public:
    struct Entry {
        QString name;
        QByteArray data;
        bool compressed = true; // deflated; else stored as is
    };
    // A package no larger than this is read; no entry inflates to more.
    static constexpr qsizetype kMaxBytes = qsizetype(256) * 1024 * 1024;

    // The entries in the order of the central directory; none when the bytes are no package this reads
    // (damaged, encrypted, spanning disks, a method other than stored or deflated, a checksum that fails).
    static std::optional<QList<Entry>> read(const QByteArray &package);
    static QByteArray write(const QList<Entry> &entries);
};
