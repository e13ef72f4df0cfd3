#pragma once

#include <QString>

// What the call session asks of the video-chat pane. The pane registers itself with
// VideoChatController::setView; without one these calls do nothing.
class VideoChatView {
public:
    virtual ~VideoChatView() = default;
    // Lays the slots out again for the current participant list.
    virtual void setupForParticipants() {}
    // Brings the video-chat pane forward (its tab, or its detached window).
    virtual void showVideoChat() {}
    virtual void setEndCallEnabled(bool) {}
    // The two level meters and the two volume sliders.
    virtual void setAudioControlsEnabled(bool) {}
    virtual void setLevels(int /*input*/, int /*output*/) {}
    virtual void setVolumes(int /*mic*/, int /*speaker*/) {}
    virtual void setElapsedTime(const QString &) {}
    // A participant's link came up: clear the slot's video and enable its rating button.
    virtual void participantConnected(int /*slot*/) {}
    virtual void refreshAddPalButtons() {}
    // The call clock's 1 s tick and the meters' 0.1 s tick.
    virtual void callClockTick() {}
    virtual void levelMeterTick() {}
    // An event sound by its preference key ("leaveVideoChatSound").
    virtual void playSoundWithPrefsKey(const QString &) {}
};
