// The member's pals, pal groups and refuse list on the service: "addPal", "removePal", "updatePal",
// "addPalGroup", "removePalGroup", "updatePalGroup", "addRefuse" and "removeRefuse".

#include "protocols/ASPScriptsController.h"

#include "platform/DisplayNames.h"
#include "platform/NotificationCenter.h"
#include "protocols/PalScriptWindows.h"
#include "protocols/PresenceConnection.h"
#include "session/LoginSession.h"
#include "session/SessionNotifications.h"

namespace {

const QString kLog = QStringLiteral("[ASP]");

namespace palfields {
inline const QString palUserID = QStringLiteral("lngPalUserID");
inline const QString palGroupID = QStringLiteral("lngPalGroupID");
inline const QString palDisplayName = QStringLiteral("strPalDisplayName");
inline const QString palStringIdentifier = QStringLiteral("strPalStringIdentifier");
inline const QString hideFromPal = QStringLiteral("blnHideFromPal");
inline const QString oldPalGroupID = QStringLiteral("lngOldPalGroupID");
inline const QString oldPalDisplayName = QStringLiteral("strOldPalDisplayName");
inline const QString palGroupName = QStringLiteral("strPalGroupName");
inline const QString oldPalGroupName = QStringLiteral("strOldPalGroupName");
inline const QString refuseUserID = QStringLiteral("lngRefuseUserID");
inline const QString refuseUserName = QStringLiteral("strRefuseUserName");
// Kept in the request record after sending, for the handler only.
inline const QString oldHideFromPal = QStringLiteral("_oldHideFromPal");
} // namespace palfields

namespace refusalkeys {
inline const QString userID = QStringLiteral("userID");
inline const QString name = QStringLiteral("name");
inline const QString date = QStringLiteral("date");
} // namespace refusalkeys

int returnCodeOf(const QVariantMap &params) {
    return params.value(aspkeys::returnCode, 0).toInt();
}

// A number field of a record, or none when it is absent or not a number.
std::optional<qint64> numberOf(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || !ok) return std::nullopt;
    return number;
}

const QVariantMap &fieldsOf(const RecordPtr &request) {
    static const QVariantMap none;
    return request ? *request : none;
}

// Brackets a change of the session's pal model.
template <class Change> void changePals(QObject *sender, Change &&change) {
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), sender);
    change();
    center.post(QString::fromLatin1(kDidChangePalsNotification), sender);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Requests

void ASPScriptsController::addPal(std::optional<qint32> palUserID, qint32 palGroupID,
                                  const QString &palDisplayName, const QString &palLoginNameOrEmailAddress) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palGroupID, palGroupID);
    if (!palDisplayName.isNull()) record->insert(palfields::palDisplayName, palDisplayName);
    if (palUserID) record->insert(palfields::palUserID, *palUserID);
    if (!palLoginNameOrEmailAddress.isNull())
        record->insert(palfields::palStringIdentifier, palLoginNameOrEmailAddress);
    sendASPCommand(QStringLiteral("addPal"), record, false);
}

void ASPScriptsController::removePal(qint32 palUserID) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palUserID, palUserID);
    sendASPCommand(QStringLiteral("removePal"), record, false);
}

void ASPScriptsController::updatePal(qint32 palUserID, std::optional<qint32> palGroupID,
                                     const QString &palDisplayName, bool hideFromPal,
                                     std::optional<qint32> oldGroupID, const QString &oldDisplayName,
                                     std::optional<bool> oldHideFromPal) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palUserID, palUserID);
    record->insert(palfields::hideFromPal, hideFromPal);
    if (palGroupID) record->insert(palfields::palGroupID, *palGroupID);
    if (!palDisplayName.isEmpty()) record->insert(palfields::palDisplayName, palDisplayName);
    if (oldGroupID) record->insert(palfields::oldPalGroupID, *oldGroupID);
    if (!oldDisplayName.isEmpty()) record->insert(palfields::oldPalDisplayName, oldDisplayName);
    sendASPCommand(QStringLiteral("updatePal"), record, false);
    // After sending, so it stays off the wire.
    if (oldHideFromPal) record->insert(palfields::oldHideFromPal, *oldHideFromPal);
}

