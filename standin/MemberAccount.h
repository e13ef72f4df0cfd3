#pragma once

#include <QString>
#include <QStringList>

// A member of the stand-in service: what the service knows before anyone logs in.
struct MemberAccount {
    QString loginName;
    QString password;
    QString passwordDigest; // an account made through the service keeps only the digest it was sent
    qint32 userID = 0;
    QString displayName; // the login name when none is given
    QStringList pals;    // login names of other members, in the order the pal list shows them

    // What the createUser script kept of an account made through the service.
    bool madeByScript = false; // its pals and refusals of an earlier account may then be carried over
    QString email;
    QString homeDirectoryHost;
    quint16 homeDirectoryPort = 0;
    qint32 existingUserID = 0; // the earlier account it carries over, 0 for none
};
