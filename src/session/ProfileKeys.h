/*
 * Names the keys under which a member's profile record and the profile cache's records are stored
 * in their maps. Each key is an inline constant, so every file that includes this header shares
 * one definition of each string. Each key's text is spelled exactly as its constant's name, so a
 * key read back from a stored map matches only that exact spelling.
 */
#pragma once

#include <QString>

// Keys of the member profile record (built from a profile reply, and the member's own profile) and of
// the profile cache's records.
namespace profilekeys {
// QStringLiteral builds each string at compile time, so these constants need no run-time
// allocation when first used.
inline const QString userID = QStringLiteral("userID");
inline const QString enabled = QStringLiteral("enabled");
inline const QString largeImage = QStringLiteral("largeImage");
inline const QString smallImage = QStringLiteral("smallImage");
inline const QString approved = QStringLiteral("approved");
inline const QString reviewed = QStringLiteral("reviewed");
inline const QString registered = QStringLiteral("registered");
inline const QString dateUserCreated = QStringLiteral("dateUserCreated");
inline const QString userTimeUTCBias = QStringLiteral("userTimeUTCBias");
inline const QString age = QStringLiteral("age");
inline const QString connectionType = QStringLiteral("connectionType");
inline const QString ethnicity = QStringLiteral("ethnicity");
inline const QString gender = QStringLiteral("gender");
inline const QString ratingLevel = QStringLiteral("ratingLevel");
inline const QString status = QStringLiteral("status");
inline const QString userState = QStringLiteral("userState");
inline const QString negativeRating = QStringLiteral("negativeRating");
inline const QString positiveRating = QStringLiteral("positiveRating");
inline const QString myPlaceID = QStringLiteral("myPlaceID");
inline const QString overallRating = QStringLiteral("overallRating");
inline const QString recentRefusalsCount = QStringLiteral("recentRefusalsCount");
// Of these keys, profiletexts cleans only displayName, hyperlink, location, myPlaceName,
// directoryComment, homeRoomName, profileComment and interests as outside text. Every other value
// passes through it unchanged.
inline const QString displayName = QStringLiteral("displayName");
inline const QString hyperlink = QStringLiteral("hyperlink");
inline const QString location = QStringLiteral("location");
inline const QString myPlaceName = QStringLiteral("myPlaceName");
inline const QString picCacheID = QStringLiteral("picCacheID");
inline const QString textCacheID = QStringLiteral("textCacheID");
inline const QString profileComment = QStringLiteral("profileComment");
inline const QString directoryComment = QStringLiteral("directoryComment");
inline const QString homeRoomName = QStringLiteral("homeRoomName");
inline const QString interests = QStringLiteral("interests");
// The cache's own: when the record was last stored.
inline const QString addedToCache = QStringLiteral("addedToCache");
} // namespace profilekeys
