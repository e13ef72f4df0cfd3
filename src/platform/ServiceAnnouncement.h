#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A service to publish. TXT values are bytes; keys are ASCII and unique.
struct ServiceAnnouncement {
    using TXTRecord = QMap<QByteArray, QByteArray>;

    QString name;
    QString type;   // "_orvo-vc._tcp." or without the final dot
    QString domain; // empty: the default domains
    quint16 port = 0;
    TXTRecord txt;
};
