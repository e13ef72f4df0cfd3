#include "session/PalGroup.h"

std::shared_ptr<PalGroup> PalGroup::groupWithGroupID(qint32 groupID, const QString &name) {
    return std::make_shared<PalGroup>(groupID, name);
}

PalGroup::PalGroup()
    : pals_(std::make_shared<PalList>())
    , activePals_(std::make_shared<PalList>()) {}

PalGroup::PalGroup(qint32 groupID, const QString &name)
    : PalGroup() {
    groupID_ = groupID;
    name_ = name;
}

// A group always holds two lists, so a null list becomes a new empty one.
void PalGroup::setPals(PalListPtr pals) {
    pals_ = pals ? std::move(pals) : std::make_shared<PalList>();
}

void PalGroup::setActivePals(PalListPtr activePals) {
    activePals_ = activePals ? std::move(activePals) : std::make_shared<PalList>();
}
