#pragma once

// Whether the member has a camera to send pictures from, which the chat-room client tells the rooms and
// shows among the member's own room's participants. Main thread only.
class CameraPresence {
public:
    virtual ~CameraPresence() = default;
    virtual bool hasCamera() const = 0;
};
