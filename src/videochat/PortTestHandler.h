#pragma once

#include <QtGlobal>
#include <memory>

class TCPSocket;

// The connectivity test's port responder: while it checks a port, connections accepted there are
// its own. It registers itself with VCDataServerController::setPortTestHandler.
class PortTestHandler {
public:
    virtual ~PortTestHandler() = default;
    virtual bool isTestingPort(quint16 port) const = 0;
    virtual void takeConnection(std::unique_ptr<TCPSocket> socket) = 0;
};
