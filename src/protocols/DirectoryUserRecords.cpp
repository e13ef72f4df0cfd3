/*
 * Turns the directory server's ";"-separated user list into one QVariantMap per member, passing
 * names, locations, comments and addresses through the outside-text filters, and gives each record
 * a sort rank. The rank is an odd base per state plus 0 for a monitor account or 1 for anyone
 * else, so states never overlap and monitor accounts lead within their state. serverStateSort
 * ranks the plain list and interestStateSort an interest search; they differ only in where offline
 * and hidden members fall.
 */
#include "protocols/DirectoryUserRecords.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/DisplayNames.h"
#include "platform/OutsideTexts.h"

namespace directoryusers {

namespace {
// The state letters' codes.
constexpr int kOffline = 'b';
constexpr int kAway = 'c';
constexpr int kInvisible = 'd';
constexpr int kFirewallAway = 'f';
constexpr int kFirewallInvisible = 'g';
constexpr int kDoNotDisturb = 'h';
constexpr int kFirewallDoNotDisturb = 'i';

QString text(const QByteArray &field) {
    return orvoutils::stringWithDataBestEncoding(field);
}

// 0 for a monitor account, 1 for anyone else: monitor accounts sort first within a state.
int notMonitor(const QVariantMap &user) {
    return isMonitorAccount(user.value(userID).toLongLong()) ? 0 : 1;
}

// 1 online (and any state not listed, or none), 3 away, 5 do not disturb, 7 invisible, 9 offline where
// offline members are listed.
int stateBase(const QVariantMap &user, bool withOffline) {
    if (!user.contains(state)) return 1;
    switch (user.value(state).toInt()) {
    case kAway:
    case kFirewallAway:
        return 3;
    case kDoNotDisturb:
    case kFirewallDoNotDisturb:
        return 5;
    case kInvisible:
    case kFirewallInvisible:
        return 7;
    case kOffline:
        // In the plain server list an offline member ranks with the online ones; only
        // interestStateSort passes withOffline to set offline apart.
        return withOffline ? 9 : 1;
    default:
        return 1;
    }
}

QString oneLine(const QString &text) {
    return outsidetexts::fromOutside(text, orvoutils::OutsideText::OneLine, QStringLiteral("[QBS]"));
}

QString address(const QString &text) {
    return outsidetexts::fromOutside(text, orvoutils::OutsideText::Address, QStringLiteral("[QBS]"));
}

QVariantMap userFromFields(const QList<QByteArray> &fields, qsizetype at, bool withVisible) {
    QVariantMap user{{userID, stringutils::intValue(fields[at])},
                     {name, displaynames::fromOutside(text(fields[at + 1]), QStringLiteral("[QBS]"))},
                     {location, oneLine(text(fields[at + 2]))},
                     {ipAddress, address(text(fields[at + 3]))},
                     {comment, oneLine(text(fields[at + 4]))},
                     {userType, stringutils::intValue(fields[at + 5])},
                     {hasVideo, stringutils::boolValue(fields[at + 6])},
                     {hasAudio, stringutils::boolValue(fields[at + 7])},
                     {basePort, stringutils::intValue(fields[at + 9])}};
    // The state field holds the state code, optionally followed by a colon and the local address;
    // without a colon the whole field is the code and no local address key is stored.
    const QString stateField = text(fields[at + 8]);
    const qsizetype colon = stateField.indexOf(QLatin1Char(':'));
    user.insert(state,
                stringutils::intValue(stateField.left(colon < 0 ? stateField.size() : colon).toUtf8()));
    if (colon >= 0) user.insert(localIPAddress, address(stateField.mid(colon + 1)));
    // Field at + 10 is read only in the staff layout; the plain layout reads no further than at +
    // 9.
    if (withVisible) user.insert(visible, stringutils::intValue(fields[at + 10]) != 0);
    // Inserted last, because serverStateSort reads the state and visible keys set above.
    user.insert(stateSort, serverStateSort(user));
    return user;
}
} // namespace

bool isMonitorAccount(qint64 id) {
    return (id >= 950000 && id <= 960000) || id == 999998;
}

QList<QVariantMap> usersFromListText(const QByteArray &listText, bool withVisible) {
    const QList<QByteArray> fields = stringutils::componentsSeparatedByCString(listText, ";");
    const qsizetype perUser = withVisible ? kFieldsPerStaffUser : kFieldsPerUser;
    QList<QVariantMap> users;
    // A trailing run shorter than one record is ignored.
    for (qsizetype at = 0; at + perUser <= fields.size(); at += perUser)
        users.append(userFromFields(fields, at, withVisible));
    return users;
}

int serverStateSort(const QVariantMap &user) {
    // A record marked not visible ranks with the invisible ones whatever its state. For example,
    // an away member who is not a monitor account ranks 3 + 1 = 4, but 7 + 1 = 8 once marked not
    // visible.
    if (user.contains(visible) && !user.value(visible).toBool()) return 7 + notMonitor(user);
    return stateBase(user, false) + notMonitor(user);
}

int interestStateSort(const QVariantMap &user) {
    return stateBase(user, true) + notMonitor(user);
}

} // namespace directoryusers
