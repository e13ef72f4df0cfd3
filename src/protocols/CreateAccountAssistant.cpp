/*
 * Keeps the registered assistant in a static slot; destroying an assistant empties the slot only
 * when that assistant is the registered one.
 */
#include "protocols/CreateAccountAssistant.h"

CreateAccountAssistant *CreateAccountAssistant::s_instance = nullptr;

CreateAccountAssistant *CreateAccountAssistant::sharedInstance() {
    return s_instance;
}

void CreateAccountAssistant::setSharedInstance(CreateAccountAssistant *instance) {
    s_instance = instance;
}

CreateAccountAssistant::~CreateAccountAssistant() {
    if (s_instance == this) s_instance = nullptr;
}
