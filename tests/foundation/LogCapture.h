/*
 * The constructor adds a synchronous sink to the global logger and enables logging. The destructor
 * disables logging and removes the same sink, so logging is off afterwards even if it was on
 * before. Backend::consume pulls the Severity and Message attributes out of each record and
 * appends them to the vector that records() exposes.
 */
#pragma once
// Test helper: switches logging on with a sink that keeps the severity and
// text of every record, and switches it off again at the end of the scope.

#include "foundation/Logger.h"
#include "foundation/Severity.h"

#include <boost/log/core/record_view.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace vexor::test {

struct CapturedRecord {
  logging::Severity severity;
  std::string message;
};

class LogCapture {
 public:
  // backend_ is declared before sink_, so it already exists when the sink is built around it, and
  // both share one record vector.
  LogCapture() : backend_(boost::make_shared<Backend>()), sink_(boost::make_shared<Sink>(backend_)) {
    logging::getLogger()->add_sink(sink_);
    logging::getLogger()->set_logging_enabled(true);
  }
  ~LogCapture() {
    logging::getLogger()->set_logging_enabled(false);
    logging::getLogger()->remove_sink(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<CapturedRecord>& records() const { return backend_->records; }

 private:
  class Backend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
   public:
    void consume(const boost::log::record_view& record) {
      const auto& values = record.attribute_values();
      auto severity = values["Severity"].extract<logging::Severity>();
      auto message = values["Message"].extract<std::string>();
      // A record lacking a Severity or Message attribute is kept, with trace and empty text,
      // rather than skipped.
      records.push_back({severity ? *severity : logging::Severity::trace, message ? *message : std::string()});
    }
    std::vector<CapturedRecord> records;
  };
  using Sink = boost::log::sinks::synchronous_sink<Backend>;

  boost::shared_ptr<Backend> backend_;
  boost::shared_ptr<Sink> sink_;
};

}  // namespace vexor::test
