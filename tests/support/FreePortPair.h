#pragma once

#include "platform/voicekit/UdpSocket.h"
#include "support/TestPorts.h"

#include <cstdint>
#include <netinet/in.h>

// An even UDP port whose neighbour is free too, for RTP and RTCP side by side, outside the kernel's
// ephemeral range (see TestPorts.h); 0 when none was found.
inline uint16_t freePortPair() {
    for (int attempt = 0; attempt < testports::kAttempts; ++attempt) {
        const uint16_t port = testports::candidate(true);
        const in_addr any{};
        voicekit::UdpSocket rtp, rtcp;
        if (rtp.bind(port, any) && rtcp.bind(uint16_t(port + 1), any)) return port;
    }
    return 0;
}
