#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

class ConnectionServer;
class QTcpSocket;
class RequestLog;

// The stand-in diagnostic server on 127.0.0.1, which the "retrieveNetDiagnosticInfo" script names. A
// member logs in ("LGN") and gets the ports it will test and the member's address as it sees it
// ("PTT;2;2001;2020;<address>"); asked to test a port ("TPN;<port>"), it connects to that port at the
// member's address, sends the probe "CPT\r\n\r\n" and answers "PTS;<port>" when "ACK\r\n\r\n" comes back,
// else "PTF;<port>". It can be told to answer the next login with "BSY" (a redirect to itself), to fail
// every probe, or to answer nothing.
class DiagnosticServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeTimeoutMs = 10000;

    explicit DiagnosticServer(RequestLog &log, QObject *parent = nullptr);
    ~DiagnosticServer() override;

    bool listen(quint16 port); // 0: a free port
    quint16 port() const;
    QString errorString() const;

    // {"cmd": "diagnostic", "busyOnce": bool, "failProbe": bool, "silent": bool}; absent keys keep their
    // setting.
    std::optional<QString> control(const QJsonObject &command);

private:
    void readFrom(QTcpSocket *socket, QByteArray &input);
    void answer(QTcpSocket *socket, const QByteArray &message);
    void probe(QTcpSocket *member, quint16 port);

    RequestLog &log_;
    ConnectionServer *connections_;
    bool busyOnce_ = false;
    bool failProbe_ = false;
    bool silent_ = false;
};
