#pragma once

#include <QString>

// The compact profile card beside the pals, made by the community subsystem and handed to the main window
// (MainWindowPanes); main thread only.
class MiniProfilePane {
public:
    virtual ~MiniProfilePane() = default;
    virtual void setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                              quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                              bool isRendezvous) = 0;
};
