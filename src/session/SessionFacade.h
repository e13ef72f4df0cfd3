#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// What the login road needs of the session facade: begin the session once the login is through,
// and the service's web-page addresses. The facade registers itself with setSharedInstance; until it
// does, sharedInstance() is null and the calls are skipped. The staff level from the login reply is
// kept here, process-wide, for the facade and the windows to read.
class SessionFacade : public ServiceSlot<SessionFacade> {
public:
    virtual ~SessionFacade() = default;

    virtual void beginSession() = 0;
    // The address of one of the service's pages ("ForgotPassword"); empty when there is none.
    virtual QString getURL(const QString &pageKey) = 0;

    // Above 0 the member has staff rights.
    static int userAccessLevel() { return s_userAccessLevel; }
    static void setUserAccessLevel(int level) { s_userAccessLevel = level; }

private:
    inline static int s_userAccessLevel = 0;
};
