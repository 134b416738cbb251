#include "foundation/SpanScope.h"

#include <algorithm>
#include <vector>

namespace vexor::tracing {
namespace {

// The spans of the thread's open scopes, innermost last.
thread_local std::vector<std::shared_ptr<Span>> openScopes;

}  // namespace

SpanScope::SpanScope(std::shared_ptr<Span> span) : span_(span.get()) {
  openScopes.push_back(std::move(span));
}

// Scopes end in reverse order of opening; one that ends out of order removes
// only its own entry.
SpanScope::~SpanScope() {
  const auto own = std::find_if(openScopes.rbegin(), openScopes.rend(),
                                [this](const auto& span) { return span.get() == span_; });
  if (own != openScopes.rend()) openScopes.erase(std::next(own).base());
}

std::shared_ptr<Span> SpanScope::currentSpan() {
  return openScopes.empty() ? nullptr : openScopes.back();
}

}  // namespace vexor::tracing
