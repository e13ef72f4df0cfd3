/*
 * Keeps the shared preferences window pointer; a destroyed window clears it only while it is still
 * registered.
 */
#include "protocols/PreferencesWindow.h"

PreferencesWindow *PreferencesWindow::s_instance = nullptr;

PreferencesWindow *PreferencesWindow::sharedInstance() {
    return s_instance;
}

void PreferencesWindow::setSharedInstance(PreferencesWindow *instance) {
    s_instance = instance;
}

PreferencesWindow::~PreferencesWindow() {
    if (s_instance == this) s_instance = nullptr;
}
