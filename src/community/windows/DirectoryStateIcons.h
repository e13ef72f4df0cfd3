#pragma once

#include <QPixmap>
#include <QString>
#include <QVariantMap>

// The online-state icon of a directory user record, as the member list and the profile cards show it:
// "visible" 0 is invisible whatever the state letter; 'c'/'f' away, 'h'/'i' do not disturb, 'd'/'g'
// invisible, 'b' offline, any other letter online. Monitor accounts get the community-monitor pictures.
// Main thread only (the pictures are cached).
namespace directorystateicons {

enum class Kind { None, Online, Away, DoNotDisturb, Invisible, Offline };

// None for a record without "state" (and not hidden by "visible").
Kind kindOf(const QVariantMap &record);
// The picture's name, empty for Kind::None.
QString iconName(const QVariantMap &record);
// The picture; a missing community-monitor picture falls back to the member one of the same kind.
QPixmap icon(const QVariantMap &record);
QPixmap imageNamed(const QString &name);

// The icon of a chat room participant by its state letter (none when absent): away, invisible and do not
// disturb as above, every other letter, offline included, online; monitor accounts get theirs.
QString chatParticipantIconName(const QVariant &userState, qint64 userID);
QPixmap chatParticipantIcon(const QVariant &userState, qint64 userID);

} // namespace directorystateicons
