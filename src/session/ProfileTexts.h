#pragma once

#include <QString>
#include <QVariantMap>

// The texts of another member's profile record (a profile reply, or the profile cache's file), each made
// fit to show as its kind of outside text where the record enters (outsidetexts::fromOutside).
namespace profiletexts {

QVariantMap fromOutside(QVariantMap profile, const QString &logPrefix);

} // namespace profiletexts
