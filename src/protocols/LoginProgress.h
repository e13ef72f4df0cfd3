#pragma once

#include "foundation/ServiceSlot.h"

class QString;
class QWidget;

// The login in progress, as the web-service client needs it: its window, its progress steps, its end.
// The program registers one that outlasts the login windows and forwards to whichever is open; the
// web-service client takes it from its maker.
class LoginProgress : public ServiceSlot<LoginProgress> {
public:
    virtual ~LoginProgress() = default;

    // The parent of the login's error sheets.
    virtual QWidget *window() const = 0;
    // Abandons the login attempt: back to the first page, the session reset.
    virtual void cancel() = 0;
    // Advances the progress page by one step (the text is not shown).
    virtual void incrementStatus(const QString &) {}
    // Closes and releases the window once the session has begun.
    virtual void disposeWindow() {}
};
