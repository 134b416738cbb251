#include "foundation/otlp/TestCollector.h"

#include "OtlpTraceService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vexor::test {
namespace {

constexpr auto generousWait = std::chrono::seconds(30);

// A certificate authority and a server certificate it signed for 127.0.0.1
// and localhost, both valid from 2000 to 2100, with the server's key: made
// for these tests alone.
const std::string authorityCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBYTCCAQegAwIBAgIBATAKBggqhkjOPQQDAjAXMRUwEwYDVQQDDAxrYWRsIHRl
c3QgQ0EwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBcxFTATBgNV
BAMMDGthZGwgdGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABMXHgIVH
cHEKwEJtSxS0JJAmIxz02z/1ou0PWwTAkqnGEuln/XFuxC2hwmQDkiBPr07zynsz
KtsjZ714RSIgUaCjQjBAMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEG
MB0GA1UdDgQWBBSRYM8daLPRDyXWrFUghnRTb31uVTAKBggqhkjOPQQDAgNIADBF
AiEAwvAK0+o5dNING58srMySkcc25GLZa6rSXPHVvXIOjWMCIAxXtb6nCqZgTCmP
J6EFlJDueshsNXtKqw53gu00Y4Et
-----END CERTIFICATE-----
)";

const char* const serverCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBrzCCAVWgAwIBAgIBAjAKBggqhkjOPQQDAjAXMRUwEwYDVQQDDAxrYWRsIHRl
c3QgQ0EwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNV
BAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABGazrmE9suYW
ripY6Adl8NwuMBwXE8IUSnp9wDeQpiV2d7EsrAReEQGfGqLVICT0dFL8xGauTRkg
cafZdLWvkuajgZIwgY8wDAYDVR0TAQH/BAIwADAOBgNVHQ8BAf8EBAMCB4AwEwYD
VR0lBAwwCgYIKwYBBQUHAwEwGgYDVR0RBBMwEYcEfwAAAYIJbG9jYWxob3N0MB8G
A1UdIwQYMBaAFJFgzx1os9EPJdasVSCGdFNvfW5VMB0GA1UdDgQWBBTF1JbvWgFD
CmEfX+XjiUjeCAMpOTAKBggqhkjOPQQDAgNIADBFAiAmm6RQBe6FPwFAYOR40Pir
yrgwJMRliOr398XvatWUZAIhAMW9PtCtrSXhMoiOKJDIjFw1JzTEWICIgIe9qQQ5
nlY9
-----END CERTIFICATE-----
)";

const char* const serverKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgh5BAtFJA5QFIdMS8
ohQs96YMrnyHjU1Kqj2LU4ahicihRANCAARms65hPbLmFq4qWOgHZfDcLjAcFxPC
FEp6fcA3kKYldnexLKwEXhEBnxqi1SAk9HRS/MRmrk0ZIHGn2XS1r5Lm
-----END PRIVATE KEY-----
)";

std::shared_ptr<grpc::ServerCredentials> credentials(TestCollector::Transport transport) {
  if (transport == TestCollector::Transport::plainText) return grpc::InsecureServerCredentials();
  grpc::SslServerCredentialsOptions tls;
  tls.pem_key_cert_pairs.push_back({serverKey, serverCertificate});
  return grpc::SslServerCredentials(tls);
}

}  // namespace

std::size_t ReceivedExport::spanCount() const {
  std::size_t count = 0;
  for (const auto& resourceSpans : request.resource_spans()) {
    for (const auto& scopeSpans : resourceSpans.scope_spans()) {
      count += static_cast<std::size_t>(scopeSpans.spans_size());
    }
  }
  return count;
}

class TestCollector::Service final : public otlp::TraceService::Service {
 public:
  grpc::Status Export(grpc::ServerContext* context, const otlp::ExportTraceServiceRequest* request,
                      otlp::ExportTraceServiceResponse* /*response*/) override {
    std::unique_lock lock(mutex);
    const bool refusing = refusals > 0;
    const grpc::StatusCode code = refusal;
    if (refusing) {
      --refusals;
      ++refused;
    } else {
      ReceivedExport received{*request, {}};
      for (const auto& [key, value] : context->client_metadata()) {
        received.headers.emplace(std::string(key.data(), key.size()),
                                 std::string(value.data(), value.size()));
      }
      spans += received.spanCount();
      exports.push_back(std::move(received));
    }
    arrived.notify_all();
    released.wait(lock, [this] { return !holding; });
    if (refusing) return grpc::Status(code, "the test collector refuses");
    return grpc::Status::OK;
  }

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::condition_variable released;
  std::vector<ReceivedExport> exports;
  std::size_t spans = 0;
  std::size_t refusals = 0;  // still to refuse
  grpc::StatusCode refusal = grpc::StatusCode::UNAVAILABLE;
  std::size_t refused = 0;
  bool holding = false;
};

TestCollector::TestCollector(Transport transport) : service_(std::make_unique<Service>()) {
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", credentials(transport), &port);
  builder.RegisterService(service_.get());
  server_ = builder.BuildAndStart();
  if (!server_ || port == 0) throw std::runtime_error("the test collector cannot listen");
  endpoint_ = "127.0.0.1:" + std::to_string(port);
}

TestCollector::~TestCollector() {
  release();
  server_->Shutdown();
}

const std::string& TestCollector::certificateAuthority() { return authorityCertificate; }

std::vector<ReceivedExport> TestCollector::exports() const {
  const std::lock_guard lock(service_->mutex);
  return service_->exports;
}

std::size_t TestCollector::spanCount() const {
  const std::lock_guard lock(service_->mutex);
  return service_->spans;
}

std::size_t TestCollector::refusedExports() const {
  const std::lock_guard lock(service_->mutex);
  return service_->refused;
}

bool TestCollector::waitForSpans(std::size_t count) const {
  std::unique_lock lock(service_->mutex);
  return service_->arrived.wait_for(lock, generousWait, [&] { return service_->spans >= count; });
}

bool TestCollector::waitForExports(std::size_t count) const {
  std::unique_lock lock(service_->mutex);
  return service_->arrived.wait_for(lock, generousWait,
                                    [&] { return service_->exports.size() >= count; });
}

bool TestCollector::waitForCalls(std::size_t count) const {
  std::unique_lock lock(service_->mutex);
  return service_->arrived.wait_for(lock, generousWait, [&] {
    return service_->exports.size() + service_->refused >= count;
  });
}

void TestCollector::hold() {
  const std::lock_guard lock(service_->mutex);
  service_->holding = true;
}

void TestCollector::refuse(std::size_t count, grpc::StatusCode code) {
  const std::lock_guard lock(service_->mutex);
  service_->refusals = count;
  service_->refusal = code;
}

void TestCollector::release() {
  {
    const std::lock_guard lock(service_->mutex);
    service_->holding = false;
  }
  service_->released.notify_all();
}

}  // namespace vexor::test
