#pragma once
// An OTLP trace collector for tests: the generated trace service, served by
// gRPC on a free port of 127.0.0.1 in the test process, in plain text or over
// TLS. It keeps every export request with the headers it came with, can hold
// exports unanswered to play a collector that does not respond, and can
// refuse exports to play one that is not ready.

#include "OtlpTraceService.pb.h"

#include <grpcpp/support/status_code_enum.h>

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
  enum class Transport { plainText, tls };

  // Over TLS, the collector shows a certificate for 127.0.0.1 and localhost
  // signed by certificateAuthority().
  explicit TestCollector(Transport transport = Transport::plainText);
  // Releases held exports, then stops the server.
  ~TestCollector();
  TestCollector(const TestCollector&) = delete;
  TestCollector& operator=(const TestCollector&) = delete;

  // "127.0.0.1:<port>"
  const std::string& endpoint() const { return endpoint_; }

  // The PEM certificate of the authority that signed the TLS collector's
  // certificate; made for these tests and trusted nowhere else.
  static const std::string& certificateAuthority();

  // The exports answered with success; refused ones are only counted.
  std::vector<ReceivedExport> exports() const;
  std::size_t spanCount() const;
  std::size_t refusedExports() const;
  // Waits until at least `count` spans (or exports) have arrived; false when
  // they have not after a bound generous enough for a loaded machine.
  bool waitForSpans(std::size_t count) const;
  bool waitForExports(std::size_t count) const;
  // Waits until at least `count` export calls, kept or refused, arrived.
  bool waitForCalls(std::size_t count) const;

  // While holding, an export is recorded but answered only on release.
  void hold();
  void release();
  // The next `count` exports are answered with the error `code` (held first
  // while holding) and not kept.
  void refuse(std::size_t count, grpc::StatusCode code = grpc::StatusCode::UNAVAILABLE);

 private:
  class Service;

  std::unique_ptr<Service> service_;
  std::unique_ptr<grpc::Server> server_;
  std::string endpoint_;
};

}  // namespace vexor::test
