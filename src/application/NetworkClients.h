#pragma once

struct OptionalWindows;

// Takes the network clients down in one order, the reverse of the order they are set up in: the
// web-service, presence, directory and chat-room clients, then LAN presence. Each goes through the
// interface its owner (the composition root) fills.
class NetworkClients {
public:
    // The session ends: its clients go (the web-service client makes way for the next session's), the chat
    // rooms and the MyPlace room (when the program has them) leave before the chat-room client, and LAN
    // presence, which outlives sessions, stops announcing and listening.
    static void endSession(const OptionalWindows &windows);
    // The program quits: every client goes, LAN presence too.
    static void dispose();

private:
    // rooms: the windows whose rooms leave before the chat-room client goes; none at quit.
    static void disposeSessionClients(const OptionalWindows *rooms);
};
