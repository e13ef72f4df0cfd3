#pragma once

#include <QString>

// A service found by browsing, one entry however many interfaces and protocols it was seen on.
struct DiscoveredService {
    QString name;
    QString type;   // "_orvo-vc._tcp"
    QString domain; // "local"

    friend bool operator==(const DiscoveredService &, const DiscoveredService &) = default;
};
