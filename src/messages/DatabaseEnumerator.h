#pragma once

#include <QVariant>

class Database;

// Walks the keys or the values of one Database, never yielding the version record. Values that
// fail to decipher or unarchive are skipped. One walk at a time per database.
class DatabaseEnumerator {
public:
    DatabaseEnumerator(Database &database, bool forData);
    // The next key (a QString) or value, or an invalid QVariant at the end.
    QVariant nextObject();

private:
    Database &database_;
    bool forData_;
    bool done_ = false;
};
