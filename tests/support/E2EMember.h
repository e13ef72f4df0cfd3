#pragma once

#include "support/StandInProcess.h"

#include <QString>
#include <QStringList>

// A member of the stand-in service as the end-to-end tests play one: who it is on the service and the
// loopback address its program runs on (empty: the program's default).
struct E2EMember {
    QString login;
    QString password;
    qint32 userID = 0;
    QString displayName;
    QString address;

    // The member as the stand-in service knows it, with those pals.
    StandInProcess::Member onService(const QStringList &pals = {}) const {
        return {login, password, userID, displayName, pals};
    }
    // The title of the member's main window.
    QString mainWindow() const { return QStringLiteral("Orvo VideoChat - %1").arg(login); }
};

// The members the end-to-end tests share.
namespace e2emembers {
inline const E2EMember alice{QStringLiteral("alice"), QStringLiteral("alice-secret"), 1001,
                             QStringLiteral("Alice"), QStringLiteral("127.0.0.2")};
inline const E2EMember brian{QStringLiteral("brian"), QStringLiteral("brian-secret"), 1002,
                             QStringLiteral("Brian"), QStringLiteral("127.0.0.3")};
inline const E2EMember carol{QStringLiteral("carol"), QStringLiteral("carol-secret"), 1003,
                             QStringLiteral("Carol"), QString()};
inline const E2EMember dana{QStringLiteral("dana"), QStringLiteral("dana-secret"), 4001,
                            QStringLiteral("Dana"), QStringLiteral("127.0.0.2")};
inline const E2EMember eric{QStringLiteral("eric"), QStringLiteral("eric-secret"), 4002,
                            QStringLiteral("Eric"), QStringLiteral("127.0.0.3")};
} // namespace e2emembers
