#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>

class Database;

// Walks the keys or the values of one Database, never yielding the version record. Values that
// cannot be read, deciphered or unarchived are skipped. A walk that skips a value, or ends having met
// fewer records than the file counts, marks the file broken: what it missed is still in the file, and
// only a repair brings it back. One walk at a time per database.
class DatabaseEnumerator {
public:
    DatabaseEnumerator(Database &database, bool forData);
    // The next key (a QString) or value, or an invalid QVariant at the end.
    QVariant nextObject();
    // Hands the next value's deciphered bytes to read, which tells whether it could read them (a
    // value it cannot read is skipped); false at the end. For a value walk only.
    bool nextValue(const std::function<bool(QByteArrayView bytes)> &read);

    // Whether the walk has ended having met every record the file counts and skipped none.
    bool isComplete() const { return done_ && complete_; }

private:
    void end();
    void skip(const QString &why);
    static constexpr qint64 kToldSkips = 3;

    // Steps to the next key other than the version record and hands it to take, until take accepts one;
    // false at the end.
    bool walk(const std::function<bool(const char *key, int keySize)> &take);

    Database &database_;
    bool forData_;
    bool done_ = false;
    bool complete_ = true;
    qint64 steps_ = 0;
    qint64 met_ = 0;
    qint64 skipped_ = 0; // keys QDBM handed out, the version record's and skipped ones included
};
