#pragma once

#include "platform/DiscoveredService.h"
#include "platform/ServiceAnnouncement.h"

#include <QHostAddress>
#include <QList>

// What resolving a found service gave: its socket addresses (one per interface and protocol it
// answered on, in the order they came) and its TXT record, keys as sent.
struct ResolvedService {
    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };

    DiscoveredService service;
    QString hostName;
    QList<Address> addresses;
    ServiceAnnouncement::TXTRecord txt;
};
