#include "application/NetworkClients.h"

#include "application/ChatRoomClient.h"
#include "application/DirectoryClient.h"
#include "application/LANPresence.h"
#include "application/PresenceClient.h"
#include "application/WebServiceClient.h"
#include "session/ChatRooms.h"

void NetworkClients::disposeSessionClients(ChatRooms *rooms) {
    if (auto *web = WebServiceClient::sharedInstance()) web->dispose();
    if (auto *presence = PresenceClient::sharedInstance()) presence->dispose();
    if (auto *directory = DirectoryClient::sharedInstance()) directory->dispose();
    if (rooms) rooms->endSession();
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->dispose();
}

void NetworkClients::endSession(ChatRooms *rooms) {
    disposeSessionClients(rooms);
    if (auto *lan = LANPresence::sharedInstance()) {
        lan->stopBroadcasting();
        lan->stopListening();
    }
}

void NetworkClients::dispose() {
    disposeSessionClients(nullptr);
    if (auto *lan = LANPresence::sharedInstance()) lan->dispose();
}
