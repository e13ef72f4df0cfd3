#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class TCPSocket;

// One message of the peer data link: the three command bytes and the data after them.
struct PeerMessage {
    QByteArray command;
    QByteArray data;
};

// Cuts "<E>"-terminated messages off the front of a link's input buffer. Nothing inside a message is
// escaped, so the first "<E>" ends it, even one inside a video frame. A message that grows beyond the
// cap without its terminator is reported, and the link is dropped by its owner.
class PeerMessageFramer {
public:
    static constexpr qsizetype kDefaultCap = 1024 * 1024;
    static constexpr char kTerminator[] = "<E>";

    explicit PeerMessageFramer(qsizetype cap = kDefaultCap)
        : cap_(cap) {}

    struct Step {
        qsizetype consumed = 0;             // bytes to take off the buffer; 0 when nothing is complete
        std::optional<PeerMessage> message; // none for a piece too short to hold a command
        bool overflow = false;              // a message longer than the cap: drop the link
    };

    // The next message at the front of buffer. The caller removes `consumed` bytes before asking again.
    Step next(const QByteArray &buffer);

    // Reads the complete messages of a socket's input while keepReading answers yes: each goes to handle
    // inside its own guard, so a handler that throws drops only its message (logged as one from source);
    // a message past the cap calls overflowed and ends the reading.
    void readFrom(TCPSocket &socket, const QString &source, const std::function<bool()> &keepReading,
                  const std::function<void(const PeerMessage &)> &handle,
                  const std::function<void()> &overflowed);

    // VM4 and AUD carry binary data right after the command, without a separator.
    static bool isBinaryCommand(const QByteArray &command);

private:
    qsizetype cap_;
    qsizetype scanned_ = 0; // bytes at the front already known to start no terminator
};
