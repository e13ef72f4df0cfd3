#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

namespace voicekit {

// An IPv4 UDP socket; closed when destroyed.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // port 0 picks a free one; localIp INADDR_ANY for every interface.
    bool bind(uint16_t port, in_addr localIp);
    uint16_t localPort() const;
    bool sendTo(in_addr address, uint16_t port, const uint8_t *data, size_t length) const;
    // -1 when nothing is waiting; truncated datagrams are reported so they can be dropped.
    long receiveFrom(uint8_t *buffer, size_t capacity, in_addr &from, bool &truncated) const;

private:
    int fd_ = -1;
};

} // namespace voicekit
