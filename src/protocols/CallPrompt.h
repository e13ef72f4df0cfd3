#pragma once

#include "foundation/ServiceSlot.h"
#include "protocols/CallParticipant.h"

// The incoming-call prompt: shows a pending invitation and answers it through the presence client.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class CallPrompt : public ServiceSlot<CallPrompt> {
public:
    virtual ~CallPrompt() = default;

    // Keeps the participant of the pending invitation, replacing an earlier one.
    virtual void setParticipant(const CallParticipantPtr &participant) = 0;
    // Shows the prompt with its countdown; Accept and the countdown's Decline go back to DTSController.
    virtual void showWindow() = 0;
    // True while a shown invitation waits for its answer; a second invitation is declined meanwhile.
    virtual bool isInvitationInProgress() const { return false; }
    // Stops the countdown and hides the prompt without answering the caller (the session ends).
    virtual void dispose() {}
};
