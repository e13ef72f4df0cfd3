/*
 * Holds the registered window services. The destructor empties the slot only when this instance
 * still fills it.
 */
#include "protocols/WindowServices.h"

WindowServices *WindowServices::s_instance = nullptr;

WindowServices *WindowServices::sharedInstance() {
    return s_instance;
}

void WindowServices::setSharedInstance(WindowServices *services) {
    s_instance = services;
}

WindowServices::~WindowServices() {
    if (s_instance == this) s_instance = nullptr;
}
