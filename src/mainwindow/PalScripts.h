#pragma once

#include <QString>
#include <optional>

// The pal and refuse-list requests that the main window and the pals outline send. They go through the
// web-service client's dispatch; the replies reach its handlers for these scripts.
// TODO(pal scripts): move these into ASPScriptsController once it offers addPal, removePal, updatePal
// and addRefuse itself; until then the request records are built here.
namespace palscripts {

void addPal(std::optional<qint32> palUserID, qint32 palGroupID, const QString &palDisplayName,
            const QString &palLoginNameOrEmailAddress);
void removePal(qint32 palUserID);
void updatePal(qint32 palUserID, std::optional<qint32> palGroupID, const QString &palDisplayName,
               bool hideFromPal, std::optional<qint32> oldGroupID, const QString &oldDisplayName);
void addRefuse(qint32 refuseUserID);

} // namespace palscripts
