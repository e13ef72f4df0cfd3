#pragma once

#include <QByteArray>

namespace base64 {

// Standard alphabet; other bytes are skipped, decoding stops at the first "=", and a final group of
// fewer than four characters that no "=" follows is dropped.
QByteArray base64Decode(const QByteArray &data);
// Not provided: answers a null buffer.
QByteArray base64Encode(const QByteArray &data);

} // namespace base64
