#pragma once

// The network diagnostic window, as the session needs it; handed to those that open it by whoever makes
// the set-up windows (a null pointer while the build has none). The diagnostic writes the global default
// "firewall".
class NetworkDiagnosticWindow {
public:
    virtual ~NetworkDiagnosticWindow() = default;

    virtual void showWindow() = 0;
};
