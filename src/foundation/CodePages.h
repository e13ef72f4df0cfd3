#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Strict decoders for the encodings received text is tried in. Each answers nullopt when any byte
// (or sequence) is not defined in that encoding.
namespace codepages {

std::optional<QString> decodeUtf8(const QByteArray &data);
std::optional<QString> decodeWindows1252(const QByteArray &data);
std::optional<QString> decodeWindows1250(const QByteArray &data);
std::optional<QString> decodeAscii(const QByteArray &data);
// Never fails: Windows-1252, with its undefined bytes kept as the C1 characters of the same value.
QString decodeWindows1252Lenient(const QByteArray &data);

} // namespace codepages
