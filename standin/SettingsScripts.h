#pragma once

#include <QtGlobal>
#include <functional>

class AccountBook;
class ScriptTable;
struct ScriptRequest;
class ScriptReply;

// The account settings, network diagnostic and statistics scripts. Settings and statistics are taken from
// members with a web session and kept nowhere; the diagnostic's addresses name this machine, with the
// caller's own address as the service sees it.
class SettingsScripts {
public:
    static constexpr int kInvalidSession = 101;
    // diagnosticPort: where the stand-in's diagnostic server listens.
    SettingsScripts(const AccountBook &accounts, std::function<quint16()> diagnosticPort);
    void addTo(ScriptTable &table);

    ScriptReply sessionOnly(const ScriptRequest &request) const;
    ScriptReply retrieveNetDiagnosticInfo(const ScriptRequest &request) const;

private:
    const AccountBook &accounts_;
    std::function<quint16()> diagnosticPort_;
};
