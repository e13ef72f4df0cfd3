/*
 * Turns a directory user record, or a chat participant's state, into an icon name and a pixmap
 * loaded from the application's resources. A name is a prefix plus a suffix for the state kind;
 * monitor accounts get the community-monitor prefix, and kindOf decides the kind. Pixmaps are
 * cached by name, so each one is loaded once. When a monitor image is missing, the ordinary one
 * for the same kind is used instead.
 */
#include "community/windows/DirectoryStateIcons.h"

#include "protocols/DirectoryUserRecords.h"

#include <QHash>

namespace directorystateicons {

// A false "visible" flag outranks any state. A record with no state key has no icon, and any state
// value not listed here counts as Online.
Kind kindOf(const QVariantMap &record) {
    if (record.contains(directoryusers::visible) && !record.value(directoryusers::visible).toBool())
        return Kind::Invisible;
    if (!record.contains(directoryusers::state)) return Kind::None;
    switch (record.value(directoryusers::state).toInt()) {
    case 'c':
    case 'f':
        return Kind::Away;
    case 'h':
    case 'i':
        return Kind::DoNotDisturb;
    case 'd':
    case 'g':
        return Kind::Invisible;
    case 'b':
        return Kind::Offline;
    default:
        return Kind::Online;
    }
}

namespace {
// Only Online differs between the two sets ("Available" for monitors). None gives an empty suffix.
QString suffix(Kind kind, bool monitor) {
    switch (kind) {
    case Kind::Online:
        return monitor ? QStringLiteral("Available") : QStringLiteral("Online");
    case Kind::Away:
        return QStringLiteral("Away");
    case Kind::DoNotDisturb:
        return QStringLiteral("DoNotDisturb");
    case Kind::Invisible:
        return QStringLiteral("Invisible");
    case Kind::Offline:
        return QStringLiteral("Offline");
    case Kind::None:
        break;
    }
    return {};
}
} // namespace

QString iconName(const QVariantMap &record) {
    const Kind kind = kindOf(record);
    if (kind == Kind::None) return {};
    const bool monitor = directoryusers::isMonitorAccount(record.value(directoryusers::userID).toLongLong());
    return (monitor ? QStringLiteral("CommunityMonitor") : QStringLiteral("Pal-")) + suffix(kind, monitor);
}

QPixmap imageNamed(const QString &name) {
    // The function-static cache also stores null pixmaps, so a missing resource is not looked up
    // again and stays null.
    static QHash<QString, QPixmap> cache;
    if (auto found = cache.constFind(name); found != cache.constEnd()) return *found;
    const QPixmap image(QStringLiteral(":/images/%1.png").arg(name));
    cache.insert(name, image);
    return image;
}

QPixmap icon(const QVariantMap &record) {
    const QString name = iconName(record);
    if (name.isEmpty()) return {};
    QPixmap image = imageNamed(name);
    // A missing "CommunityMonitorAvailable" falls back to "Pal-Online", because the fallback
    // rebuilds the suffix for a non-monitor account.
    if (image.isNull() && name.startsWith(QLatin1String("CommunityMonitor")))
        image = imageNamed(QStringLiteral("Pal-") + suffix(kindOf(record), false));
    return image;
}

namespace {
// An invalid state counts as online. The record built here carries only a state key, so the
// visibility check in kindOf never applies.
Kind chatKind(const QVariant &userState) {
    if (!userState.isValid()) return Kind::Online;
    // Only these three differ from online in a chat room; offline and unknown letters show online.
    const Kind byLetter = kindOf({{directoryusers::state, userState.toInt()}});
    return byLetter == Kind::Away || byLetter == Kind::DoNotDisturb || byLetter == Kind::Invisible
               ? byLetter
               : Kind::Online;
}
} // namespace

// Never empty, because chatKind never returns None.
QString chatParticipantIconName(const QVariant &userState, qint64 userID) {
    const bool monitor = directoryusers::isMonitorAccount(userID);
    return (monitor ? QStringLiteral("CommunityMonitor") : QStringLiteral("Pal-")) +
           suffix(chatKind(userState), monitor);
}

QPixmap chatParticipantIcon(const QVariant &userState, qint64 userID) {
    QPixmap image = imageNamed(chatParticipantIconName(userState, userID));
    // Same fallback as icon(): a missing monitor image gives the "Pal-" image of the same kind.
    if (image.isNull() && directoryusers::isMonitorAccount(userID))
        image = imageNamed(QStringLiteral("Pal-") + suffix(chatKind(userState), false));
    return image;
}

} // namespace directorystateicons
