#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// The MyPlace room as the menus, the session and the web service's room replies reach it. Made by the
// community subsystem and handed over in OptionalWindows; main thread only.
class MyPlaceRooms {
public:
    virtual ~MyPlaceRooms() = default;

    virtual void showMyPlace() = 0;
    // Shows the member's own place again (each session start).
    virtual void resetMyPlace() = 0;
    // Leaves the room and hides it at the end of the session.
    virtual void endMyPlaceSession() = 0;

    // The web service's answers.
    virtual void handleAuthentiationSuccess(const QString &roomToken) = 0;
    virtual void handleAuthentiationFailure() = 0;
    virtual void setMyPlace(const QVariantMap &myPlace) = 0;
    virtual void enterMyPlace(const std::optional<QString> &password) = 0;
    virtual void updateMyMyPlace() = 0;
};
