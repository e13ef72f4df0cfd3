/*
 * Holds the registered web-service pointer. Setting a new one replaces the old, and a destroyed
 * instance clears the slot only if it is still registered.
 */
#include "protocols/WebServiceServices.h"

WebServiceServices *WebServiceServices::s_instance = nullptr;

WebServiceServices *WebServiceServices::sharedInstance() {
    return s_instance;
}

void WebServiceServices::setSharedInstance(WebServiceServices *services) {
    s_instance = services;
}

WebServiceServices::~WebServiceServices() {
    if (s_instance == this) s_instance = nullptr;
}
