#pragma once

class VideoChatParticipant;

// Which of a video-chat slot's buttons a member may use. On the host a participant counts as in the
// call once its link is up (its invitation may still be pending before that); a guest is in the call at
// once. Only the host removes members.
struct VideoChatSlotButtons {
    bool rating = false;
    bool addPal = false;
    bool sendMessage = false;
    bool viewProfile = false;
    bool kickOutVisible = false;

    // participant none: an empty slot.
    static VideoChatSlotButtons forParticipant(const VideoChatParticipant *participant, bool isHosting,
                                               bool isPal);
    // Whether the add-pal button is usable; the rest stays as it was.
    static bool addPalEnabled(const VideoChatParticipant *participant, bool isHosting, bool isPal);
    // A slot keyed by its member's user ID (0: empty; -1 before the first refresh) needs setting up again
    // only when another member (or nobody) comes into it.
    static bool needsSetup(long long slotKey, const VideoChatParticipant *participant);

private:
    static bool isConnected(const VideoChatParticipant &participant, bool isHosting);
};
