/*
 * Registers the settings, statistics and network diagnostic scripts. Two of them only check the
 * caller's session, one always succeeds, and the diagnostic one reports the local diagnostic port
 * along with fixed port numbers.
 */
#include "standin/SettingsScripts.h"

#include "standin/AccountBook.h"
#include "standin/ScriptTable.h"

SettingsScripts::SettingsScripts(const AccountBook &accounts, std::function<quint16()> diagnosticPort)
    : accounts_(accounts)
    , diagnosticPort_(std::move(diagnosticPort)) {}

void SettingsScripts::addTo(ScriptTable &table) {
    // Each handler captures this, so the table must not be used after this object is gone.
    for (const char *script : {"updateUserSettings", "uploadStatistics"})
        table.add(QLatin1String(script), [this](const ScriptRequest &r) { return sessionOnly(r); });
    // Sent before or without a session, by the first-run assistant and the diagnostic window.
    table.add(QStringLiteral("updateNetworkInfo"),
              [](const ScriptRequest &) { return ScriptReply::code(0); });
    table.add(QStringLiteral("retrieveNetDiagnosticInfo"),
              [this](const ScriptRequest &r) { return retrieveNetDiagnosticInfo(r); });
}

// Answers 0 for a known user ID and session pair, and kInvalidSession otherwise; the request's
// other fields are neither read nor kept.
ScriptReply SettingsScripts::sessionOnly(const ScriptRequest &request) const {
    const bool known = accounts_.isSession(request.number(QStringLiteral("lngUserID")),
                                           request.value(QStringLiteral("uidSessionID")));
    return ScriptReply::code(known ? 0 : kInvalidSession);
}

ScriptReply SettingsScripts::retrieveNetDiagnosticInfo(const ScriptRequest &request) const {
    ScriptReply reply = ScriptReply::code(0);
    // The diagnostic port is asked for at each call, so it is the one the diagnostic server holds
    // at that moment; without a function it is 0.
    reply.add(QStringLiteral("strNetDiagServerIPAddress"), QStringLiteral("127.0.0.1"))
        .add(QStringLiteral("intNetDiagServerPort"), qint64(diagnosticPort_ ? diagnosticPort_() : 0))
        .add(QStringLiteral("strClientIPAddress"), request.peerAddress)
        .add(QStringLiteral("intDiagPortCount"), qint64(2))
        .add(QStringLiteral("intDiagPort0"), qint64(2001))
        .add(QStringLiteral("strDiagPort0Name"), QStringLiteral("Video"))
        .add(QStringLiteral("intDiagPort1"), qint64(2020))
        .add(QStringLiteral("strDiagPort1Name"), QStringLiteral("Voice"));
    return reply;
}
