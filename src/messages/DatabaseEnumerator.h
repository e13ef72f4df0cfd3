#pragma once

#include <QVariant>

class Database;

// Walks the keys or the values of one Database, never yielding the version record. Values that
// cannot be read, deciphered or unarchived are skipped. One walk at a time per database.
class DatabaseEnumerator {
public:
    DatabaseEnumerator(Database &database, bool forData);
    // The next key (a QString) or value, or an invalid QVariant at the end.
    QVariant nextObject();

private:
    Database &database_;
    bool forData_;
    bool done_ = false;
    qint64 steps_ = 0;
};
