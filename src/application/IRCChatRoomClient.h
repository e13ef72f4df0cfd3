#pragma once

#include "application/ChatRoomClient.h"
#include "community/IRCController.h"
#include "protocols/DisposableInstance.h"

// The session facade's handle on the chat-room client: makes the session's IRCController at session
// start with the session and what tells it about the camera, holds it, forwards the property updates to it
// and lets it go at session end. Registers itself as the ChatRoomClient while it lives.
class IRCChatRoomClient : public ChatRoomClient {
public:
    // The camera's answer outlives this handle.
    explicit IRCChatRoomClient(const CameraPresence &camera);
    ~IRCChatRoomClient() override;
    IRCChatRoomClient(const IRCChatRoomClient &) = delete;
    IRCChatRoomClient &operator=(const IRCChatRoomClient &) = delete;

    void create() override;
    void setUserState() override;
    void setUserInfo() override;
    void dispose() override;

private:
    const CameraPresence &camera_;
    OwnedInstance<IRCController> client_;
};
