#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// What the web-service client's room and directory scripts need of the community subsystem: the chat-room
// client, the MyPlace room, the directory chat room and the community pane. Filled by that subsystem;
// without it the calls are skipped. Main thread only.
class CommunityScriptServices : public ServiceSlot<CommunityScriptServices> {
public:
    virtual ~CommunityScriptServices() = default;

    // Kept for the chat-room client's next connection.
    virtual void setupServerIPAddress(const QString &ipAddress, quint16 portNumber,
                                      const QString &password) = 0;

    // The MyPlace room: access granted with the room's token (joins it), refused (asks for the password
    // again), a room's record to show, entering it, and showing the member's own room again.
    virtual void handleAuthentiationSuccess(const QString &roomToken) = 0;
    virtual void handleAuthentiationFailure() = 0;
    virtual void setMyPlace(const QVariantMap &myPlace) = 0;
    virtual void enterMyPlace(const std::optional<QString> &password) = 0;
    virtual void updateMyMyPlace() = 0;

    // The directory chat room: a line in its transcript, and joining its channel.
    virtual void processAdminMessage(const QString &text, int type) = 0;
    virtual void join(const QString &channel, const QString &password, const QString &displayName) = 0;

    // The interest the community pane shows now, if any.
    virtual std::optional<QString> currentInterest() const = 0;
};
