/*
 * Takes the network clients down through one shared sequence: endSession passes the windows, so
 * the rooms leave and the web-service client only ends its session, while dispose passes none, so
 * every client is disposed and LAN presence goes with them.
 */
#include "application/NetworkClients.h"

#include "application/ChatRoomClient.h"
#include "application/DirectoryClient.h"
#include "application/LANPresence.h"
#include "application/MyPlaceRooms.h"
#include "application/OptionalWindows.h"
#include "application/PresenceClient.h"
#include "application/WebServiceClient.h"
#include "session/ChatRooms.h"

void NetworkClients::disposeSessionClients(const OptionalWindows *rooms) {
    if (auto *web = WebServiceClient::sharedInstance()) {
        if (rooms)
            web->endSession();
        else
            web->dispose();
    }
    // Each client is reached through its shared instance and is skipped when none was made.
    if (auto *presence = PresenceClient::sharedInstance()) presence->dispose();
    if (auto *directory = DirectoryClient::sharedInstance()) directory->dispose();
    if (rooms && rooms->chatRooms) rooms->chatRooms->endSession();
    if (rooms && rooms->myPlaces) rooms->myPlaces->endMyPlaceSession();
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->dispose();
}

void NetworkClients::endSession(const OptionalWindows &windows) {
    disposeSessionClients(&windows);
    if (auto *lan = LANPresence::sharedInstance()) {
        lan->stopBroadcasting();
        lan->stopListening();
    }
}

void NetworkClients::dispose() {
    disposeSessionClients(nullptr);
    if (auto *lan = LANPresence::sharedInstance()) lan->dispose();
}
