#pragma once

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
    static constexpr int kDiagnosticPort = 8020;

    explicit SettingsScripts(const AccountBook &accounts);
    void addTo(ScriptTable &table);

    ScriptReply sessionOnly(const ScriptRequest &request) const;
    static ScriptReply retrieveNetDiagnosticInfo(const ScriptRequest &request);

private:
    const AccountBook &accounts_;
};
