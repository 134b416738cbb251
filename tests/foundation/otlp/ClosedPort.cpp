/*
 * Reserves a loopback port for the object's lifetime by binding a TCP socket to port 0 and never
 * listening on it, so connection attempts to the endpoint are refused.
 */
#include "foundation/otlp/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vexor::test {

ClosedPort::ClosedPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 lets the kernel choose a free port; getsockname then writes that chosen port
  // back into address.
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (socket_ >= 0) ::close(socket_);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  endpoint_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

ClosedPort::~ClosedPort() { ::close(socket_); }

}  // namespace vexor::test
