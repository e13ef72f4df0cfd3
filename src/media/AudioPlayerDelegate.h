#pragma once

class AudioPlayer;

// Told when a clip starts playing and whenever playing is stopped, on the main thread.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerStarted(AudioPlayer *player) { (void)player; }
    virtual void audioPlayerStopped(AudioPlayer *player) { (void)player; }
};
