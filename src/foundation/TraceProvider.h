#pragma once
// The process-wide switch of tracing: off until a host configures a tracer
// provider. The compile road never configures it, so its spans cost a flag
// test and record nothing.

#include "foundation/AttributeValue.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vexor::tracing {

class SpanProcessor;
class TracerProvider;

class TraceProvider {
 public:
  // Disabled and empty. The process's spans use getInstance(); a separate
  // instance serves only its own callers.
  TraceProvider();
  ~TraceProvider();
  TraceProvider(const TraceProvider&) = delete;
  TraceProvider& operator=(const TraceProvider&) = delete;

  // The process-wide provider, created disabled and empty on first use.
  static TraceProvider& getInstance();

  // Replaces the provider by one that owns the processor and a resource made
  // of the attributes over the tracing code's own and those the environment
  // names (TraceResource::create), and enables tracing. Spans still open
  // keep the provider they started with.
  void configure(std::unique_ptr<SpanProcessor> processor, const Attributes& attributes);
  void enable();
  void disable();
  // Enabled and configured: enable() before configure() leaves nothing to
  // trace with, so an empty provider counts as disabled.
  bool isEnabled() const;
  // A new handle of the provider; empty before configure().
  std::shared_ptr<TracerProvider> getProvider() const;

  // While enabled, flush (waiting as long as it takes) or shut down the
  // provider's processor; otherwise nothing happens.
  void forceFlush();
  void shutdown();

 private:
  // The provider when tracing is on, else empty.
  std::shared_ptr<TracerProvider> enabledProvider() const;

  // Configuring may race with spans opening on other threads: the handle is
  // read and replaced under the lock, the flag is atomic.
  mutable std::mutex mutex_;
  std::shared_ptr<TracerProvider> provider_;
  std::atomic<bool> enabled_{false};
};

// "service.name" "tessora", "service.namespace" "vexor", "service.version"
// the build's year and month ("YY.MM"), "service.commitHash" the build's
// commit; built once, the same list on every call.
const Attributes& getDefaultTessoraResource();

}  // namespace vexor::tracing
