/*
 * Registers itself as the listener's port test handler for its lifetime and wraps each handed-over
 * socket in a responder parented to it, listed in arrival order. When the list is full, makeRoom
 * closes one connection before the new one is added.
 */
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
    // Each pass removes one responder, through its finished signal or the direct release, so with
    // eight held one pass makes room.
    while (responders_.size() >= kMaxResponders)
        makeRoom();
    auto *responder = new NetDiagnosticResponseController(std::move(socket), this, idleMs_);
    responders_.push_back(responder);
    QObject::connect(responder, &NetDiagnosticResponseController::finished, this,
                     [this, responder] { release(responder); });
}

void NetDiagnosticPortTestHandler::makeRoom() {
    if (!crowded_)
        Log::line(QStringLiteral("[NetDiag]"),
                  QStringLiteral("more than %1 connections at once: the oldest without a probe give way")
                      .arg(kMaxResponders));
    crowded_ = true;
    // The list is oldest first, so the first unanswered entry is the oldest connection still
    // without a whole probe.
    const auto waiting =
        std::find_if(responders_.begin(), responders_.end(),
                     [](const NetDiagnosticResponseController *r) { return !r->hasAnswered(); });
    NetDiagnosticResponseController *oldest = waiting != responders_.end() ? *waiting : responders_.front();
    oldest->close(); // its finished() releases it now
    // When finished already released it, this finds it unlisted and returns.
    release(oldest); // in case it had already finished
}

void NetDiagnosticPortTestHandler::release(NetDiagnosticResponseController *responder) {
    const auto it = std::find(responders_.begin(), responders_.end(), responder);
    if (it == responders_.end()) return;
    responders_.erase(it);
    // Release runs inside the responder's own finished() emission, so it is deleted later rather
    // than at once.
    responder->deleteLater();
    // With eight slots, crowding ends once fewer than four remain, and the next crowding is logged
    // again.
    if (responders_.size() < kMaxResponders / 2) crowded_ = false;
}
