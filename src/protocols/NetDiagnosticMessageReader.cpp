/*
 * Splits the received bytes at each "\r\n\r\n" into a command and payload. It also parses the
 * ";"-separated payloads of the busy, ports-to-test and port-result messages, each parser
 * returning nullopt rather than a partial value.
 */
#include "protocols/NetDiagnosticMessageReader.h"

#include <QList>

namespace {
constexpr qsizetype kCommandBytes = 3;
constexpr qsizetype kTerminatorBytes = 4;

// Accepts only an unsigned decimal that fits 16 bits: "2001" gives 2001, while "70000" or an empty
// field gives nullopt.
std::optional<quint16> portField(const QByteArray &field) {
    bool ok = false;
    const uint port = field.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return quint16(port);
}
} // namespace

std::optional<NetDiagnosticMessage> NetDiagnosticMessageReader::next() {
    for (;;) {
        const qsizetype end = buffer_.indexOf(kTerminator);
        if (end < 0) return std::nullopt;
        if (end < kCommandBytes) { // no whole command before the terminator
            // For example, "AB\r\n\r\n" is dropped whole and the search restarts on what follows.
            buffer_.remove(0, end + kTerminatorBytes);
            continue;
        }
        NetDiagnosticMessage message;
        message.command = buffer_.left(kCommandBytes);
        // One separator byte after the command, then the payload up to the terminator.
        if (end >= kCommandBytes + 1)
            message.payload = buffer_.mid(kCommandBytes + 1, end - kCommandBytes - 1);
        buffer_.remove(0, end + kTerminatorBytes);
        return message;
    }
}

std::optional<NetDiagnosticMessageReader::Redirect>
NetDiagnosticMessageReader::readBusy(const QByteArray &payload) {
    const QList<QByteArray> fields = payload.split(';');
    if (fields.size() < 2 || fields.at(0).isEmpty()) return std::nullopt;
    const auto port = portField(fields.at(1));
    if (!port) return std::nullopt;
    return Redirect{QString::fromLatin1(fields.at(0)), *port};
}

std::optional<QString> NetDiagnosticMessageReader::readPortsToTest(const QByteArray &payload) {
    const QList<QByteArray> fields = payload.split(';');
    bool ok = false;
    const qsizetype count = fields.at(0).toLongLong(&ok);
    // The count only points at a field; it sizes nothing.
    if (!ok || count < 0 || count >= fields.size() - 1) return std::nullopt;
    return QString::fromLatin1(fields.at(count + 1));
}

std::optional<quint16> NetDiagnosticMessageReader::readPort(const QByteArray &payload) {
    // Only the first field is read; an empty payload splits into one empty field and gives
    // nullopt.
    return portField(payload.split(';').at(0));
}
