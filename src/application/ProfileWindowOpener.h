#pragma once

#include <QString>

// The full-profile windows as the session facade opens them: one new window per request, all closed
// when the session ends. Made by the community subsystem and handed to whoever opens them; main thread
// only.
class ProfileWindowOpener {
public:
    virtual ~ProfileWindowOpener() = default;

    virtual void showProfile(qint32 userID, const QString &displayName, const QString &ipAddress,
                             quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                             bool isRendezvous) = 0;
    virtual void disposeProfileWindows() = 0;
};
