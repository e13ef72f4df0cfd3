#pragma once

#include "platform/TCPSocket.h"

#include <QObject>
#include <memory>

class QTimer;

// Answers the diagnostic server's probe on a connection the peer-link listener accepted while the
// connectivity test checks that port: "CPT\r\n\r\n" gets "ACK\r\n\r\n". A probe may arrive in pieces;
// the responder reads on while what it holds begins the probe, and closes on anything else, on bytes
// after the probe and after kIdleSeconds without data. Whoever made it frees it once finished() is
// emitted. Main thread only.
class NetDiagnosticResponseController : public QObject, public TCPSocketDelegate {
    Q_OBJECT
public:
    static constexpr int kIdleSeconds = 30;
    static constexpr char kProbe[] = "CPT\r\n\r\n";
    static constexpr char kAnswer[] = "ACK\r\n\r\n";

    // idleMs: how long it waits for more of the probe.
    explicit NetDiagnosticResponseController(std::unique_ptr<TCPSocket> socket, QObject *parent = nullptr,
                                             int idleMs = kIdleSeconds * 1000);
    ~NetDiagnosticResponseController() override;

    bool isFinished() const { return !socket_; }
    // A whole probe came and was answered.
    bool hasAnswered() const { return answered_; }
    // Closes the connection (what is still unsent goes out first); finished() follows at once.
    void close();

signals:
    // The connection is closed (by either side); the responder has nothing left to do.
    void finished();

private:
    void socketDataAvailable(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;

    std::unique_ptr<TCPSocket> socket_;
    QTimer *idle_;
    QByteArray received_;
    bool answered_ = false;
};
