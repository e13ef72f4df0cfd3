#pragma once

class AccountBook;
class DirectoryServer;
class ScriptTable;
struct ScriptRequest;
class ScriptReply;

// The login script: checks the login name and the password's digest, opens a web session and answers the
// member's settings, home directory server and pal list (one group, "Pals").
class LoginScripts {
public:
    static constexpr int kAuthenticationFailed = 102;
    static constexpr int kPalGroupID = 10;

    LoginScripts(AccountBook &accounts, const DirectoryServer &directory);
    void addTo(ScriptTable &table);

    ScriptReply authenticateUser(const ScriptRequest &request);

private:
    AccountBook &accounts_;
    const DirectoryServer &directory_;
};
