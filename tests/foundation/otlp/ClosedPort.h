#pragma once
// A port of 127.0.0.1 that is bound but not listening, for as long as the
// object lives: a connection to it is refused at once, as when no collector
// runs.

#include <string>

namespace vexor::test {

class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  // "127.0.0.1:<port>"
  const std::string& endpoint() const { return endpoint_; }

 private:
  int socket_ = -1;
  std::string endpoint_;
};

}  // namespace vexor::test
