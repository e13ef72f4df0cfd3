/*
 * Supplies the directory chat's participant table with each row's state icon, refuse badge and
 * font, and passes every other role to the base participants data source. It also picks the
 * right-click menu from the session's access level. Both menus are set from outside and held as
 * QPointers, so a menu that is destroyed or never set comes back as null.
 */
#include "community/windows/DirectoryChatDataSource.h"

#include "community/windows/ChatRoomController.h"
#include "community/windows/DirectoryStateIcons.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "ui/ImageAndTextCell.h"
#include "ui/SystemFonts.h"

#include <QMenu>

namespace keys = chatparticipantkeys;

DirectoryChatDataSource::DirectoryChatDataSource(Records &participants)
    : ChatParticipantsDataSource(participants) {}

// A row with no record yields an empty value for every role, including the roles the base class
// would otherwise answer.
QVariant DirectoryChatDataSource::data(const QModelIndex &index, int role) const {
    const Record record = recordAt(index.row());
    if (!record) return {};
    const qint32 userID = record->value(keys::userID).toInt();
    switch (role) {
    case Qt::DecorationRole:
        return directorystateicons::chatParticipantIcon(record->value(keys::userState), userID);
    case ImageAndTextCell::BadgeRole: {
        const LoginSession *session = LoginSession::sharedInstance();
        if (session && session->isUserRefused(userID))
            return directorystateicons::imageNamed(QStringLiteral("RefuseBadge"));
        return {};
    }
    case Qt::FontRole: {
        const LoginSession *session = LoginSession::sharedInstance();
        // The font size is stored per user name. With no session or an empty name the size is 0,
        // and any size of 0 or less falls back to the default system font; a stored 13 gives
        // systemFont(13).
        const double size = session && !session->userName().isEmpty()
                                ? UserDefaults::standardUserDefaults().doubleForKey(
                                      QStringLiteral("listViewFontSize %1").arg(session->userName()))
                                : 0;
        return size > 0 ? systemfonts::systemFont(size) : systemfonts::systemFont();
    }
    default:
        return ChatParticipantsDataSource::data(index, role);
    }
}

void DirectoryChatDataSource::setContextMenu(QMenu *menu) {
    contextMenu_ = menu;
}

void DirectoryChatDataSource::setAdminContextMenu(QMenu *menu) {
    adminContextMenu_ = menu;
}

// The row is ignored. Access level 0 or below gets the participants' menu, and level 1 or above
// gets the staff menu.
QMenu *DirectoryChatDataSource::contextMenuForRow(int) const {
    return SessionFacade::userAccessLevel() >= 1 ? adminContextMenu_.data() : contextMenu_.data();
}
