#pragma once

#include <QString>

class VCDataClientController;

// The in-call text chat and transcript, as the call session and the peer link use it. It registers
// itself with VideoChatController::setChat; without one these calls do nothing.
class InCallChat {
public:
    virtual ~InCallChat() = default;
    // A status line: type 0 red, 1 green, 2 grey, 3 blue.
    virtual void processAdminMessage(const QString & /*text*/, int /*type*/) {}
    // A chat line that a link brought in (from: the sender's name).
    virtual void processChatMessage(const QString & /*text*/, const QString & /*from*/, bool /*isSelf*/,
                                    VCDataClientController * /*controller*/) {}
    // The call's start-up exchange is over with its first participant.
    virtual void sendWelcomeMessage() {}
    // Drops the session's words: the transcript and the line the member was typing.
    virtual void reset() {}
};
