#pragma once
// Sends batches of finished spans out of the process. A batch span processor
// calls it from its one worker thread, so an implementation needs no lock of
// its own; it must not block without a time limit.

#include "foundation/SpanData.h"

#include <string>
#include <vector>

namespace vexor::tracing {

struct ExportResult {
  bool success = true;
  // What went wrong, for the log: never credentials or header values.
  std::string error;
};

class SpanExporter {
 public:
  virtual ~SpanExporter() = default;
  virtual ExportResult exportSpans(const std::vector<SpanData>& spans) = 0;
  // Releases the connection; a later export fails without sending anything.
  virtual void shutdown() = 0;
};

}  // namespace vexor::tracing
