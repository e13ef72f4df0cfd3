#pragma once

#include "platform/UserDefaults.h"
#include "videochat/VCDataServerController.h"

#include <QTcpServer>

// Starts the peer-link listener on a port that was free a moment ago, with the base port one below it in
// the defaults. Another test may take a probed port before the listener binds it, so a few ports are
// tried. Returns the listening port, or 0 (and no listener) when none could be had.
inline quint16 startPeerLinkListener() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        quint16 port = 0;
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::Any) || probe.serverPort() <= 1025) continue;
            port = probe.serverPort();
        }
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), port - 1}});
        auto *server = new VCDataServerController;
        if (server->startListening()) return port;
        VCDataServerController::dispose();
    }
    return 0;
}
