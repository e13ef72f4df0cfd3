#pragma once

#include "platform/TCPSocket.h"

#include <memory>

class PortTestHandler;

// The single peer-link listener on the base port plus one. Each accepted connection becomes a link
// while a member is logged in, or goes to the port-test responder while a connectivity test checks
// that port. Main thread only.
class VCDataServerController : public TCPSocketDelegate {
public:
    static VCDataServerController *sharedInstance(); // nullptr until one exists
    static void dispose();
    // Made with new; becomes the shared instance, which owns it, and frees any earlier one.
    VCDataServerController();
    ~VCDataServerController() override;
    VCDataServerController(const VCDataServerController &) = delete;
    VCDataServerController &operator=(const VCDataServerController &) = delete;

    // Listens on base port + 1 of the session (all interfaces, backlog 5). A failure is logged;
    // the answer says whether it listens.
    bool startListening();
    // Listens on this port instead: the listener there is kept until the new one listens, so a port
    // that cannot be had (false, logged) leaves the links reaching the old one.
    bool listenOn(quint16 port);
    bool isListening() const { return serverSocket_ && serverSocket_->isListening(); }
    quint16 listeningPort() const { return serverSocket_ ? serverSocket_->localPort() : 0; }

    // The connectivity test's responder registers here; it outlives listener replacements.
    static void setPortTestHandler(PortTestHandler *handler);

private:
    void socketAccepted(TCPSocket *, std::unique_ptr<TCPSocket> socket) override;

    static quint16 listenPort();

    std::unique_ptr<TCPSocket> serverSocket_;
};
