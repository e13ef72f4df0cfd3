#pragma once

#include <QString>

class AccountBook;
class ChatServer;
class ScriptTable;
struct ScriptRequest;
class ScriptReply;

// The chat-room access script: a member with a web session gets the chat server's address, port and
// token and the room's channel name. The channel is the room's display name without blanks.
class ChatScripts {
public:
    static constexpr int kInvalidSession = 101;
    static constexpr int kRoomNotFound = 110;

    ChatScripts(const AccountBook &accounts, const ChatServer &chat);
    void addTo(ScriptTable &table);

    ScriptReply authenticateDirectoryChat(const ScriptRequest &request) const;
    static QString channelName(const QString &roomDisplayName);

private:
    const AccountBook &accounts_;
    const ChatServer &chat_;
};
