#pragma once

#include <QByteArray>
#include <QList>
#include <QVariantMap>

// Directory user records: the member lists of the directory servers and the web service's interest
// search, and the sort key the community views order them by.
namespace directoryusers {

inline const QString userID = QStringLiteral("userID");
inline const QString name = QStringLiteral("name");
inline const QString location = QStringLiteral("location");
inline const QString ipAddress = QStringLiteral("ip_address");
inline const QString comment = QStringLiteral("comment");
inline const QString userType = QStringLiteral("user_type");
inline const QString hasVideo = QStringLiteral("has_video");
inline const QString hasAudio = QStringLiteral("has_audio");
inline const QString state = QStringLiteral("state");
inline const QString localIPAddress = QStringLiteral("local_ip_address");
inline const QString basePort = QStringLiteral("base_port");
inline const QString visible = QStringLiteral("visible");
inline const QString lastLoginDate = QStringLiteral("lastLoginDate");
inline const QString stateSort = QStringLiteral("stateSort");

// Fields per record of a directory server's list: 10, or 11 with "visible" in the staff list.
inline constexpr qsizetype kFieldsPerUser = 10;
inline constexpr qsizetype kFieldsPerStaffUser = 11;

// The monitor accounts: 950000 to 960000 inclusive, and 999998.
bool isMonitorAccount(qint64 userID);
// The records of a directory server's inflated list text, in list order; an incomplete last record is
// left out.
QList<QVariantMap> usersFromListText(const QByteArray &text, bool withVisible);
// The sort key of a directory server's record: 1 to 8, online first, monitor accounts first in a state.
int serverStateSort(const QVariantMap &user);
// The sort key of an interest search's record: 1 to 10, offline members last.
int interestStateSort(const QVariantMap &user);

} // namespace directoryusers
