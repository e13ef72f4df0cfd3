/*
 * Owns the one listener for peer links through s_current; building a new instance frees the
 * earlier one. The listener reports accepted sockets here. Each goes to the registered port-test
 * responder while it tests the listen port; otherwise it becomes a pending link when the login
 * session is running, and is closed in any other case.
 */
#include "videochat/VCDataServerController.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/PortTestHandler.h"
#include "videochat/VCDataClientController.h"

namespace {
VCDataServerController *s_current = nullptr;
PortTestHandler *s_portTestHandler = nullptr;
} // namespace

VCDataServerController *VCDataServerController::sharedInstance() {
    return s_current;
}

// The destructor clears s_current; with no instance, this deletes a null pointer, which does
// nothing.
void VCDataServerController::dispose() {
    delete s_current;
}

VCDataServerController::VCDataServerController() {
    // The old instance's destructor sets s_current to null before this one takes its place.
    delete s_current;
    s_current = this;
}

VCDataServerController::~VCDataServerController() {
    // The delegate is cleared so the listener reports nothing to the instance being destroyed.
    if (serverSocket_) serverSocket_->setDelegate(nullptr);
    if (s_current == this) s_current = nullptr;
}

void VCDataServerController::setPortTestHandler(PortTestHandler *handler) {
    s_portTestHandler = handler;
}

quint16 VCDataServerController::listenPort() {
    // The base port is the session's when one exists, else the stored "basePort" default. Plus
    // one, 5000 gives 5001.
    const quint16 basePort = LoginSession::sharedInstance()
                                 ? LoginSession::sharedInstance()->basePort()
                                 : static_cast<quint16>(UserDefaults::standardUserDefaults().integerForKey(
                                       QStringLiteral("basePort")));
    return static_cast<quint16>(basePort + 1);
}

bool VCDataServerController::startListening() {
    return listenOn(listenPort());
}

bool VCDataServerController::listenOn(quint16 port) {
    auto listener = std::make_unique<TCPSocket>(this);
    if (!listener->listen(port)) {
        Log::line(QStringLiteral("[VC]"),
                  QStringLiteral("could not listen for peer links on port %1").arg(port));
        return false;
    }
    listener->setKernelBuffers(VCDataClientController::kKernelBufferBytes, 1);
    // The old listener stops reporting here before it is released.
    if (serverSocket_) serverSocket_->setDelegate(nullptr);
    serverSocket_ = std::move(listener);
    return true;
}

void VCDataServerController::socketAccepted(TCPSocket *, std::unique_ptr<TCPSocket> socket) {
    // The responder is asked about listenPort(), the session's configured port, not the port
    // actually being listened on.
    if (s_portTestHandler && s_portTestHandler->isTestingPort(listenPort())) {
        s_portTestHandler->takeConnection(std::move(socket));
        return;
    }
    // Nobody logged in: the connection closes when the socket goes out of scope.
    auto *session = LoginSession::sharedInstance();
    if (!session || session->loginState() != LoginSession::Running) return;
    // The returned share is not kept here; the class-wide pending list holds the link.
    VCDataClientController::initWithSocket(std::move(socket));
}
