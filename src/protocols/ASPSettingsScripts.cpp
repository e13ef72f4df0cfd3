// Account settings, the network diagnostic and usage statistics: "updateUserSettings",
// "updateNetworkInfo", "retrieveNetDiagnosticInfo" and "uploadStatistics".

#include "protocols/ASPScriptsController.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "protocols/ASPValues.h"
#include "protocols/NetDiagnosticNotifications.h"
#include "session/LoginSession.h"

#include <QRegularExpression>
#include <set>

namespace {
const QString kLog = QStringLiteral("[ASP]");

// A reply without a return code counts as success (0).
int returnCode(const QVariantMap &params) {
    return params.value(aspkeys::returnCode, 0).toInt();
}

// Copies a reply field into the record under its key when the reply has it.
void copyField(QVariantMap &record, const QString &key, const QVariantMap &params, const QString &field) {
    if (params.contains(field)) record.insert(key, params.value(field));
}
} // namespace

// The upload names, in counter order: uploadStatistics sends counters[i] under
// kStatisticsFields[i], so a name added here needs its counter at the same position.
const char *const ASPScriptsController::kStatisticsFields[kStatisticsCount] = {
    "intDirectoriesJoined",
    "intFullProfilesViewed",
    "intMiniProfilesViewed",
    "intMaxProfilesViewed",
    "intMultiPointVideoChats",
    "intMyPlaceInvitesAccepted",
    "intMyPlaceInvitesRecvd",
    "intMyPlaceInvitesSent",
    "intMyPlaceRoomsVisited",
    "intProfileUpdates",
    "intQuickMessagesDeleted",
    "intQuickMessagesRecvd",
    "intQuickMessagesSent",
    "intNegativeRatingsGiven",
    "intNegativeRatingsRecvd",
    "intPositiveRatingsGiven",
    "intPositiveRatingsRecvd",
    "intTextChatsJoined",
    "intTextChatProfilesViewed",
    "intTimeSpentOnline",
    "intVideoChatLength",
    "intVideoConferences",
    "intVCInvitesRecvd",
    "intVCInvitesSent",
    "intVmailsSent",
};

// Fills the session record with the member's current settings, read from the login session, and
// sends it as "updateUserSettings".
void ASPScriptsController::updateUserSettings() {
    const LoginSession &session = with_.session;
    RecordPtr record = sessionRecord();
    record->insert(QStringLiteral("strDisplayName"), session.displayName());
    record->insert(QStringLiteral("strEmailAddress"), session.emailAddress());
    record->insert(QStringLiteral("strDirectoryComment"), session.directoryComment());
    // Without a home directory the three home-room fields are left out; with one, each goes only
    // if that map holds the matching key.
    if (const auto &home = session.homeDirectory()) {
        copyField(*record, QStringLiteral("strHomeRoomName"), *home, QStringLiteral("description"));
        copyField(*record, QStringLiteral("strHomeRoomHostname"), *home, QStringLiteral("ip_address"));
        copyField(*record, QStringLiteral("lngHomeRoomPort"), *home, QStringLiteral("port"));
    }
    record->insert(QStringLiteral("blnListInDirectory"), session.showInDirectory());
    record->insert(QStringLiteral("blnOnlyQMFromPals"), session.onlyQMFromPals());
    record->insert(QStringLiteral("blnOnlyVCFromPals"), session.onlyVCFromPals());
    record->insert(QStringLiteral("blnScrambleQMs"), session.scrambleQMs());
    record->insert(QStringLiteral("intScrambleLevel"), session.scrambleLevel());
    record->insert(QStringLiteral("intScrambleNegUserLevel"), session.scrambleNegativeUserLevel());
    // The digest, never the password itself.
    record->insert(QStringLiteral("strLoginPassword"), aspvalues::passwordDigest(session.password()));
    sendASPCommand(QStringLiteral("updateUserSettings"), record, false);
}

void ASPScriptsController::handle_UpdateUserSettings(const RecordPtr &, const QVariantMap &params) {
    // A failure is only logged; nothing is retried or shown to the member.
    if (const int code = returnCode(params); code != 0)
        Log::line(kLog, QStringLiteral("updateUserSettings failed, error %1").arg(code));
}

