#pragma once

// The first-run assistant, as the session needs it (it makes its window on first show); handed to the
// application delegate by whoever makes the set-up windows, a null pointer while the build has none.
// When the assistant finishes it stores the global default "firstTimeSetup" = YES and shows the login
// window.
class FirstTimeSetupAssistant {
public:
    virtual ~FirstTimeSetupAssistant() = default;

    virtual void showWindow() = 0;
};
