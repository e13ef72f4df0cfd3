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
};
