/*
 * A bounded stack of servers: add pushes and trims from the front, and takeLast pops from the
 * back.
 */
#include "community/windows/ServerBackList.h"

void ServerBackList::add(const QVariantMap &server) {
    servers_.append(server);
    while (servers_.size() > kMaxEntries)
        servers_.removeFirst();
}

std::optional<QVariantMap> ServerBackList::takeLast() {
    if (servers_.isEmpty()) return std::nullopt;
    return servers_.takeLast();
}
