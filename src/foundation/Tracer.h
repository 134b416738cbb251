#pragma once
// Starts spans under one tracer name for a tracer provider.

#include "foundation/AttributeValue.h"

#include <memory>
#include <string>

namespace vexor::tracing {

class Span;
class TracerProvider;

class Tracer {
 public:
  Tracer(std::shared_ptr<TracerProvider> provider, std::string name);

  // A span starting now, child of the thread's current span, if any. A key
  // given twice keeps its last value, at its first place.
  std::shared_ptr<Span> startSpan(std::string name, Attributes attributes) const;
  const std::string& name() const { return name_; }

 private:
  std::shared_ptr<TracerProvider> provider_;
  std::string name_;
};

}  // namespace vexor::tracing
