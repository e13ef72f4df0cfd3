#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringConverter>
#include <memory>

class QTcpSocket;
class QTcpServer;
class QTimer;
class TCPSocket;

// Callbacks of a socket; all optional, all on the main thread.
// A delegate may close or destroy the socket inside any callback.
class TCPSocketDelegate {
public:
    virtual ~TCPSocketDelegate() = default;
    // Also sent once, from the event loop, to an accepted socket that is still open and has a delegate.
    virtual void socketConnected(TCPSocket *) {}
    // A listening socket accepted a connection; the delegate takes ownership of the new socket, which is
    // already connected. Dropping it closes the connection.
    virtual void socketAccepted(TCPSocket *, std::unique_ptr<TCPSocket>) {}
    // Comes after the wrapper has closed the socket.
    virtual void socketDisconnected(TCPSocket *) {}
    virtual void socketTimedOut(TCPSocket *) {}
    // After every delivery that added bytes; unread bytes stay buffered.
    virtual void socketDataAvailable(TCPSocket *) {}
};

// A TCP connection or listener on the main event loop with buffered reads and writes.
class TCPSocket : public QObject {
    Q_OBJECT
public:
    explicit TCPSocket(TCPSocketDelegate *delegate = nullptr, QObject *parent = nullptr);
    ~TCPSocket() override;

    // The local address every later outgoing connection leaves from and every listener given no address
    // listens on, so that copies of the program on one host can each have an address of their own. Empty
    // (the default) leaves both to the system. False, and nothing changed, for text that is no IP address.
    static bool setLocalBindAddress(const QString &address);
    static QString localBindAddress();

    void setDelegate(TCPSocketDelegate *delegate) { delegate_ = delegate; }
    TCPSocketDelegate *delegate() const { return delegate_; }

    // Starts connecting; false (and no callback) when the connect fails at once. A connect refused later
    // reports disconnected; one still unanswered after the time-out reports timed out.
    // timeoutSeconds <= 0 means no time-out.
    bool connectToHost(const QString &host, quint16 port, double timeoutSeconds);
    // Listens with address reuse and a backlog of 5, on all IPv4 interfaces (or the local bind address)
    // unless an address is given; port 0 picks a free port.
    bool listen(quint16 port, const QString &address = QString());
    // Reports nothing. Bytes still waiting to be sent go out in the background before the connection ends.
    void close();

    bool isConnected() const;
    bool isListening() const;
    // The native descriptor; -1 when closed.
    qintptr socketDescriptor() const;
    // Kernel send and receive buffers of at least bufferBytes and low-water marks of lowWaterBytes (Linux
    // keeps its own send mark); nothing while closed. A connection's buffers hold kSegmentsInFlight
    // packets of the interface it runs over when that is more: with less, a receiver never opens its
    // window by a whole segment (loopback's are 64 KB) and the connection stalls. A listener's floor goes
    // to the connections it accepts; a connection still connecting is sized once it connects.
    void setKernelBuffers(int bufferBytes, int lowWaterBytes);
    static constexpr int kSegmentsInFlight = 4;
    // The kernel's receive buffer of the socket (which it reports doubled, for its bookkeeping); -1 when
    // closed.
    int receiveBufferBytes() const;

    // Bounds the input buffer, for an owner that reads it a part at a time: once it holds this many
    // bytes, nothing more is taken from the connection until the owner has read some, and the far end
    // is held back by the connection itself instead of the program keeping all it sends. 0 (the
    // default): no bound.
    void setInputLimit(qsizetype bytes);
    qsizetype inputLimit() const { return inputLimit_; }

    // Input buffer.
    qsizetype bytesAvailable() const { return input_.size(); }
    QByteArray peek(qsizetype n = -1) const;
    QByteArray read(qsizetype n = -1);
    void skip(qsizetype n);
    QString readString(QStringConverter::Encoding encoding, qsizetype n = -1);
    const QByteArray &buffer() const { return input_; }

    // Writes are dropped while the socket is not connected. Written bytes leave from the event loop,
    // a pass's writes together.
    bool write(const QByteArray &bytes);
    // Hands what is written to the system now, so that what stays buffered (outgoingBufferLength) is
    // what the far end has not taken yet. A failure met on the way is told from the event loop.
    void flush();
    bool writeString(const QString &text, QStringConverter::Encoding encoding);
    qsizetype outgoingBufferLength() const;

    QString localAddress() const; // dotted IPv4 where possible
    quint16 localPort() const;
    QString remoteAddress() const;
    quint16 remotePort() const;

private:
    void adopt(QTcpSocket *socket);
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    void onError();
    void onTimeout();
    void onNewConnection();
    void announceConnected();
    void applyKernelBuffers();
    // Moves what the connection has delivered into the input buffer, up to the limit; the bytes moved.
    qsizetype pullInput();

    TCPSocketDelegate *delegate_ = nullptr;
    QPointer<QTcpSocket> socket_;
    QPointer<QTcpServer> server_;
    QTimer *connectTimer_ = nullptr;
    QByteArray input_;
    qsizetype inputLimit_ = 0;
    bool connected_ = false;
    bool inConnectCall_ = false; // a failure now is reported by connectToHost's result, not a callback
    bool connectFailed_ = false;
    bool announcePending_ = false; // an accepted socket still owes its connected callback
    int bufferFloor_ = 0;          // 0: the system's buffers
    int lowWater_ = 1;
};
