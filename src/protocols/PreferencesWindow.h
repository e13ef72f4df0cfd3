#pragma once

#include <QString>

// Posted by the preferences window after it saved.
inline constexpr char kPreferencesSavedNotification[] = "preferencesSavedNotification";

// The preferences window with its panes (general, profile, video, audio, messaging, video chat,
// overlays, sounds, refuse list, networking), as the session needs it. Whoever makes the set-up windows
// hands this one to those that open it; a build without it leaves them a null pointer. The panes edit
// per-user settings only in login state 4.
class PreferencesWindow {
public:
    virtual ~PreferencesWindow() = default;

    virtual void showWindow() = 0;
    // Selects the pane of that name.
    virtual void showPanelNamed(const QString &name) = 0;
};
