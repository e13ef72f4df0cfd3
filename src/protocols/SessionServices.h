#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// What the presence client needs of the session facade.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class SessionServices : public ServiceSlot<SessionServices> {
public:
    virtual ~SessionServices() = default;

    // Ends the session: disposes the presence client and shows the login window.
    virtual void endSession() = 0;
    // Plays the member's chosen sound for an event ("invitationSound", "positiveRatingSound", ...).
    virtual void playSoundWithPrefsKey(const QString &key) = 0;
};
