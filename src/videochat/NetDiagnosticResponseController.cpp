/*
 * Collects a connection's bytes while they still begin the probe, answers once the whole probe has
 * come, and closes on a mismatch, on later bytes, on disconnect or when the idle timer fires.
 * close is the one way out: it detaches, closes and drops the socket and emits finished.
 */
#include "videochat/NetDiagnosticResponseController.h"

#include <QTimer>

NetDiagnosticResponseController::NetDiagnosticResponseController(std::unique_ptr<TCPSocket> socket,
                                                                 QObject *parent, int idleMs)
    : QObject(parent)
    , socket_(std::move(socket))
    , idle_(new QTimer(this)) {
    idle_->setSingleShot(true);
    idle_->setInterval(idleMs);
    QObject::connect(idle_, &QTimer::timeout, this, &NetDiagnosticResponseController::close);
    // finished is sent from the event loop, after the maker has had a chance to connect to it.
    if (!socket_ || !socket_->isConnected()) {
        socket_.reset();
        QTimer::singleShot(0, this, &NetDiagnosticResponseController::finished);
        return;
    }
    socket_->setDelegate(this);
    idle_->start();
    // Bytes that came before the hand-over are read at once.
    if (socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] {
            // The socket may have been closed before this turn of the event loop.
            if (socket_) socketDataAvailable(socket_.get());
        });
}

NetDiagnosticResponseController::~NetDiagnosticResponseController() {
    if (socket_) socket_->setDelegate(nullptr);
}

void NetDiagnosticResponseController::socketDataAvailable(TCPSocket *socket) {
    received_ += socket->read();
    const QByteArray probe(kProbe);
    // "CP" still begins the probe and waits for more; "CX", or any byte after the answer, closes.
    if (answered_ || !probe.startsWith(received_)) return close();
    idle_->start();
    if (received_ != probe) return; // the rest of the probe is still on its way
    answered_ = true;
    socket->write(kAnswer);
}

void NetDiagnosticResponseController::socketDisconnected(TCPSocket *) {
    close();
}

void NetDiagnosticResponseController::close() {
    // A second call, or one after a failed start, returns here, so finished is emitted at most
    // once.
    if (!socket_) return;
    idle_->stop();
    socket_->setDelegate(nullptr);
    socket_->close(); // what is still unsent goes out first
    socket_.reset();
    emit finished();
}
