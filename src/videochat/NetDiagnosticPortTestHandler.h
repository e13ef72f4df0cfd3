#pragma once

#include "videochat/PortTestHandler.h"

#include <QObject>
#include <vector>

class NetDiagnosticResponseController;

// The connectivity test's side of the peer-link listener: while the diagnostic client tests a port,
// the connections accepted on it go to responders, at most kMaxResponders at once. A new connection may
// be the service's probe, so when every slot is taken it takes the slot of the oldest connection that has
// not sent a whole probe (or, when all have been answered, of the oldest): connections held open without
// a probe cannot keep the service's probe out. Registers itself with the listener for its lifetime.
// Main thread only.
class NetDiagnosticPortTestHandler : public QObject, public PortTestHandler {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxResponders = 8;

    // idleMs: how long a responder waits for more of a probe.
    explicit NetDiagnosticPortTestHandler(int idleMs = 30000);
    ~NetDiagnosticPortTestHandler() override;

    bool isTestingPort(quint16 port) const override;
    void takeConnection(std::unique_ptr<TCPSocket> socket) override;
    std::size_t responderCount() const { return responders_.size(); }

private:
    void release(NetDiagnosticResponseController *responder);
    // Closes the connection whose slot a new one takes.
    void makeRoom();

    int idleMs_;
    std::vector<NetDiagnosticResponseController *> responders_; // children of this object, oldest first
    bool crowded_ = false; // connections are giving way; logged once until there is room again
};
