#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

// The compact profile card beside the pals, filled by the community subsystem; main thread only.
class MiniProfilePane : public ServiceSlot<MiniProfilePane> {
public:
    virtual ~MiniProfilePane() = default;
    virtual void setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                              quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                              bool isRendezvous) = 0;
};
