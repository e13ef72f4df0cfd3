#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// What the presence client needs of the chat-room client.
// It registers itself with setSharedInstance; without one, sharedInstance() is null and callers skip the
// call.
class CommunityServices : public ServiceSlot<CommunityServices> {
public:
    virtual ~CommunityServices() = default;

    // Announces the member's new picture cache ID to the chat server when connected.
    virtual void setPicCacheID(const QString &picCacheID) = 0;
};