void ASPScriptsController::addPalGroup(const QString &groupName) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palGroupName, groupName);
    sendASPCommand(QStringLiteral("addPalGroup"), record, false);
}

void ASPScriptsController::removePalGroup(qint32 palGroupID) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palGroupID, palGroupID);
    sendASPCommand(QStringLiteral("removePalGroup"), record, false);
}

void ASPScriptsController::updatePalGroup(qint32 palGroupID, const QString &palGroupName,
                                          const QString &oldGroupName) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::palGroupID, palGroupID);
    record->insert(palfields::palGroupName, palGroupName);
    record->insert(palfields::oldPalGroupName, oldGroupName);
    sendASPCommand(QStringLiteral("updatePalGroup"), record, false);
}

void ASPScriptsController::addRefuse(qint32 refuseUserID) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::refuseUserID, refuseUserID);
    sendASPCommand(QStringLiteral("addRefuse"), record, false);
}

void ASPScriptsController::removeRefuse(qint32 refuseUserID) {
    RecordPtr record = sessionRecord();
    record->insert(palfields::refuseUserID, refuseUserID);
    sendASPCommand(QStringLiteral("removeRefuse"), record, false);
}

// ---------------------------------------------------------------------------------------------
// Where refusals are reported

QWidget *ASPScriptsController::setupPalsWindowForward() const {
    PalScriptWindows *windows = with_.palWindows;
    return windows ? windows->setupPalsWindowForward() : nullptr;
}

QWidget *ASPScriptsController::mainWindow() const {
    const PalScriptWindows *windows = with_.palWindows;
    return windows ? windows->mainWindow() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Replies

void ASPScriptsController::handle_AddPal(const RecordPtr &request, const QVariantMap &params) {
    const QVariantMap &sent = fieldsOf(request);
    std::optional<qint64> userID = numberOf(sent, palfields::palUserID);
    if (!userID) userID = numberOf(params, palfields::palUserID);
    const std::optional<qint64> groupID = numberOf(sent, palfields::palGroupID);
    const QVariant displayName = params.value(palfields::palDisplayName);
    const int code = returnCodeOf(params);
    if (params.contains(aspkeys::returnCode)) {
        // Pals named by login name or e-mail address are added from the Setup Pals window.
        showASPError(code,
                     sent.contains(palfields::palStringIdentifier) ? setupPalsWindowForward() : mainWindow());
    }
    LoginSession &session = with_.session;
    if (code != 0 || !userID || !groupID || !displayName.isValid()) return;
    changePals(this, [&] {
        session.addPal(PalUser::userWithUserID(qint32(*userID), qint32(*groupID),
                                               displaynames::fromOutside(displayName.toString(), kLog)),
                       session.palGroupForID(*groupID));
    });
    if (with_.presence) with_.presence->checkPals();
}

void ASPScriptsController::handle_AddPalGroup(const RecordPtr &request, const QVariantMap &params) {
    if (params.contains(aspkeys::returnCode)) {
        const int code = returnCodeOf(params);
        showASPError(code, setupPalsWindowForward());
        if (code != 0) return;
    }
    const QVariant name = fieldsOf(request).value(palfields::palGroupName);
    const std::optional<qint64> groupID = numberOf(params, palfields::palGroupID);
    LoginSession &session = with_.session;
    if (!name.isValid() || !groupID) return;
    changePals(this,
               [&] { session.addPalGroup(PalGroup::groupWithGroupID(qint32(*groupID), name.toString())); });
}

void ASPScriptsController::handle_AddRefuse(const RecordPtr &request, const QVariantMap &params) {
    if (params.contains(aspkeys::returnCode)) {
        const int code = returnCodeOf(params);
        showASPError(code, mainWindow());
        if (code != 0) return;
    }
    const std::optional<qint64> userID = numberOf(fieldsOf(request), palfields::refuseUserID);
    const QVariant name = params.value(palfields::refuseUserName);
    LoginSession &session = with_.session;
    if (!userID || !name.isValid() || !session.refusedUsers()) return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), nullptr);
    session.refusedUsers()->append({{refusalkeys::userID, *userID},
                                    {refusalkeys::name, displaynames::fromOutside(name.toString(), kLog)},
                                    {refusalkeys::date, session.date()}});
    center.post(QString::fromLatin1(kDidChangePalsNotification), nullptr);
    center.post(QString::fromLatin1(kReloadRefusalsNotification), nullptr);
}

