/*
 * Holds one non-blocking IPv4 datagram socket, opened in the constructor and closed in the
 * destructor. Each call answers false, 0 or -1 when the socket could not be opened.
 */
#include "platform/voicekit/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace voicekit {

UdpSocket::UdpSocket() {
    // Non-blocking, so receiveFrom answers -1 instead of waiting once the queue is empty, and a
    // caller can drain it in a loop.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpSocket::bind(uint16_t port, in_addr localIp) {
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = localIp;
    return ::bind(fd_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
}

uint16_t UdpSocket::localPort() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

bool UdpSocket::sendTo(in_addr address, uint16_t port, const uint8_t *data, size_t length) const {
    if (fd_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr = address;
    // MSG_NOSIGNAL keeps a send error from raising SIGPIPE; success means the whole datagram was
    // taken.
    return ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&addr),
                    sizeof addr) == static_cast<ssize_t>(length);
}

long UdpSocket::receiveFrom(uint8_t *buffer, size_t capacity, in_addr &from, bool &truncated) const {
    if (fd_ < 0) return -1;
    sockaddr_in addr{};
    iovec iov{buffer, capacity};
    msghdr msg{};
    msg.msg_name = &addr;
    msg.msg_namelen = sizeof addr;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // recvmsg is used so the MSG_TRUNC flag shows a datagram longer than capacity, of which only
    // capacity bytes arrived; from and truncated are left untouched on failure.
    const ssize_t n = ::recvmsg(fd_, &msg, 0);
    if (n < 0) return -1;
    truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    from = addr.sin_addr;
    return static_cast<long>(n);
}

} // namespace voicekit
