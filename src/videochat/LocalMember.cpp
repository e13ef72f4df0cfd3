/*
 * Gives the local member's wire identity from the running login session: without one, the name is
 * empty and the ID 0, while the base port falls back to the saved "basePort" setting. Video
 * quality always comes from the "highQualityVideo" setting.
 */
#include "videochat/LocalMember.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"

QString LocalMember::displayName() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->displayName() : QString();
}

qint32 LocalMember::userID() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userID() : 0;
}

quint16 LocalMember::basePort() {
    if (const LoginSession *session = LoginSession::sharedInstance()) return session->basePort();
    return static_cast<quint16>(
        UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("basePort")));
}

bool LocalMember::takesHighQualityVideo() {
    return UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("highQualityVideo"));
}
