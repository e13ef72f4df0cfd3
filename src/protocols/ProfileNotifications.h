#pragma once

#include <QString>

// Posted by the web-service client after every profile reply, a failed one included, so that windows
// waiting for a member stop waiting; the member's user ID is the user info's "userID". What arrived
// is in the profile cache.
inline constexpr char kProfileNotification[] = "profileNotification";
namespace profilenotificationkeys {
inline const QString userID = QStringLiteral("userID");
}
