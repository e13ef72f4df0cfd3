#pragma once

// The about box, as the session needs it. The set-up layer registers its implementation with
// setSharedInstance; without one, sharedInstance() is null and callers skip the call.
class AboutBox {
public:
    static AboutBox *sharedInstance();
    static void setSharedInstance(AboutBox *instance);
    virtual ~AboutBox();

    virtual void showWindow() = 0;

private:
    static AboutBox *s_instance;
};