void ASPScriptsController::handle_RemovePal(const RecordPtr &request, const QVariantMap &params) {
    if (const int code = returnCodeOf(params); code != 0) {
        showASPError(code, setupPalsWindowForward());
        return; // the pal stays
    }
    LoginSession &session = with_.session;
    const std::optional<qint64> userID = numberOf(fieldsOf(request), palfields::palUserID);
    changePals(this, [&] {
        if (const PalUserPtr pal = userID ? session.palForID(*userID) : nullptr) session.deletePal(pal);
    });
}

void ASPScriptsController::handle_RemovePalGroup(const RecordPtr &request, const QVariantMap &params) {
    if (const int code = returnCodeOf(params); code != 0) {
        showASPError(code, setupPalsWindowForward());
        return; // the group stays
    }
    LoginSession &session = with_.session;
    const std::optional<qint64> groupID = numberOf(fieldsOf(request), palfields::palGroupID);
    changePals(this, [&] {
        if (const PalGroupPtr group = groupID ? session.palGroupForID(*groupID) : nullptr)
            session.deletePalGroup(group);
    });
}

void ASPScriptsController::handle_RemoveRefuse(const RecordPtr &request, const QVariantMap &params) {
    const int code = returnCodeOf(params);
    showASPError(code, mainWindow());
    if (code != 0) return;
    LoginSession &session = with_.session;
    const std::optional<qint64> userID = numberOf(fieldsOf(request), palfields::refuseUserID);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), nullptr);
    if (session.refusedUsers() && userID) {
        // Every entry of the member goes, should the list hold it twice.
        session.refusedUsers()->removeIf([&](const QVariantMap &refusal) {
            return refusal.value(refusalkeys::userID).toLongLong() == *userID;
        });
    }
    center.post(QString::fromLatin1(kDidChangePalsNotification), nullptr);
    center.post(QString::fromLatin1(kReloadRefusalsNotification), nullptr);
}

void ASPScriptsController::handle_UpdatePal(const RecordPtr &request, const QVariantMap &params) {
    // The caller changed the pal already; only a refusal has something to do.
    const int code = returnCodeOf(params);
    if (code == 0) return;
    showASPError(code, setupPalsWindowForward());
    LoginSession &session = with_.session;
    const QVariantMap &sent = fieldsOf(request);
    const std::optional<qint64> userID = numberOf(sent, palfields::palUserID);
    const PalUserPtr pal = userID ? session.palForID(*userID) : nullptr;
    if (!pal) return;
    changePals(this, [&] {
        if (sent.contains(palfields::oldPalDisplayName))
            session.renamePal(pal, sent.value(palfields::oldPalDisplayName).toString());
        if (const std::optional<qint64> oldGroupID = numberOf(sent, palfields::oldPalGroupID))
            session.movePal(pal, session.palGroupForID(*oldGroupID));
        if (sent.contains(palfields::oldHideFromPal))
            pal->setHideFromPal(sent.value(palfields::oldHideFromPal).toBool());
    });
}

void ASPScriptsController::handle_UpdatePalGroup(const RecordPtr &request, const QVariantMap &params) {
    const int code = returnCodeOf(params);
    if (code == 0) return;
    showASPError(code, setupPalsWindowForward());
    LoginSession &session = with_.session;
    const QVariantMap &sent = fieldsOf(request);
    const std::optional<qint64> groupID = numberOf(sent, palfields::palGroupID);
    const PalGroupPtr group = groupID ? session.palGroupForID(*groupID) : nullptr;
    if (!group || !sent.contains(palfields::oldPalGroupName)) return;
    changePals(this,
               [&] { session.renamePalGroup(group, sent.value(palfields::oldPalGroupName).toString()); });
}
