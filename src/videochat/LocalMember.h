#pragma once

#include <QString>

// This member as the call's links name it on the wire: the session's display name, account ID and base
// port, and whether the member takes high-quality (MPEG-4) video.
class LocalMember {
public:
    static QString displayName();
    static qint32 userID();
    // The session's base port, or the saved default while no session runs.
    static quint16 basePort();
    static bool takesHighQualityVideo();
};
