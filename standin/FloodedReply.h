#pragma once

#include <QByteArray>
#include <QString>

// A reply of a service gone wrong: as many of the smallest entries as fill the bytes asked for, every
// entry a field of its own, as key-value lines or as the parts of a multipart entity.
namespace floodedreply {

enum class Form { KeyValue, Multipart };

// The most bytes a flooded reply may be asked to take.
inline constexpr qsizetype kMostBytes = 64 * 1024 * 1024;

// The reply to the script, of at most `bytes` bytes and within an entry of them.
QByteArray body(const QString &script, Form form, qsizetype bytes);

} // namespace floodedreply
