#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Saves what can be read of a damaged QDBM Depot file into a new one. It walks the records as they lie in
// the file, from the end of the file's header to the end of the file, and trusts no number of the header:
// a bucket count, record count or file size there may be the damage. A record is known by its key, whose
// hash its own header holds; every size it gives is checked against the file before it is used. A record
// whose sizes are damaged ends where the next record begins. A value is kept only when the caller can read
// it, so what is written is what the file's owner can use.
class DepotSalvage {
public:
    // Whether a record's value can be read, and how (an index the caller gives meaning to, such as which
    // of its passwords deciphers it); none when it cannot be read.
    using Reader = std::function<std::optional<int>(QByteArrayView key, QByteArrayView value)>;

    struct Kept {
        QByteArray key;
        int reading = 0; // as the reader answered
    };
    struct Outcome {
        bool written = false; // the new file stands at its path, complete
        QList<Kept> kept;
        // The keys of records found whose value could not be read.
        QList<QByteArray> unreadable;
        // Stretches of damage where one or more records stood (each counted once: how many records it
        // held cannot be known).
        int damaged = 0;
    };

    // Reads the damaged file at from and writes every readable record into a new file at to (replacing
    // what is there). written is false when from cannot be read or to cannot be written.
    static Outcome salvage(const QString &from, const QString &to, const Reader &read);
};
