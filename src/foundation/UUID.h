#pragma once

#include <QString>

namespace uuid {

// A new random UUID: 36 characters, upper-case hex digits in groups of 8-4-4-4-12 joined by "-".
QString uniqueString();

} // namespace uuid
