#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One message of the diagnostic server: a three-letter command and what follows its ";" (empty when
// nothing does).
struct NetDiagnosticMessage {
    QByteArray command;
    QByteArray payload;
};

// Cuts the diagnostic server's messages off the received bytes. A message is a command, optionally ";"
// and a payload, ended by "\r\n\r\n". A frame shorter than a command is dropped with its terminator;
// when the terminator begins less than four bytes in, the message has no payload. A stream that holds
// kMaxPendingBytes without a terminator is broken: the owner closes the link.
class NetDiagnosticMessageReader {
public:
    static constexpr char kTerminator[] = "\r\n\r\n";
    static constexpr qsizetype kMaxPendingBytes = 4096;

    void append(const QByteArray &bytes) { buffer_ += bytes; }
    // The next complete message; nullopt until one is complete.
    std::optional<NetDiagnosticMessage> next();
    // Whether the bytes still waiting have grown past the bound without a terminator.
    bool overflowed() const { return buffer_.size() >= kMaxPendingBytes; }
    void reset() { buffer_.clear(); }
    qsizetype pendingBytes() const { return buffer_.size(); }

    // The payload readers; nullopt for a payload that lacks a field or holds a field that is no port.
    struct Redirect {
        QString address;
        quint16 port = 0;
    };
    static std::optional<Redirect> readBusy(const QByteArray &payload);
    // The member's address as the server sees it: the field after the count of ports and the ports.
    static std::optional<QString> readPortsToTest(const QByteArray &payload);
    static std::optional<quint16> readPort(const QByteArray &payload);

private:
    QByteArray buffer_;
};
