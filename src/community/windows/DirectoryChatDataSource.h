#pragma once

#include "community/windows/ChatParticipantsDataSource.h"

#include <QPointer>

class QMenu;

// The directory chat's participant table: the room's participant records, each row drawn with the
// member's state icon (the community-monitor ones for monitor accounts), the refuse badge on a refused
// member, the private receiver in red and the list font size the member chose. Right-clicks get the
// participants' menu, the staff one for a member with staff rights.
class DirectoryChatDataSource : public ChatParticipantsDataSource {
    Q_OBJECT
public:
    explicit DirectoryChatDataSource(Records &participants);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setContextMenu(QMenu *menu);
    void setAdminContextMenu(QMenu *menu);
    // The menu of any row: the staff menu at access level 1 and above.
    QMenu *contextMenuForRow(int row) const;

private:
    QPointer<QMenu> contextMenu_;
    QPointer<QMenu> adminContextMenu_;
};
