#pragma once

#include "videochat/PeerMessageFramer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>

class TCPSocket;
class VCDataClientController;

// Reads the messages of a call's link, a peer data link or a relay node link: cuts them off the socket's
// input, hands each to its reader through one fixed table of every message kind, and drops a message whose
// reader fails, or one of a kind the link does not read, so the next is read as usual. The video frames
// and chat lines (VID, VM4, TXT) read the same on both links and are read here; the link reads the rest.
// However fast the far end sends, the windows keep answering: messages are read for a short slice of
// time, the rest on the next turns of the event loop, and what waits in the link's input is bounded (the
// far end is held back meanwhile). Main thread only.
class LinkReceiver {
public:
    enum class Kind { INI, SYN, ADD, REM, SSY, ESY, KCK, PAK, VID, VM4, TXT };

    // A link as its receiver uses it.
    class Link {
    public:
        virtual ~Link() = default;
        virtual TCPSocket *receivingSocket() const = 0;
        virtual bool isDropped() const = 0;
        // Whether this link reads that kind of message; others are dropped and logged.
        virtual bool reads(Kind kind) const = 0;
        // The peer link named to the call as the one that delivered a frame or a line; none for a node.
        virtual VCDataClientController *deliveringLink() = 0;
        // For the log: which link this is.
        virtual QString describe() const = 0;
        // The input grew past the cap without a message end: the link closes and reports itself dropped.
        virtual void closeAndDrop() = 0;
        // Has its receiver read on, keeping the link alive meanwhile (a handler may let it go).
        virtual void readOn() = 0;
        // The readers of the link's own kinds; those it does not read are never called.
        virtual void receiveINI(const QByteArray &) {}
        virtual void receiveSYN(const QByteArray &) {}
        virtual void receiveADD(const QByteArray &) {}
        virtual void receiveREM(const QByteArray &) {}
        virtual void receiveSSY(const QByteArray &) {}
        virtual void receiveESY(const QByteArray &) {}
        virtual void receiveKCK(const QByteArray &) {}
        virtual void receivePAK(const QByteArray &) {}
    };

    // How long one turn of reading may take, and how much may wait in the link's input (two messages of
    // the largest size).
    static constexpr int kReadSliceMs = 20;
    static constexpr qsizetype kInputLimit = 2 * PeerMessageFramer::kDefaultCap;

    explicit LinkReceiver(Link &link);

    // Reads the complete messages the socket holds for one slice of time, and goes on reading on the next
    // turns of the event loop while any are left; stops when the link is dropped.
    void readAvailable();
    // Hands one message to its reader; a reader that fails throws.
    void dispatch(const QByteArray &command, const QByteArray &data);

    // The data's ";"-separated fields; the n-th of them, or a failure when it is missing.
    static QList<QByteArray> fieldsOf(const QByteArray &data);
    static const QByteArray &field(const QList<QByteArray> &fields, qsizetype n);
    // A text field, decoded with the fall-back text decoding.
    static QString text(const QByteArray &bytes);
    // A member's name as a peer or a node gives it, made fit to show (displaynames::fromOutside).
    static QString name(const QByteArray &bytes);
    // The same, unlogged, for the names that come with every frame and line and are only matched or shown.
    static QString frequentName(const QString &name);

private:
    void receiveVID(const QByteArray &data);
    void receiveVM4(const QByteArray &data);
    void receiveTXT(const QByteArray &data);

    Link &link_;
    PeerMessageFramer framer_;
    QTimer resume_; // the next slice of reading
};
