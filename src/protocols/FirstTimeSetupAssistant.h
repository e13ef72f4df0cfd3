#pragma once

// The first-run assistant, as the session needs it. The set-up layer registers its implementation
// with setSharedInstance (making the window on first show); without one, sharedInstance() is null
// and callers skip the call. When the assistant finishes it stores the global default
// "firstTimeSetup" = YES and shows the login window.
class FirstTimeSetupAssistant {
public:
    static FirstTimeSetupAssistant *sharedInstance();
    static void setSharedInstance(FirstTimeSetupAssistant *instance);
    virtual ~FirstTimeSetupAssistant();

    virtual void showWindow() = 0;

private:
    static FirstTimeSetupAssistant *s_instance;
};
