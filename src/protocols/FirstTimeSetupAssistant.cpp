/*
 * Keeps the one registered assistant pointer; whoever makes the assistant sets it, and destroying
 * the registered assistant resets it to null.
 */
#include "protocols/FirstTimeSetupAssistant.h"

FirstTimeSetupAssistant *FirstTimeSetupAssistant::s_instance = nullptr;

FirstTimeSetupAssistant *FirstTimeSetupAssistant::sharedInstance() {
    return s_instance;
}

void FirstTimeSetupAssistant::setSharedInstance(FirstTimeSetupAssistant *instance) {
    s_instance = instance;
}

FirstTimeSetupAssistant::~FirstTimeSetupAssistant() {
    if (s_instance == this) s_instance = nullptr;
}
