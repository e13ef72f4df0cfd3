#pragma once

#include "platform/TCPSocket.h"
#include "protocols/NetDiagnosticMessageReader.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

// Posted for every event of a diagnostic client, with the client as the notification's object (so each
// window hears only its own) and the event in the user info: "message" (a number, kNetDiag...) and, by
// event, "ip_address", "real_ip_address" or "port".
inline constexpr char kNetDiagnosticNotification[] = "netDiagnosticNotification";

namespace netdiag {
enum Message {
    kConnected = 0,         // "ip_address": the connection's local address
    kNotConnected = 1,      // no connection within the time-out, or none could start
    kConnectionLost = 2,    //
    kPortsToTest = 3,       // "real_ip_address": the member's address as the server sees it
    kServerBusy = 4,        // the client now points at the server the message named
    kPortTestSucceeded = 5, // "port"
    kPortTestFailed = 6,    // "port"
};
inline const QString messageKey = QStringLiteral("message");
inline const QString ipAddressKey = QStringLiteral("ip_address");
inline const QString realIPAddressKey = QStringLiteral("real_ip_address");
inline const QString portKey = QStringLiteral("port");
} // namespace netdiag

// The client of the diagnostic server's text protocol over one TCP connection. It logs in, asks the
// server to probe one of this computer's ports and logs off; every protocol and socket event is posted
// as kNetDiagnosticNotification. The port under test is kept for the whole program, so the peer-link
// listener can hand the server's probe to the responder. Main thread only.
class NetDiagnosticController : public QObject, public TCPSocketDelegate {
    Q_OBJECT
public:
    static constexpr double kConnectTimeoutSeconds = 30;

    explicit NetDiagnosticController(QObject *parent = nullptr);
    ~NetDiagnosticController() override;

    // Whether a test of this port runs (TPN sent, no TPF or LTR since).
    static bool isTestingPort(int port);

    // Stores the server, then connect().
    virtual void connectToServer(const QString &ipAddress, quint16 portNumber);
    // Closes any connection and connects to the stored server; a connect that cannot start posts
    // kNotConnected (from the event loop, never inside this call).
    virtual void connect();
    QString ipAddress() const { return ipAddress_; }
    quint16 portNumber() const { return portNumber_; }

    virtual void sendLogin();
    virtual void sendTestPortNumber(int port);
    virtual void sendPortTestFailure(int port);
    virtual void sendLogoff();

private:
    void socketConnected(TCPSocket *) override;
    void socketDisconnected(TCPSocket *) override;
    void socketTimedOut(TCPSocket *) override;
    void socketDataAvailable(TCPSocket *) override;

    void dispatchCommand(const NetDiagnosticMessage &message);
    void post(int message, QVariantMap info = {});
    void postLater(int message);
    void send(const QByteArray &text);

    std::unique_ptr<TCPSocket> socket_;
    NetDiagnosticMessageReader reader_;
    QString ipAddress_;
    quint16 portNumber_ = 0;
    bool connected_ = false;
    int connectAttempt_ = 0; // a late notice of a closed attempt is not posted

    static int s_currentTestingPort;
};
