#pragma once

#include <QString>

namespace uuid {

// A new random UUID: 36 characters, upper-case hex digits in groups of 8-4-4-4-12 joined by "-".
QString uniqueString();
// The UUID this program gives the name: the same name always gives the same UUID, in the same form.
QString nameBased(const QByteArray &name);

} // namespace uuid
