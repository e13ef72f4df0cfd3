/*
 * Keeps the registered CommunityServices in a static slot; destroying an instance empties the slot
 * only when it is the registered one.
 */
#include "protocols/CommunityServices.h"

CommunityServices *CommunityServices::s_instance = nullptr;

CommunityServices *CommunityServices::sharedInstance() {
    return s_instance;
}

void CommunityServices::setSharedInstance(CommunityServices *services) {
    s_instance = services;
}

CommunityServices::~CommunityServices() {
    if (s_instance == this) s_instance = nullptr;
}
