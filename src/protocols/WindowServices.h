#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// Windows the presence client opens.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class WindowServices : public ServiceSlot<WindowServices> {
public:
    virtual ~WindowServices() = default;

    // A modal alert with one default button; the text is shown as plain text.
    virtual void runAlertPanel(const QString &title, const QString &message) = 0;
};
