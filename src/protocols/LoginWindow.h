#pragma once

class QString;
class QWidget;

// The login window, as the web-service client needs it. The login window registers itself with
// setSharedInstance; without one, sharedInstance() is null and callers skip the call.
class LoginWindow {
public:
    static LoginWindow *sharedInstance();
    static void setSharedInstance(LoginWindow *instance);
    virtual ~LoginWindow();

    // The parent of the login's error sheets.
    virtual QWidget *window() const = 0;
    // Abandons the login attempt: back to the first page, the session reset.
    virtual void cancel() = 0;
    // Advances the progress page by one step (the text is not shown).
    virtual void incrementStatus(const QString &) {}
    // Closes and releases the window once the session has begun.
    virtual void disposeWindow() {}

private:
    static LoginWindow *s_instance;
};
