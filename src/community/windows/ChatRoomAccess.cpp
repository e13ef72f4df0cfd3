/*
 * Sends each room answer where it belongs: showing the room and ending the session go to the
 * wrapped window, while the lines and the join of an access answer go to the room
 * ChatRoomController names as requester, or to the window when it names none.
 */
#include "community/windows/ChatRoomAccess.h"

#include "community/windows/ChatRoomController.h"

ChatRoomAccess::ChatRoomAccess(ChatRooms &window)
    : window_(window) {}

void ChatRoomAccess::showChatRoom() {
    window_.showChatRoom();
}

void ChatRoomAccess::processAdminMessage(const QString &text, int type) {
    if (ChatRoomController *room = ChatRoomController::accessRequester())
        room->processAdminMessage(text, type);
    else
        window_.processAdminMessage(text, type);
}

void ChatRoomAccess::join(const QString &roomName, const QString &password, const QString &displayName) {
    if (ChatRoomController *room = ChatRoomController::accessRequester())
        room->join(roomName, password, displayName);
    else
        window_.join(roomName, password, displayName);
}

void ChatRoomAccess::endSession() {
    window_.endSession();
}
