#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// The byte form of a stored value: a small tagged binary form, little-endian, that round-trips
// texts, numbers, booleans, dates, byte strings, fonts (as their description) and nested records and
// lists directly, and colours through QDataStream. Other types are not archived. Reading checks every
// length against the bytes at hand, so noise or a foreign value reads as nothing.
namespace valuearchive {

// Record keys already read, shared by later values so each key text is allocated once.
struct KeyCache {
    static constexpr qsizetype kMaxKeys = 64;
    QList<QPair<QByteArray, QString>> keys;
};

QByteArray archive(const QVariant &value); // empty when the value cannot be archived
// Invalid when the bytes are no archive. A cache must not be shared between threads.
QVariant unarchive(QByteArrayView bytes, KeyCache *cache = nullptr);

} // namespace valuearchive
