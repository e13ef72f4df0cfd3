#include "videochat/NetDiagnosticPortTestHandler.h"

#include "platform/Log.h"
#include "protocols/NetDiagnosticController.h"
#include "videochat/NetDiagnosticResponseController.h"
#include "videochat/VCDataServerController.h"

#include <algorithm>

NetDiagnosticPortTestHandler::NetDiagnosticPortTestHandler(int idleMs)
    : idleMs_(idleMs) {
    VCDataServerController::setPortTestHandler(this);
}

NetDiagnosticPortTestHandler::~NetDiagnosticPortTestHandler() {
    VCDataServerController::setPortTestHandler(nullptr);
}

bool NetDiagnosticPortTestHandler::isTestingPort(quint16 port) const {
    return NetDiagnosticController::isTestingPort(port);
}

void NetDiagnosticPortTestHandler::takeConnection(std::unique_ptr<TCPSocket> socket) {
    if (responders_.size() >= kMaxResponders) {
        Log::line(QStringLiteral("[NetDiag]"), QStringLiteral("closed a probe: too many at once"));
        return; // the socket closes here
    }
    auto *responder = new NetDiagnosticResponseController(std::move(socket), this, idleMs_);
    responders_.push_back(responder);
    QObject::connect(responder, &NetDiagnosticResponseController::finished, this,
                     [this, responder] { release(responder); });
}

void NetDiagnosticPortTestHandler::release(NetDiagnosticResponseController *responder) {
    const auto it = std::find(responders_.begin(), responders_.end(), responder);
    if (it == responders_.end()) return;
    responders_.erase(it);
    responder->deleteLater();
}
