#pragma once

#include "media/VoiceStreamDelegate.h"
#include "platform/voicekit/InStream.h"

// Hands the kit's playback pulls to the program's stream delegate (not owned).
class MyInStream : public voicekit::InStream {
public:
    explicit MyInStream(VoiceStreamDelegate *target)
        : target_(target) {}
    int Read(void *buffer, int length) override { return target_ ? target_->streamRead(buffer, length) : 0; }

private:
    VoiceStreamDelegate *target_;
};
