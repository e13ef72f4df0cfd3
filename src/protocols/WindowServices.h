#pragma once

#include <QString>

// Windows the presence client opens.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class WindowServices {
public:
    static WindowServices *sharedInstance();
    static void setSharedInstance(WindowServices *services);
    virtual ~WindowServices();

    // A modal alert with one default button; the text is shown as plain text.
    virtual void runAlertPanel(const QString &title, const QString &message) = 0;

private:
    static WindowServices *s_instance;
};
