#pragma once

class AccountBook;
class ScriptTable;
struct ScriptRequest;
class ScriptReply;

// The login script: checks the login name and the password's digest, opens a web session and answers the
// member's settings and pal list (one group, "Pals").
class LoginScripts {
public:
    static constexpr int kAuthenticationFailed = 102;
    static constexpr int kPalGroupID = 10;

    explicit LoginScripts(AccountBook &accounts);
    void addTo(ScriptTable &table);

    ScriptReply authenticateUser(const ScriptRequest &request);

private:
    AccountBook &accounts_;
};
