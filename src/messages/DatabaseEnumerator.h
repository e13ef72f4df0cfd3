#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <functional>

class Database;

// Walks the keys or the values of one Database, never yielding the version record. Values that
// cannot be read, deciphered or unarchived are skipped. One walk at a time per database.
class DatabaseEnumerator {
public:
    DatabaseEnumerator(Database &database, bool forData);
    // The next key (a QString) or value, or an invalid QVariant at the end.
    QVariant nextObject();
    // Hands the next value's deciphered bytes to read, which tells whether it could read them (a
    // value it cannot read is skipped); false at the end. For a value walk only.
    bool nextValue(const std::function<bool(QByteArrayView bytes)> &read);

private:
    // Steps to the next key other than the version record and hands it to take, until take accepts one;
    // false at the end.
    bool walk(const std::function<bool(const char *key, int keySize)> &take);

    Database &database_;
    bool forData_;
    bool done_ = false;
    qint64 steps_ = 0;
};
