#pragma once

class ChatRooms;

// Takes the network clients down in one order, the reverse of the order they are set up in: the
// web-service, presence, directory and chat-room clients, then LAN presence. Each goes through the
// interface its owner (the composition root) fills.
class NetworkClients {
public:
    // The session ends: its clients go, the chat rooms (when the program has them) leave before the
    // chat-room client, and LAN presence, which outlives sessions, stops announcing and listening.
    static void endSession(ChatRooms *rooms);
    // The program quits: every client goes, LAN presence too.
    static void dispose();

private:
    static void disposeSessionClients(ChatRooms *rooms);
};
