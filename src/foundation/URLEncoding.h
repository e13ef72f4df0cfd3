#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Form encoding of presence-server values and percent/plus decoding of what servers send.
namespace urlencoding {

// The value of a hexadecimal digit, either case; -1 for any other byte.
int hexDigitValue(char c);
// "+" becomes a blank and "%hh" one byte; every output byte is kept, NUL included.
QByteArray urlDecode(const QByteArray &data);
// The same on the text's UTF-8 bytes, read back as UTF-8 up to the first NUL; nullopt when no UTF-8.
std::optional<QString> urlDecode(const QString &text);
// ASCII letters and digits kept, blank as "+", every other UTF-8 byte as "%" and two lower-case digits.
QString urlEncode(const QString &text);

} // namespace urlencoding
