#pragma once

#include "session/PalUser.h"

#include <QList>
#include <QString>
#include <memory>

// A group of pals: every pal of the group, and those of them shown as online. The lists are
// shared objects: a setter keeps the very list it is given.
class PalGroup {
public:
    // A new group with two new empty lists and both seen flags off.
    static std::shared_ptr<PalGroup> groupWithGroupID(qint32 groupID, const QString &name);
    PalGroup(); // no ID (0) and no name (null)
    PalGroup(qint32 groupID, const QString &name);

    qint32 groupID() const { return groupID_; }
    void setGroupID(qint32 groupID) { groupID_ = groupID; }
    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }
    // Never null: a group always holds its two lists.
    const PalListPtr &pals() const { return pals_; }
    void setPals(PalListPtr pals);
    const PalListPtr &activePals() const { return activePals_; }
    void setActivePals(PalListPtr activePals);
    bool hasBeenSeen() const { return hasBeenSeen_; }
    void setHasBeenSeen(bool seen) { hasBeenSeen_ = seen; }
    bool hasBeenSeenSetup() const { return hasBeenSeenSetup_; }
    void setHasBeenSeenSetup(bool seen) { hasBeenSeenSetup_ = seen; }

private:
    qint32 groupID_ = 0;
    QString name_;
    PalListPtr pals_;
    PalListPtr activePals_;
    bool hasBeenSeen_ = false;
    bool hasBeenSeenSetup_ = false;
};

using PalGroupPtr = std::shared_ptr<PalGroup>;
using PalGroupList = QList<PalGroupPtr>;
using PalGroupListPtr = std::shared_ptr<PalGroupList>;
