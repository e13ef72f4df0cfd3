#pragma once

#include "media/VoiceStreamDelegate.h"
#include "platform/voicekit/OutStream.h"

// Hands the kit's microphone writes to the program's stream delegate (not owned).
class MyOutStream : public voicekit::OutStream {
public:
    explicit MyOutStream(VoiceStreamDelegate *target)
        : target_(target) {}
    bool Write(const void *data, int length) override {
        return target_ && target_->streamWrite(data, length);
    }

private:
    VoiceStreamDelegate *target_;
};
