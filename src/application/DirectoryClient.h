#pragma once

#include "foundation/ServiceSlot.h"

#include <QVariantMap>

// The directory server client as the application delegate and the session facade drive it.
class DirectoryClient : public ServiceSlot<DirectoryClient> {
public:
    virtual ~DirectoryClient() = default;
    // Makes the client when there is none and connects it to the home directory server.
    virtual void connectToServer() = 0;
    // Connects to a server record ("ip_address", "port", "description").
    virtual void connectToServer(const QVariantMap &server) = 0;
    virtual void dispose() = 0;
};
