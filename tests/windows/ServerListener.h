// ServerListener.h — a loopback listener that stands in for a server in window tests.
#pragma once

#include "msgkit/message/Message.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace msgkit {

/// A listening loopback socket on a free port; accepts one peer at a time on demand.
class ServerListener {
 public:
  ServerListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 4) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
  }
  ~ServerListener() {
    DropPeer();
    close(fd_);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  bool ReadAll(uint8_t* out, size_t size) {
    while (size > 0) {
      const ssize_t n = read(peer_, out, size);
      if (n <= 0) return false;
      out += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  [[nodiscard]] uint16_t Port() const { return port_; }
  void DropPeer() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }
  bool Accept() {
    DropPeer();
    peer_ = accept(fd_, nullptr, nullptr);
    timeval wait{20, 0};
    (void)setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    return peer_ >= 0;
  }
  /// The next framed message from the peer (header: body size, encoding); null on failure.
  MessageRef ReadMessage() {
    uint8_t header[8];
    if (!ReadAll(header, sizeof(header))) return MessageRef();
    const uint32_t size = header[0] | (header[1] << 8) | (header[2] << 16) | (uint32_t{header[3]} << 24);
    std::vector<uint8_t> body(size);
    MessageRef msg = GetMessageFromPool();
    if (!ReadAll(body.data(), size) || msg->Unflatten(body.data(), size) != 0) return MessageRef();
    return msg;
  }

 private:
  int fd_;
  int peer_ = -1;
  bool ok_ = false;
  uint16_t port_ = 0;
};

}  // namespace msgkit
