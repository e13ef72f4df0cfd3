/*
 * Keeps the registered prompt in a static slot; destroying a prompt clears the slot only when it
 * is the registered one.
 */
#include "protocols/CallPrompt.h"

CallPrompt *CallPrompt::s_instance = nullptr;

CallPrompt *CallPrompt::sharedInstance() {
    return s_instance;
}

void CallPrompt::setSharedInstance(CallPrompt *services) {
    s_instance = services;
}

CallPrompt::~CallPrompt() {
    if (s_instance == this) s_instance = nullptr;
}
