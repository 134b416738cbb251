/*
 * Gives the console and file sinks their line format and severity filter. LineFormatter writes
 * time, thread id and padded name, line id, severity and message. A field whose attribute is
 * missing or of another type stays empty rather than failing the record. ColouredLineFormatter
 * wraps that line in a colour code and the reset code. configureSink installs one of the two and a
 * filter that asks the level getter on each record, so later level changes affect sinks that
 * already exist.
 */
#include "foundation/LogSinks.h"

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/record_view.hpp>
#include <boost/log/utility/formatting_ostream.hpp>
#include <boost/make_shared.hpp>

#include <iostream>
#include <locale>
#include <optional>
#include <sstream>

namespace vexor::logging::detail {
namespace {

namespace logs = boost::log;
namespace pt = boost::posix_time;

constexpr size_t threadNameWidth = 15;

// The thread's name left-aligned in 15 columns; "unnamed_thread" for a
// thread that never named itself.
std::string formatThreadName(const logs::value_ref<std::string>& name) {
  // A name longer than 15 bytes stays whole here; padding only widens shorter ones.
  std::string text = name ? name.get() : std::string("unnamed_thread");
  // For example, "main" becomes "main" followed by 11 spaces.
  if (text.size() < threadNameWidth) text.resize(threadNameWidth, ' ');
  return text;
}

struct SeverityColour {
  Severity severity;
  const char* code;
};

// Severities not listed get no colour code.
const SeverityColour severityColours[] = {
    {Severity::warning, "\x1b[33m"},  // yellow
    {Severity::error, "\x1b[31m"},    // red
    {Severity::fatal, "\x1b[31m"},
};

const char* const resetColour = "\x1b[0m";

const char* colourOf(const logs::value_ref<Severity>& severity) {
  // A record without a Severity gets no colour but still ends with the reset code.
  if (!severity) return "";
  for (const auto& row : severityColours) {
    if (row.severity == severity.get()) return row.code;
  }
  return "";
}

// The default line. The time facet is built once per formatter, not per
// record.
class LineFormatter {
 public:
  // The locale takes ownership of the facet; it starts from std::cout's locale as it is when the
  // formatter is built.
  explicit LineFormatter(const std::string& timeFormat)
      : timeLocale_(std::cout.getloc(), new pt::time_facet(timeFormat.c_str())) {}

  void operator()(const logs::record_view& record, logs::formatting_ostream& out) const {
    const auto& values = record.attribute_values();
    // extract yields an empty reference when the attribute is absent or has another type, which
    // leaves the field blank.
    if (const auto time = values["TimeStamp"].extract<pt::ptime>()) out << formatTime(time.get());
    out << " [";
    if (const auto thread = values["ThreadID"].extract<logs::attributes::current_thread_id::value_type>()) {
      out << thread.get();
    }
    out << '/' << formatThreadName(values["ThreadName"].extract<std::string>()) << "] [";
    if (const auto line = values["LineID"].extract<unsigned int>()) out << line.get();
    out << "] [";
    if (const auto severity = values["Severity"].extract<Severity>()) out << severity.get();
    out << "] ";
    if (const auto message = values["Message"].extract<std::string>()) out << message.get();
  }

 private:
  std::string formatTime(const pt::ptime& time) const {
    std::ostringstream text;
    // A fresh stream for each record; imbuing copies only the shared locale, not the facet.
    text.imbue(timeLocale_);
    text << time;
    return text.str();
  }

  std::locale timeLocale_;
};

// The default line between a colour chosen by severity and the reset code.
class ColouredLineFormatter {
 public:
  explicit ColouredLineFormatter(const std::string& timeFormat) : line_(timeFormat) {}

  void operator()(const logs::record_view& record, logs::formatting_ostream& out) const {
    out << colourOf(record.attribute_values()["Severity"].extract<Severity>());
    line_(record, out);
    out << resetColour;
  }

 private:
  LineFormatter line_;
};

}  // namespace

boost::shared_ptr<OstreamSink> makeOstreamSink(std::ostream& stream) {
  auto backend = boost::make_shared<logs::sinks::text_ostream_backend>();
  // The null deleter means the sink never deletes the stream it writes to.
  backend->add_stream(boost::shared_ptr<std::ostream>(&stream, boost::null_deleter()));
  return boost::make_shared<OstreamSink>(backend);
}

void configureSink(logs::sinks::basic_formatting_sink_frontend<char>& sink, std::function<Severity()> level,
                   const std::string& timeFormat, bool colour) {
  if (colour) {
    sink.set_formatter(ColouredLineFormatter(timeFormat));
  } else {
    sink.set_formatter(LineFormatter(timeFormat));
  }
  // The getter is moved into the filter and called for every record, so a changed console or file
  // level applies without configuring the sink again.
  sink.set_filter([level = std::move(level)](const logs::attribute_value_set& values) {
    const Severity threshold = level();
    const auto severity = values["Severity"].extract<Severity>();
    // Compares the underlying integers; a record without a Severity attribute is always dropped.
    return severity && static_cast<int32_t>(severity.get()) >= static_cast<int32_t>(threshold);
  });
}

}  // namespace vexor::logging::detail
