/*
 * Builds shared pals; the factory sets only the IDs and name, leaving the other fields at their
 * defaults.
 */
#include "session/PalUser.h"

std::shared_ptr<PalUser> PalUser::userWithUserID(qint32 userID, qint32 groupID, const QString &name) {
    auto pal = std::make_shared<PalUser>();
    pal->setUserID(userID);
    pal->setGroupID(groupID);
    pal->setName(name);
    return pal;
}

PalUser::PalUser() = default;
