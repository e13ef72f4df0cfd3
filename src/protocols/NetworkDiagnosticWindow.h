#pragma once

// The network diagnostic window, as the session needs it. The set-up layer registers its
// implementation with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call. The diagnostic writes the global default "firewall".
class NetworkDiagnosticWindow {
public:
    static NetworkDiagnosticWindow *sharedInstance();
    static void setSharedInstance(NetworkDiagnosticWindow *instance);
    virtual ~NetworkDiagnosticWindow();

    virtual void showWindow() = 0;

private:
    static NetworkDiagnosticWindow *s_instance;
};
