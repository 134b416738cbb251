/*
 * Tests LogRecord and the logger's level getters. A record opens only when logging is enabled and
 * some sink accepts its severity, and a closed record formats none of what is streamed into it.
 * LoggingOn installs a capture sink filtered at a minimum severity for one scope. CaptureBackend
 * stores each record's severity and message, and Counted counts its own formatting calls. The
 * level test assumes every level starts at status and restores that at its end.
 */
#include "foundation/LogRecord.h"
#include "foundation/Logger.h"

#include <boost/filesystem/path.hpp>
#include <boost/log/core/record_view.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_category.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace vexor::logging;
using detail::LogRecord;

namespace {

// Counts how often it is formatted, to show that a closed record formats nothing.
struct Counted {
  mutable int* formatted;
};
// Incrementing through the pointer lets a test see whether the record evaluated this operator at
// all.
std::ostream& operator<<(std::ostream& out, const Counted& value) {
  ++*value.formatted;
  return out << "counted";
}

struct Captured {
  Severity severity;
  std::string message;
};

// A sink backend that keeps the severity and message of every record.
class CaptureBackend : public boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
 public:
  void consume(const boost::log::record_view& record) {
    const auto& values = record.attribute_values();
    auto severity = values["Severity"].extract<Severity>();
    auto message = values["Message"].extract<std::string>();
    // Missing attributes fall back to trace and an empty message.
    records.push_back({severity ? *severity : Severity::trace, message ? *message : std::string()});
  }
  std::vector<Captured> records;
};

using CaptureSink = boost::log::sinks::synchronous_sink<CaptureBackend>;

// Switches logging on with a capturing sink that accepts `minimum` and above,
// and switches it off again at the end.
class LoggingOn {
 public:
  explicit LoggingOn(Severity minimum) : backend_(boost::make_shared<CaptureBackend>()) {
    sink_ = boost::make_shared<CaptureSink>(backend_);
    // The filter rejects records below minimum and any without a Severity attribute; a LogRecord
    // of such a severity then reports itself as not open.
    sink_->set_filter([minimum](const boost::log::attribute_value_set& values) {
      auto severity = values["Severity"].extract<Severity>();
      return severity && *severity >= minimum;
    });
    getLogger()->add_sink(sink_);
    getLogger()->set_logging_enabled(true);
  }
  ~LoggingOn() {
    getLogger()->set_logging_enabled(false);
    getLogger()->remove_sink(sink_);
  }
  const std::vector<Captured>& records() const { return backend_->records; }

 private:
  boost::shared_ptr<CaptureBackend> backend_;
  boost::shared_ptr<CaptureSink> sink_;
};

}  // namespace

TEST(LogRecordTest, LoggingIsOffAfterLoadAndRecordsStayEmpty) {
  EXPECT_FALSE(isEnabled());
  int formatted = 0;
  // Casts the values 0 through 6 to Severity. Logging is off, so none of these records opens and
  // Counted is never formatted.
  for (int s = 0; s <= 6; ++s) {
    LogRecord record(static_cast<Severity>(s));
    EXPECT_FALSE(record.isOpen());
    record << "text " << 42 << boost::filesystem::path("/a") << boost::system::error_code() << Counted{&formatted};
  }
  EXPECT_EQ(formatted, 0);
}

TEST(LogRecordTest, AnOpenRecordCarriesSeverityAndStreamedText) {
  LoggingOn logging(Severity::warning);
  int formatted = 0;
  {
    LogRecord record(Severity::warning);
    ASSERT_TRUE(record.isOpen());
    record << "cache " << 7 << ' ' << boost::filesystem::path("/tmp/a \"b\"") << ' '
           << boost::system::error_code(13, boost::system::system_category()) << ' ' << Counted{&formatted};
  }
  {
    LogRecord below(Severity::info);  // no sink accepts it
    EXPECT_FALSE(below.isOpen());
    below << Counted{&formatted};
  }
  // The temporary record is emitted at the end of this statement, and streaming a Severity writes
  // its name, here "fatal".
  LogRecord(Severity::error) << Severity::fatal;
  ASSERT_EQ(logging.records().size(), 2u);
  EXPECT_EQ(logging.records()[0].severity, Severity::warning);
  // The path is streamed quoted, with its inner quotes escaped by &, and the error code prints as
  // category:value.
  EXPECT_EQ(logging.records()[0].message, "cache 7 \"/tmp/a &\"b&\"\" system:13 counted");
  EXPECT_EQ(logging.records()[1].severity, Severity::error);
  EXPECT_EQ(logging.records()[1].message, "fatal");
  // Only the warning record formatted Counted; the info record stayed closed.
  EXPECT_EQ(formatted, 1);
}

TEST(LoggerTest, LevelsStartAtStatusAndChangeSeparately) {
  EXPECT_EQ(getLogLevel(), Severity::status);
  EXPECT_EQ(getLogLevelConsole(), Severity::status);
  EXPECT_EQ(getLogLevelFile(), Severity::status);

  setLogLevelConsole(Severity::error);
  EXPECT_EQ(getLogLevel(), Severity::status);
  EXPECT_EQ(getLogLevelConsole(), Severity::error);
  EXPECT_EQ(getLogLevelFile(), Severity::status);
  setLogLevelFile(Severity::fatal);
  EXPECT_EQ(getLogLevel(), Severity::status);
  EXPECT_EQ(getLogLevelFile(), Severity::fatal);

  {
    // This changes only the value getLogLevel reports, leaves the console and file levels alone,
    // and restores status when the scope ends.
    ScopedLogLevelChange change(Severity::trace);
    EXPECT_EQ(getLogLevel(), Severity::trace);
    EXPECT_EQ(getLogLevelConsole(), Severity::error);
    EXPECT_EQ(getLogLevelFile(), Severity::fatal);
  }
  EXPECT_EQ(getLogLevel(), Severity::status);

  // setLogLevel, unlike the scoped change, sets the console and file levels too.
  setLogLevel(Severity::debug);
  EXPECT_EQ(getLogLevel(), Severity::debug);
  EXPECT_EQ(getLogLevelConsole(), Severity::debug);
  EXPECT_EQ(getLogLevelFile(), Severity::debug);
  // Restores the starting level so later tests see status again.
  setLogLevel(Severity::status);
}
