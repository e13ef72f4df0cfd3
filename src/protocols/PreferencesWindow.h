#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// Posted by the preferences window after it saved.
inline constexpr char kPreferencesSavedNotification[] = "preferencesSavedNotification";

// The preferences window with its panes (general, profile, video, audio, messaging, video chat,
// overlays, sounds, refuse list, networking), as the session needs it. The set-up layer registers
// its implementation with setSharedInstance; without one, sharedInstance() is null and callers skip
// the call. The panes edit per-user settings only in login state 4.
class PreferencesWindow : public ServiceSlot<PreferencesWindow> {
public:
    virtual ~PreferencesWindow() = default;

    virtual void showWindow() = 0;
    // Selects the pane of that name.
    virtual void showPanelNamed(const QString &name) = 0;
};
