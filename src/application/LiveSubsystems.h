#pragma once

#include "application/OptionalWindows.h"

#include <memory>

// The composition root. Makes the program's session and profile cache first, then fills the session's
// interfaces with the subsystems this build has: the web-service, presence and chat-room clients, the call
// session with its peer data server, the voice engine, the login window, LAN presence and the alerts.
// Interfaces another implementation already fills are left alone; the registrations end with this object.
// The network clients' adapters are members in the order the clients are set up; each makes its client
// with the collaborators it needs (from what this object holds and the windows main() made) when the
// session first asks for it, the web-service client at once, and holds it until it is let go
// (NetworkClients takes them down, last set up first).
class LiveSubsystems {
public:
    // windows: the optional windows main() made, for the facade, the login window and the clients; each
    // outlives this object.
    explicit LiveSubsystems(const OptionalWindows &windows = {});
    ~LiveSubsystems();
    LiveSubsystems(const LiveSubsystems &) = delete;
    LiveSubsystems &operator=(const LiveSubsystems &) = delete;

private:
    struct Adapters;
    std::unique_ptr<Adapters> adapters_;
};
