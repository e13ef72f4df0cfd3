#pragma once

#include <QString>

// The chat room window as the application delegate opens it and the web-service client's directory-chat
// replies reach it. Made by the community subsystem and handed over by whoever makes it; main thread only.
class ChatRooms {
public:
    virtual ~ChatRooms() = default;

    virtual void showChatRoom() = 0;
    // A status line in the room's transcript (type 0 for the web service's lines).
    virtual void processAdminMessage(const QString &text, int type) = 0;
    // Joins the room the web service granted: its name on the server, its token and its display name.
    virtual void join(const QString &roomName, const QString &password, const QString &displayName) = 0;
    // Leaves the room and closes the window at the end of the session.
    virtual void endSession() = 0;
};
