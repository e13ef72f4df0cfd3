/*
 * Works out which of a video-chat slot's buttons a member may use. The inputs are the participant,
 * whether this side hosts the call, and whether the member is already a pal. forParticipant
 * combines the connection rule with the rated and pal states. needsSetup compares the slot's
 * stored key with the participant's user ID.
 */
#include "mainwindow/VideoChatSlotButtons.h"

#include "videochat/VideoChatParticipant.h"

bool VideoChatSlotButtons::isConnected(const VideoChatParticipant &participant, bool isHosting) {
    // On a guest every participant counts as connected; on the host only one that has a data
    // controller or a conference-node controller.
    return !isHosting || participant.dataController() || participant.conferenceNodeController();
}

bool VideoChatSlotButtons::addPalEnabled(const VideoChatParticipant *participant, bool isHosting,
                                         bool isPal) {
    return participant && !isPal && isConnected(*participant, isHosting);
}

VideoChatSlotButtons VideoChatSlotButtons::forParticipant(const VideoChatParticipant *participant,
                                                          bool isHosting, bool isPal) {
    VideoChatSlotButtons buttons;
    if (!participant) return buttons;
    // Rating is offered once per participant, and only while connected.
    buttons.rating = !participant->hasBeenRated() && isConnected(*participant, isHosting);
    buttons.addPal = addPalEnabled(participant, isHosting, isPal);
    buttons.sendMessage = true;
    buttons.viewProfile = true;
    buttons.kickOutVisible = isHosting;
    return buttons;
}

bool VideoChatSlotButtons::needsSetup(long long slotKey, const VideoChatParticipant *participant) {
    // An empty slot keyed 0 stays as it is, while a slot still at -1 or holding a member's ID is
    // set up again as empty.
    if (!participant) return slotKey != 0;
    return slotKey != participant->userID();
}
