#pragma once

#include "application/OptionalWindows.h"

#include <memory>

// Fills the session's interfaces with the subsystems this build has: the web-service, presence
// and chat-room clients, the call session with its peer data server, the voice engine, the
// login window, LAN presence and the alerts. It also registers the session facade with the presence client.
// Interfaces another implementation already fills are left alone; the registrations end with this object.
// The network clients' adapters are members in the order the clients are set up; each makes its client
// with the collaborators it needs when the session first asks for it and holds it until it is let go
// (NetworkClients takes them down, last set up first).
class LiveSubsystems {
public:
    // windows: the optional windows main() made, for the facade and the login window.
    explicit LiveSubsystems(const OptionalWindows &windows = {});
    ~LiveSubsystems();
    LiveSubsystems(const LiveSubsystems &) = delete;
    LiveSubsystems &operator=(const LiveSubsystems &) = delete;

private:
    struct Adapters;
    std::unique_ptr<Adapters> adapters_;
};
