/*
 * Drives one diagnostic connection. connect() closes the socket, empties the reader and starts a
 * new attempt. The socket's delegate callbacks turn socket events into posted notifications.
 * Received bytes pass through the message reader to dispatchCommand, which parses each payload and
 * posts the matching event. Every command is written with a "\r\n\r\n" ending; TPN records the
 * port under test in a static shared by all instances, and TPF and LTR clear it. Posts go to the
 * default notification center with this controller as object, so observers can filter by instance.
 */
#include "protocols/NetDiagnosticController.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"

#include <QPointer>
#include <QTimer>

namespace {
const QString kLog = QStringLiteral("[NetDiag]");
} // namespace

int NetDiagnosticController::s_currentTestingPort = 0;

NetDiagnosticController::NetDiagnosticController(QObject *parent)
    : QObject(parent)
    , socket_(std::make_unique<TCPSocket>(this)) {}

NetDiagnosticController::~NetDiagnosticController() {
    // socket_ is destroyed after this body runs; unhooking first keeps any callback during its
    // teardown from reaching this controller.
    socket_->setDelegate(nullptr);
}

bool NetDiagnosticController::isTestingPort(int port) {
    // Port 0 stands for no test running, so isTestingPort(0) is always false.
    return s_currentTestingPort != 0 && port == s_currentTestingPort;
}

void NetDiagnosticController::connectToServer(const QString &ipAddress, quint16 portNumber) {
    ipAddress_ = ipAddress;
    portNumber_ = portNumber;
    connect();
}

void NetDiagnosticController::connect() {
    // Each attempt starts clean: the old link is closed, half-read bytes are dropped, and the
    // attempt number is bumped so a pending postLater from the previous attempt is ignored.
    socket_->close();
    reader_.reset();
    connected_ = false;
    ++connectAttempt_;
    // An empty address or port 0 fails before the socket is touched; a false return from
    // connectToHost covers a connect that could not start.
    if (ipAddress_.isEmpty() || portNumber_ == 0 ||
        !socket_->connectToHost(ipAddress_, portNumber_, kConnectTimeoutSeconds)) {
        Log::line(kLog, QStringLiteral("could not connect to the diagnostic server %1 port %2")
                            .arg(ipAddress_)
                            .arg(portNumber_));
        // Deferred, so a caller that has just entered its connecting state sees the event after
        // this call returns, not re-entrantly inside it.
        postLater(netdiag::kNotConnected);
    }
}

void NetDiagnosticController::sendLogin() {
    send("LGN\r\n\r\n");
}

void NetDiagnosticController::sendTestPortNumber(int port) {
    send("TPN;" + QByteArray::number(port) + "\r\n\r\n");
    // Recorded after the write, so the peer-link listener takes the server's probe on this port as
    // part of the test.
    s_currentTestingPort = port;
}

void NetDiagnosticController::sendPortTestFailure(int port) {
    send("TPF;" + QByteArray::number(port) + "\r\n\r\n");
    s_currentTestingPort = 0;
}

void NetDiagnosticController::sendLogoff() {
    send("LTR\r\n\r\n");
    s_currentTestingPort = 0;
}

void NetDiagnosticController::send(const QByteArray &text) {
    socket_->write(text);
}

void NetDiagnosticController::socketConnected(TCPSocket *socket) {
    connected_ = true;
    post(netdiag::kConnected, {{netdiag::ipAddressKey, socket->localAddress()}});
}

void NetDiagnosticController::socketDisconnected(TCPSocket *) {
    // A connection that never came (refused, or a name that does not resolve) was not made.
    const bool wasConnected = connected_;
    connected_ = false;
    post(wasConnected ? netdiag::kConnectionLost : netdiag::kNotConnected);
}

void NetDiagnosticController::socketTimedOut(TCPSocket *) {
    // A time-out posts kNotConnected whether or not the link had come up.
    socket_->close();
    connected_ = false;
    post(netdiag::kNotConnected);
}

void NetDiagnosticController::socketDataAvailable(TCPSocket *socket) {
    reader_.append(socket->read());
    // A handler may free this client.
    const QPointer<NetDiagnosticController> alive(this);
    while (auto message = reader_.next()) {
        dispatchCommand(*message);
        if (!alive) return;
    }
    // Checked only after every complete message has been taken out. For example, 4096 bytes left
    // with no terminator close the link, while a long burst of whole messages does not.
    if (reader_.overflowed()) {
        Log::line(
            kLog,
            QStringLiteral("closed the link: %1 bytes without a message end").arg(reader_.pendingBytes()));
        socket_->close();
        // The reader is emptied too, so bytes from the closed link never mix with the next
        // connection's.
        reader_.reset();
        connected_ = false;
        post(netdiag::kConnectionLost);
    }
}

void NetDiagnosticController::dispatchCommand(const NetDiagnosticMessage &message) {
    const QByteArray &command = message.command;
    if (command == "BSY") {
        const auto redirect = NetDiagnosticMessageReader::readBusy(message.payload);
        // A BSY without a usable address and port is logged and ignored. Otherwise the stored
        // server changes, so the next connect() goes to the named one.
        if (!redirect) return Log::line(kLog, QStringLiteral("dropped a BSY without a server"));
        ipAddress_ = redirect->address;
        portNumber_ = redirect->port;
        post(netdiag::kServerBusy);
    } else if (command == "PTT") {
        const auto address = NetDiagnosticMessageReader::readPortsToTest(message.payload);
        if (!address) return Log::line(kLog, QStringLiteral("dropped a PTT without an address"));
        // The member's address as the diagnostic server sees it, shown in the report.
        post(netdiag::kPortsToTest,
             {{netdiag::realIPAddressKey,
               outsidetexts::fromOutside(*address, orvoutils::OutsideText::Address, kLog)}});
    } else if (command == "PTF" || command == "PTS") {
        const auto port = NetDiagnosticMessageReader::readPort(message.payload);
        if (!port)
            return Log::line(kLog, QStringLiteral("dropped a %1 without a port").arg(QLatin1String(command)));
        // PTS means the port was reached and PTF that it was not; the port travels as an int.
        post(command == "PTS" ? netdiag::kPortTestSucceeded : netdiag::kPortTestFailed,
             {{netdiag::portKey, int(*port)}});
    }
}

void NetDiagnosticController::post(int message, QVariantMap info) {
    // Inserted last, so it overrides any "message" key a caller put in info.
    info.insert(netdiag::messageKey, message);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetDiagnosticNotification), this, info);
}

void NetDiagnosticController::postLater(int message) {
    // Captures the attempt number now; if connect() runs again before the event loop delivers
    // this, the stale notice is dropped. The this context also cancels it if the controller is
    // destroyed.
    QTimer::singleShot(0, this, [this, message, attempt = connectAttempt_] {
        if (attempt == connectAttempt_) post(message);
    });
}
