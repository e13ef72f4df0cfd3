/*
 * Gives a chat room's participant table its cells from the room's own list of records, held by
 * reference, so the table sorts and reads the same list the room changes. A row shows the record's
 * name, and only the record flagged as private receiver takes a colour of its own.
 */
#include "community/windows/ChatParticipantsDataSource.h"

#include "community/windows/ChatRoomController.h"
#include "ui/ReadableColors.h"

#include <QColor>

// The one-column table: the name is both its only column and its only title.
ChatParticipantsDataSource::ChatParticipantsDataSource(Records &participants)
    : SortingTableDelegate({nameColumn})
    , participants_(participants) {
    setColumnTitles({tr("Name")});
}

ChatParticipantsDataSource::ChatParticipantsDataSource(Records &participants, QStringList columnIdentifiers,
                                                       const QStringList &titles)
    : SortingTableDelegate(std::move(columnIdentifiers))
    , participants_(participants) {
    setColumnTitles(titles);
}

QVariant ChatParticipantsDataSource::data(const QModelIndex &index, int role) const {
    // A row for which recordAt gives no record answers every role with an empty value.
    const Record record = recordAt(index.row());
    if (!record) return {};
    // The private receiver's red, kept readable on the list's rows in any look; other rows in the list's own
    // text colour.
    if (role == Qt::ForegroundRole)
        return record->value(chatparticipantkeys::privateReceiver).toBool()
                   ? QVariant(readablecolors::readableOnBase(Qt::red))
                   : QVariant();
    if (role == Qt::DisplayRole) return record->value(chatparticipantkeys::name);
    return {};
}
