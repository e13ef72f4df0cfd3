#pragma once

#include "platform/UserDefaults.h"
#include "support/TestPorts.h"
#include "videochat/VCDataServerController.h"

// Starts the peer-link listener on a port outside the kernel's ephemeral range, with the base port one
// below it in the defaults; a port another test holds is passed over for another (see TestPorts.h).
// Returns the listening port, or 0 (and no listener) when none could be had.
inline quint16 startPeerLinkListener() {
    for (int attempt = 0; attempt < testports::kAttempts; ++attempt) {
        const quint16 port = testports::candidate();
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), port - 1}});
        auto *server = new VCDataServerController;
        if (server->startListening()) return port;
        VCDataServerController::dispose();
    }
    return 0;
}
