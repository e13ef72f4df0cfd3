#pragma once

#include <QString>
#include <QVariantMap>

// The texts of a member's profile record and MyPlace record, each as its kind of outside text
// (orvoutils::OutsideText). Another member's records are made fit to show where they enter; the member's
// own are kept as typed where they enter, since they are sent again as they are stored, and made fit to
// show where they show.
namespace profiletexts {

// Another member's profile record (a profile reply, or the profile cache's file), made fit to show
// (outsidetexts::fromOutside): its first interests only.
QVariantMap fromOutside(QVariantMap profile, const QString &logPrefix);
// The member's own profile record as the service brings it back: each text as typed but for control
// characters, within its kind's length (outsidetexts::ownFromOutside); every interest is kept.
QVariantMap ownFromOutside(QVariantMap profile, const QString &logPrefix);
// The member's own profile record made fit to show as another member's is; nothing is logged.
QVariantMap ownToShow(QVariantMap profile);

// The same three for a MyPlace record ("name", "hyperLink", "welcomeMessage"; the own one's "password" is
// kept as typed too, and never shown).
QVariantMap placeFromOutside(QVariantMap place, const QString &logPrefix);
QVariantMap ownPlaceFromOutside(QVariantMap place, const QString &logPrefix);
QVariantMap ownPlaceToShow(QVariantMap place);

} // namespace profiletexts
