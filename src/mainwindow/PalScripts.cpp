/*
 * Builds the request records for the addPal, removePal, updatePal and addRefuse scripts and hands
 * each one to the shared web-service client's sendASPCommand. Each record starts from
 * ASPScriptsController::sessionRecord(), and then the script's own fields are added. Optional
 * fields are left out of the record rather than sent blank.
 */
#include "mainwindow/PalScripts.h"

#include "protocols/ASPScriptsController.h"

namespace palscripts {

namespace {
void send(const QString &script, const RecordPtr &record) {
    ASPScriptsController::sharedInstance()->sendASPCommand(script, record, false);
}
} // namespace

void addPal(std::optional<qint32> palUserID, qint32 palGroupID, const QString &palDisplayName,
            const QString &palLoginNameOrEmailAddress) {
    RecordPtr record = ASPScriptsController::sessionRecord();
    record->insert(QStringLiteral("lngPalGroupID"), palGroupID);
    // A null name is left out, but an empty name that is not null is still sent; updatePal instead
    // drops empty strings as well.
    if (!palDisplayName.isNull()) record->insert(QStringLiteral("strPalDisplayName"), palDisplayName);
    // Without a user ID the pal is named only by strPalStringIdentifier, when that is given.
    if (palUserID) record->insert(QStringLiteral("lngPalUserID"), *palUserID);
    if (!palLoginNameOrEmailAddress.isNull())
        record->insert(QStringLiteral("strPalStringIdentifier"), palLoginNameOrEmailAddress);
    send(QStringLiteral("addPal"), record);
}

void removePal(qint32 palUserID) {
    RecordPtr record = ASPScriptsController::sessionRecord();
    record->insert(QStringLiteral("lngPalUserID"), palUserID);
    send(QStringLiteral("removePal"), record);
}

void updatePal(qint32 palUserID, std::optional<qint32> palGroupID, const QString &palDisplayName,
               bool hideFromPal, std::optional<qint32> oldGroupID, const QString &oldDisplayName) {
    RecordPtr record = ASPScriptsController::sessionRecord();
    record->insert(QStringLiteral("lngPalUserID"), palUserID);
    // blnHideFromPal is always sent, so a caller that changes only the name must pass the pal's
    // current hide setting to keep it.
    record->insert(QStringLiteral("blnHideFromPal"), hideFromPal);
    if (palGroupID) record->insert(QStringLiteral("lngPalGroupID"), *palGroupID);
    if (!palDisplayName.isEmpty()) record->insert(QStringLiteral("strPalDisplayName"), palDisplayName);
    // The old group and old name go beside the new values only when the caller gives them; an
    // empty old name is omitted like an empty new one.
    if (oldGroupID) record->insert(QStringLiteral("lngOldPalGroupID"), *oldGroupID);
    if (!oldDisplayName.isEmpty()) record->insert(QStringLiteral("strOldPalDisplayName"), oldDisplayName);
    send(QStringLiteral("updatePal"), record);
}

void addRefuse(qint32 refuseUserID) {
    RecordPtr record = ASPScriptsController::sessionRecord();
    record->insert(QStringLiteral("lngRefuseUserID"), refuseUserID);
    send(QStringLiteral("addRefuse"), record);
}

} // namespace palscripts
