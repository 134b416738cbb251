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
    ReceivedExport received{*request, {}};
    for (const auto& [key, value] : context->client_metadata()) {
      received.headers.emplace(std::string(key.data(), key.size()),
                               std::string(value.data(), value.size()));
    }
    spans += received.spanCount();
    exports.push_back(std::move(received));
    arrived.notify_all();
    released.wait(lock, [this] { return !holding; });
    return grpc::Status::OK;
  }

  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::condition_variable released;
  std::vector<ReceivedExport> exports;
  std::size_t spans = 0;
  bool holding = false;
};

TestCollector::TestCollector() : service_(std::make_unique<Service>()) {
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(service_.get());
  server_ = builder.BuildAndStart();
  if (!server_ || port == 0) throw std::runtime_error("the test collector cannot listen");
  endpoint_ = "127.0.0.1:" + std::to_string(port);
}

TestCollector::~TestCollector() {
  release();
  server_->Shutdown();
}

std::vector<ReceivedExport> TestCollector::exports() const {
  const std::lock_guard lock(service_->mutex);
  return service_->exports;
}

std::size_t TestCollector::spanCount() const {
  const std::lock_guard lock(service_->mutex);
  return service_->spans;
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

void TestCollector::hold() {
  const std::lock_guard lock(service_->mutex);
  service_->holding = true;
}

void TestCollector::release() {
  {
    const std::lock_guard lock(service_->mutex);
    service_->holding = false;
  }
  service_->released.notify_all();
}

}  // namespace vexor::test
