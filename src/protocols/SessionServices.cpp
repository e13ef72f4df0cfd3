/*
 * Holds the registered facade pointer. Destroying a facade clears the slot only while that facade
 * is still registered.
 */
#include "protocols/SessionServices.h"

SessionServices *SessionServices::s_instance = nullptr;

SessionServices *SessionServices::sharedInstance() {
    return s_instance;
}

void SessionServices::setSharedInstance(SessionServices *services) {
    s_instance = services;
}

SessionServices::~SessionServices() {
    if (s_instance == this) s_instance = nullptr;
}
