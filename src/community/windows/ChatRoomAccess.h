#pragma once

#include "session/ChatRooms.h"

// The chat rooms as the web service's room answers reach them: the window opens and closes as before,
// and the lines and the join of an access request go to the room that asked last (the chat room window
// or the Community tab's directory chat), to the window when none did. Main thread only.
class ChatRoomAccess : public ChatRooms {
public:
    explicit ChatRoomAccess(ChatRooms &window);

    void showChatRoom() override;
    void processAdminMessage(const QString &text, int type) override;
    void join(const QString &roomName, const QString &password, const QString &displayName) override;
    void endSession() override;

private:
    ChatRooms &window_;
};
