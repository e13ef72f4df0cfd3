#pragma once

#include "ui/SortingTableDelegate.h"

// The participant table of a chat room over the room's list of participant records, which it sorts in
// place: one row per listed member showing its name, the private receiver's row in red.
class ChatParticipantsDataSource : public SortingTableDelegate {
    Q_OBJECT
public:
    static inline const QString nameColumn = QStringLiteral("name");

    explicit ChatParticipantsDataSource(Records &participants);

    Records *dataArray() override { return &participants_; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    // A table of more columns than the name (a room's own table).
    ChatParticipantsDataSource(Records &participants, QStringList columnIdentifiers,
                               const QStringList &titles);

private:
    Records &participants_;
};
