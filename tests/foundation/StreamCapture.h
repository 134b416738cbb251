#pragma once
// Test helper: collects what is written to a standard stream (std::clog,
// std::cout, std::cerr) for one scope.

#include <ostream>
#include <sstream>
#include <string>

namespace vexor::test {

class StreamCapture {
 public:
  explicit StreamCapture(std::ostream& stream) : stream_(stream), previous_(stream.rdbuf(captured_.rdbuf())) {}
  ~StreamCapture() { stream_.rdbuf(previous_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace vexor::test
