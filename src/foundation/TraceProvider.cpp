/*
 * Holds the process's tracer provider behind a mutex and an atomic on-off flag, and builds the
 * default resource attributes. Every use by spans, flushes and shutdown goes through
 * enabledProvider, which tests the flag first and takes the lock only while tracing is on; callers
 * get a shared handle, so a provider replaced by configure lives on until its last holder lets it
 * go.
 */
#include "foundation/TraceProvider.h"

#include "foundation/CalVer.h"
#include "foundation/SpanProcessor.h"
#include "foundation/TessoraVersion.h"
#include "foundation/TraceResource.h"
#include "foundation/TracerProvider.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace vexor::tracing {
namespace {

// The build's year and month as two two-digit numbers, "YY.MM".
std::string releaseVersion() {
  const CalVer version = getTessoraVersion();
  char text[8];
  // The % 100 keeps each field to two digits: year 2024 and month 4 give "24.04", five characters
  // plus the terminating zero, well inside the eight-byte buffer.
  std::snprintf(text, sizeof text, "%02u.%02u", static_cast<unsigned>(version.year() % 100),
                static_cast<unsigned>(version.month() % 100));
  return text;
}

}  // namespace

TraceProvider::TraceProvider() = default;
TraceProvider::~TraceProvider() = default;

TraceProvider& TraceProvider::getInstance() {
  static TraceProvider instance;
  return instance;
}

void TraceProvider::configure(std::unique_ptr<SpanProcessor> processor,
                              const Attributes& attributes) {
  // The new provider and its resource are built before the lock is taken, so spans reading the
  // handle are not held up by the build.
  auto provider = TracerProvider::create(std::move(processor), TraceResource::create(attributes));
  const std::lock_guard lock(mutex_);
  provider_.swap(provider);
  enabled_ = true;
}  // the previous provider is released here, after the lock

void TraceProvider::enable() { enabled_ = true; }

void TraceProvider::disable() { enabled_ = false; }

bool TraceProvider::isEnabled() const { return enabledProvider() != nullptr; }

std::shared_ptr<TracerProvider> TraceProvider::getProvider() const {
  const std::lock_guard lock(mutex_);
  return provider_;
}

std::shared_ptr<TracerProvider> TraceProvider::enabledProvider() const {
  if (!enabled_) return nullptr;  // the road of every span while tracing is off
  return getProvider();
}

void TraceProvider::forceFlush() {
  if (const auto provider = enabledProvider()) {
    // microseconds::max() asks the provider to wait without any time limit.
    provider->forceFlush(std::chrono::microseconds::max());
  }
}

void TraceProvider::shutdown() {
  if (const auto provider = enabledProvider()) provider->shutdown();
}

const Attributes& getDefaultTessoraResource() {
  static const Attributes resource = {
      {"service.name", std::string("tessora")},
      {"service.namespace", std::string("vexor")},
      {"service.version", releaseVersion()},
      {"service.commitHash", std::string(TessoraVersion::commitHash)},
  };
  return resource;
}

}  // namespace vexor::tracing
