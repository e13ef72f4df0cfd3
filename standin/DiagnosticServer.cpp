/*
 * Answers the diagnostic protocol on connections that ConnectionServer hands over, each with its
 * own input buffer. readFrom cuts that buffer into messages that end in a blank line. answer logs
 * each message and replies according to its first three letters, and probe opens a second
 * connection back to the member to test a port. The three flags set by control are read on every
 * message, so a change applies from the next message on; the first login that busyOnce_ redirects
 * clears it. Each probe keeps its timer and its state in its lambdas, and whichever of timeout,
 * error or reply comes first ends it.
 */
#include "standin/DiagnosticServer.h"

#include "standin/ConnectionServer.h"
#include "standin/HttpServer.h"
#include "standin/RequestLog.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QString kServer = QStringLiteral("diagnostic");
constexpr char kEnd[] = "\r\n\r\n";
// A buffer that still holds more than this after every whole message is taken off has no
// terminator in sight, so the connection is aborted rather than left to grow.
constexpr qsizetype kMaxMessageBytes = 4096;
const QByteArray kProbe("CPT\r\n\r\n");
const QByteArray kAck("ACK\r\n\r\n");
} // namespace

DiagnosticServer::DiagnosticServer(RequestLog &log, QObject *parent)
    : QObject(parent)
    , log_(log)
    , connections_(new ConnectionServer(
          [this](QTcpSocket *socket, QByteArray &input) { readFrom(socket, input); }, this)) {}

DiagnosticServer::~DiagnosticServer() = default;

bool DiagnosticServer::listen(quint16 port) {
    return connections_->listen(port);
}

quint16 DiagnosticServer::port() const {
    return connections_->port();
}

QString DiagnosticServer::errorString() const {
    return connections_->errorString();
}

std::optional<QString> DiagnosticServer::control(const QJsonObject &command) {
    // toBool with the current value as its default keeps a setting when its key is absent or not a
    // bool.
    busyOnce_ = command.value(QLatin1String("busyOnce")).toBool(busyOnce_);
    failProbe_ = command.value(QLatin1String("failProbe")).toBool(failProbe_);
    silent_ = command.value(QLatin1String("silent")).toBool(silent_);
    return std::nullopt;
}

void DiagnosticServer::readFrom(QTcpSocket *socket, QByteArray &input) {
    input += socket->readAll();
    // Each pass takes one message and searches again from the front, since the removal shifts the
    // buffer; for example "LGN\r\n\r\nTPN;2001\r\n\r\n" gives "LGN", then "TPN;2001", and leaves
    // nothing.
    for (qsizetype end = input.indexOf(kEnd); end >= 0; end = input.indexOf(kEnd)) {
        const QByteArray message = input.left(end);
        // end + 4 also drops the four terminator bytes.
        input.remove(0, end + 4);
        answer(socket, message);
        // An answer may close the socket (LTR), and the connection may also drop; any messages
        // after that are left unanswered.
        if (socket->state() != QAbstractSocket::ConnectedState) return;
    }
    if (input.size() > kMaxMessageBytes) socket->abort();
}

void DiagnosticServer::answer(QTcpSocket *socket, const QByteArray &message) {
    const QString address = HttpServer::peerAddress(socket);
    QJsonObject entry{{QStringLiteral("from"), address},
                      {QStringLiteral("message"), QString::fromLatin1(message)}};
    // Only the first three bytes choose the command, and an unknown command is logged but gets no
    // answer.
    const QByteArray command = message.left(3);
    // Silent mode logs the message marked as silent and sends nothing, and it does not close the
    // socket on LTR either.
    if (silent_) {
        entry.insert(QStringLiteral("silent"), true);
        log_.write(kServer, QStringLiteral("message"), entry);
        return;
    }
    log_.write(kServer, QStringLiteral("message"), entry);
    if (command == "LGN") {
        if (busyOnce_) {
            busyOnce_ = false;
            // The redirect names this same server's port, so the client comes back here and, with
            // the flag now cleared, gets a normal login.
            socket->write("BSY;127.0.0.1;" + QByteArray::number(port()) + kEnd);
            return;
        }
        socket->write("PTT;2;2001;2020;" + address.toLatin1() + kEnd);
    } else if (command == "TPN") {
        bool ok = false;
        // mid(4) skips "TPN;". toUInt fails on empty or non-digit text, and 0 or anything above
        // 65535 is no port, so "TPN;70000" is answered "PTF;70000" with the text as it was sent.
        const uint port = message.mid(4).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            socket->write("PTF;" + message.mid(4) + kEnd);
            return;
        }
        // With failProbe_ set, the probe is logged as not reached and no connection is made.
        if (failProbe_) {
            log_.write(kServer, QStringLiteral("probe"),
                       {{QStringLiteral("port"), int(port)}, {QStringLiteral("reached"), false}});
            socket->write("PTF;" + QByteArray::number(port) + kEnd);
            return;
        }
        probe(socket, quint16(port));
    } else if (command == "LTR") {
        socket->disconnectFromHost();
    }
}

void DiagnosticServer::probe(QTcpSocket *member, quint16 port) {
    // The probe socket is a child of the server and finish deletes it; the timer is its child and
    // goes with it.
    auto *probe = new QTcpSocket(this);
    auto *deadline = new QTimer(probe);
    deadline->setSingleShot(true);
    // The QPointer turns null if the member's socket is deleted while the probe runs, and the
    // reply is then skipped.
    const QPointer<QTcpSocket> reply(member);
    const QString address = HttpServer::peerAddress(member);
    // These are shared so that every copy of the lambdas sees the same flag and the same received
    // bytes.
    auto answered = std::make_shared<bool>(false);
    auto received = std::make_shared<QByteArray>();
    const auto finish = [this, probe, reply, port, address, answered](bool reached) {
        // Timeout, error and reply can each call this, and only the first call counts.
        if (*answered) return;
        *answered = true;
        log_.write(kServer, QStringLiteral("probe"),
                   {{QStringLiteral("address"), address},
                    {QStringLiteral("port"), port},
                    {QStringLiteral("reached"), reached}});
        if (reply && reply->state() == QAbstractSocket::ConnectedState)
            reply->write((reached ? "PTS;" : "PTF;") + QByteArray::number(port) + kEnd);
        probe->abort();
        probe->deleteLater();
    };
    connect(deadline, &QTimer::timeout, probe, [finish] { finish(false); });
    connect(probe, &QTcpSocket::connected, probe, [probe] { probe->write(kProbe); });
    connect(probe, &QTcpSocket::readyRead, probe, [probe, received, finish] {
        *received += probe->readAll();
        // The reply may come in pieces. A prefix of the ACK waits for more, the whole ACK
        // succeeds, and anything else fails; for example "AC" waits, "K\r\n\r\n" then completes
        // it, and "NO" fails at once.
        if (*received == kAck) return finish(true);
        if (!kAck.startsWith(*received)) finish(false);
    });
    connect(probe, &QTcpSocket::errorOccurred, probe, [finish] { finish(false); });
    // The timer starts before the connection attempt, so an address that never answers fails after
    // kProbeTimeoutMs.
    deadline->start(kProbeTimeoutMs);
    probe->connectToHost(address, port);
}
