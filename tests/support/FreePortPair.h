#pragma once

#include "platform/voicekit/UdpSocket.h"

#include <cstdint>
#include <netinet/in.h>

// An even UDP port whose neighbour is free too, for RTP and RTCP side by side; 0 when none was found.
inline uint16_t freePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        in_addr any{};
        uint16_t port = 0;
        {
            voicekit::UdpSocket probe;
            if (!probe.bind(0, any)) continue;
            port = probe.localPort() & ~1;
        }
        voicekit::UdpSocket a, b;
        if (port > 1024 && a.bind(port, any) && b.bind(port + 1, any)) return port;
    }
    return 0;
}
