/*
 * Holds the registered login window; destroying it clears the registration only if it is the
 * window registered.
 */
#include "protocols/LoginWindow.h"

LoginWindow *LoginWindow::s_instance = nullptr;

LoginWindow *LoginWindow::sharedInstance() {
    return s_instance;
}

void LoginWindow::setSharedInstance(LoginWindow *instance) {
    s_instance = instance;
}

LoginWindow::~LoginWindow() {
    if (s_instance == this) s_instance = nullptr;
}
