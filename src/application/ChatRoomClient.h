#pragma once

#include "foundation/ServiceSlot.h"

// The chat-room client as the application delegate and the session facade drive it.
class ChatRoomClient : public ServiceSlot<ChatRoomClient> {
public:
    virtual ~ChatRoomClient() = default;
    // Makes the session's client.
    virtual void create() = 0;
    // Resends the own online state, then the member's information, when connected.
    virtual void setUserState() = 0;
    virtual void setUserInfo() = 0;
    virtual void dispose() = 0;
};
