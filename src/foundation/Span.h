#pragma once
// A started span, held through shared handles: it ends, and goes to its
// provider's span processor, when the last handle is released.

#include "foundation/SpanData.h"

#include <memory>
#include <string>

namespace vexor::tracing {

class TracerProvider;

class Span {
 public:
  // Started now; the provider stays alive while the span lives, so a span
  // open across a reconfiguration still ends into the processor it began in.
  Span(std::shared_ptr<TracerProvider> provider, SpanData data);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  const SpanData& data() const { return data_; }
  // How the span's work ended; a description is kept for an error only. Call
  // it on the thread that owns the span, before the span ends.
  void setStatus(SpanStatusCode code, std::string description = {});

 private:
  std::shared_ptr<TracerProvider> provider_;
  SpanData data_;
};

}  // namespace vexor::tracing
