#pragma once

// What the application delegate needs of the set-up windows beyond showing them (shown through
// protocols/PreferencesWindow.h, AboutBox.h, NetworkDiagnosticWindow.h, FirstTimeSetupAssistant.h).
// Made by the set-up layer and handed over in OptionalWindows; main thread only.
class SetupWindows {
public:
    virtual ~SetupWindows() = default;
    // Selects a sub-panel of the preferences' profile pane (1: interests).
    virtual void selectProfileSubPanel(int index) = 0;
    virtual void disposePreferencesWindow() = 0;
    virtual void disposeAboutBox() = 0;
};