void ASPScriptsController::updateNetworkInfo(const QString &internetIPAddress, const QString &localIPAddress,
                                             const QString &webIPAddress, bool isFirewall, bool isNAT,
                                             bool isProxy) {
    // A fresh empty map rather than sessionRecord(), so only the fields inserted below are sent.
    auto record = std::make_shared<QVariantMap>();
    record->insert(QStringLiteral("strInternetIPAddress"), internetIPAddress);
    record->insert(QStringLiteral("strLocalIPAddress"), localIPAddress);
    record->insert(QStringLiteral("strWebIPAddress"), webIPAddress);
    record->insert(QStringLiteral("strMachineFingerprint"), LoginSession::fingerprintString());
    record->insert(QStringLiteral("blnFirewall"), isFirewall);
    record->insert(QStringLiteral("blnNAT"), isNAT);
    record->insert(QStringLiteral("blnProxy"), isProxy);
    sendASPCommand(QStringLiteral("updateNetworkInfo"), record, false);
}

void ASPScriptsController::handle_UpdateNetworkInfo(const RecordPtr &, const QVariantMap &params) {
    if (const int code = returnCode(params); code != 0)
        Log::line(kLog, QStringLiteral("updateNetworkInfo failed, error %1").arg(code));
}

void ASPScriptsController::retrieveNetDiagnosticInfo() {
    // The request carries no record; everything the report needs comes back in the reply.
    sendASPCommand(QStringLiteral("retrieveNetDiagnosticInfo"), nullptr, false);
}

void ASPScriptsController::handle_RetrieveNetDiagnosticInfo(const RecordPtr &, const QVariantMap &params) {
    // Maps the reply's service field names to the keys of the notification object; absent fields
    // are left out rather than set to null.
    QVariantMap diagnostic;
    copyField(diagnostic, QStringLiteral("result"), params, aspkeys::returnCode);
    copyField(diagnostic, QStringLiteral("serverIPAddress"), params,
              QStringLiteral("strNetDiagServerIPAddress"));
    copyField(diagnostic, QStringLiteral("serverPort"), params, QStringLiteral("intNetDiagServerPort"));
    // The member's address as the web service sees it shows in the report and goes back to the service.
    const QString clientAddress = QStringLiteral("strClientIPAddress");
    if (params.contains(clientAddress))
        diagnostic.insert(QStringLiteral("realIPAddress"),
                          outsidetexts::fromOutside(params.value(clientAddress).toString(),
                                                    orvoutils::OutsideText::Address, kLog));
    // Numbered from 0. The count bounds the ports read; only the ports that arrived are made.
    const qint64 count = params.value(QStringLiteral("intDiagPortCount"), 0).toLongLong();
    // Both field forms yield an index: "intDiagPort3" through capture 1 and "strDiagPort3Name"
    // through capture 2. Nine digits at most keep toLongLong in range, and \d admits no sign, so
    // indices are never negative.
    static const QRegularExpression portField(
        QStringLiteral("^(?:intDiagPort(\\d{1,9})|strDiagPort(\\d{1,9})Name)$"));
    std::set<qint64> indices;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QRegularExpressionMatch match = portField.match(it.key());
        if (!match.hasMatch()) continue;
        // The alternation takes one branch, so exactly one capture is filled.
        const qint64 index =
            (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toLongLong();
        // With count 2, intDiagPort0, strDiagPort0Name and intDiagPort5 give {0}; a count of 0 or
        // no count drops every port, and the set merges a port with its name.
        if (index < count) indices.insert(index);
    }
    QVariantList ports;
    // The set runs in ascending order, so ports are listed by index; an index with only a name
    // gets an entry holding only portName.
    for (const qint64 i : indices) {
        QVariantMap entry;
        copyField(entry, QStringLiteral("port"), params, QStringLiteral("intDiagPort%1").arg(i));
        copyField(entry, QStringLiteral("portName"), params, QStringLiteral("strDiagPort%1Name").arg(i));
        ports.append(entry);
    }
    diagnostic.insert(QStringLiteral("ports"), ports);
    // The report goes to the shared notification center with this controller as sender.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticHTTPNotification), this,
                                             diagnostic);
}

void ASPScriptsController::uploadStatistics(const std::array<qint64, kStatisticsCount> &counters) {
    // Adds one field per counter to the session record, names taken from kStatisticsFields.
    RecordPtr record = sessionRecord();
    for (int i = 0; i < kStatisticsCount; ++i)
        record->insert(QLatin1String(kStatisticsFields[i]), counters[std::size_t(i)]);
    sendASPCommand(QStringLiteral("uploadStatistics"), record, false);
}

void ASPScriptsController::handle_UploadStatistics(const RecordPtr &, const QVariantMap &) {
    // The reply is not examined; only its arrival is logged.
    Log::line(QStringLiteral("handle_UpdateStatistics"));
}
