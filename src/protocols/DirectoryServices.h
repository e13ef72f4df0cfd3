#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// What the directory server client needs of the community pane and the directory text chat. Filled by
// the community subsystem; without it the calls are skipped. Main thread only.
class DirectoryServices : public ServiceSlot<DirectoryServices> {
public:
    virtual ~DirectoryServices() = default;

    // The pane's status line: the server's description while connected, else offline.
    virtual void showQBSStatus(bool online) = 0;
    virtual void addRecentServer(const QVariantMap &server) = 0;
    // The server's welcome text.
    virtual void setDirectoryMessage(const QString &text) = 0;
    // A message from the server, shown as an alert.
    virtual void showServerMessage(const QString &text) = 0;
    // The server turned the member away: offers the other servers.
    virtual void showServerBusyAlert() = 0;
    // Shows an interest search, or the server's member list for none.
    virtual void setupForInterest(const std::optional<QString> &interest) = 0;
    virtual void leaveChat() = 0;
    virtual void setIsChatAvailable(bool available) = 0;
    // A camera is there to send pictures from (the login says so).
    virtual bool hasCamera() const { return false; }
};
