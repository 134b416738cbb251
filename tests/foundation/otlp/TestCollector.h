#pragma once
// An OTLP trace collector for tests: the generated trace service, served by
// gRPC on a free port of 127.0.0.1 in the test process. It keeps every export
// request with the headers it came with, and can hold exports unanswered to
// play a collector that does not respond.

#include "OtlpTraceService.pb.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace grpc {
class Server;
}

namespace vexor::test {

namespace otlp = opentelemetry::proto::collector::trace::v1;

struct ReceivedExport {
  otlp::ExportTraceServiceRequest request;
  std::multimap<std::string, std::string> headers;
  std::size_t spanCount() const;
};

class TestCollector {
 public:
  TestCollector();
  // Releases held exports, then stops the server.
  ~TestCollector();
  TestCollector(const TestCollector&) = delete;
  TestCollector& operator=(const TestCollector&) = delete;

  // "127.0.0.1:<port>"
  const std::string& endpoint() const { return endpoint_; }

  std::vector<ReceivedExport> exports() const;
  std::size_t spanCount() const;
  // Waits until at least `count` spans (or exports) have arrived; false when
  // they have not after a bound generous enough for a loaded machine.
  bool waitForSpans(std::size_t count) const;
  bool waitForExports(std::size_t count) const;

  // While holding, an export is recorded but answered only on release.
  void hold();
  void release();

 private:
  class Service;

  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  std::string endpoint_;
};

}  // namespace vexor::test
