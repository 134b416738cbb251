/*
 * Tests the log statistics and the JSON debug-log entry points. The statistics are seven
 * per-severity counters that getLogStatisticsJson reports as JSON, and they exist only between
 * initLogs and closeLogs. writeDebugLogJson turns a JSON text holding a severity and a message
 * into a log record, or throws. tryWriteDebugLogJson logs such a failure as a warning instead of
 * throwing. The helpers read the counters back in their listed order and turn a failure into its
 * description, so rows of bad input compare as plain strings.
 */
#include "foundation/LogStatistics.h"

#include "foundation/LogCapture.h"
#include "foundation/LogRecord.h"
#include "foundation/LogSetup.h"
#include "foundation/StatisticsLoggerBackend.h"
#include "foundation/StreamCapture.h"

#include <boost/json.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <iostream>

using namespace vexor::logging;
using detail::LogRecord;
using vexor::test::StreamCapture;
namespace json = boost::json;

namespace {

// The counters of a statistics text, in their order.
std::vector<std::pair<std::string, uint64_t>> countersOf(const std::string& text) {
  // Iterates the parsed object's members in stored order, so comparing with counters() also checks
  // that the severities are listed from trace to fatal; to_number throws if a counter does not
  // convert exactly to uint64_t.
  std::vector<std::pair<std::string, uint64_t>> counters;
  const json::value statistics = json::parse(text);
  for (const auto& member : statistics.at("counters").as_object()) {
    counters.emplace_back(std::string(member.key()), member.value().to_number<uint64_t>());
  }
  return counters;
}

// The expected counter list: every severity at zero except warning, in the order the statistics
// JSON lists them.
std::vector<std::pair<std::string, uint64_t>> counters(uint64_t warnings) {
  return {{"trace", 0}, {"debug", 0}, {"info", 0}, {"status", 0}, {"warning", warnings}, {"error", 0}, {"fatal", 0}};
}

// The description writeDebugLogJson fails with, or "" when it does not.
std::string debugLogError(const std::string& text) {
  // Boost.JSON parse and conversion failures arrive as system_error, whose code message is the
  // text the rows compare against. That handler must come before the std::exception one, since
  // system_error derives from it.
  try {
    writeDebugLogJson(text);
  } catch (const boost::system::system_error& e) {
    return e.code().message();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class LogStatisticsTest : public ::testing::Test {
 protected:
  // Closing after every test means the next test starts with no set-up open, which
  // CountsWhatPassesTheCore checks first.
  void TearDown() override { closeLogs(); }
  StreamCapture console_{std::clog};
};

}  // namespace

TEST_F(LogStatisticsTest, CountsWhatPassesTheCore) {
  EXPECT_EQ(getLogStatisticsJson(), "");  // no set-up open

  ASSERT_TRUE(initLogs("StatsApp", "", false, false));
  const std::string fresh = getLogStatisticsJson();
  // A fresh set-up gives a timestamp and seven zero counters; the regex pins the exact JSON shape,
  // with no spaces and the keys from trace to fatal.
  EXPECT_TRUE(boost::regex_match(fresh, boost::regex(R"(\{"timestamp":"\d{4}-\d{2}-\d{2} \d{2}:\d{2}\.\d{2}\.\d{6}",)"
                                                    R"("counters":\{"trace":0,"debug":0,"info":0,"status":0,)"
                                                    R"("warning":0,"error":0,"fatal":0\}\})")))
      << fresh;

  LogRecord(Severity::warning) << "counted";
  // A core filter that rejects everything drops the error before any sink sees it, so the
  // statistics count only what passes the core.
  getLogger()->set_filter([](const boost::log::attribute_value_set&) { return false; });
  LogRecord(Severity::error) << "dropped by the core";
  // Restores the core so later records pass again.
  getLogger()->reset_filter();
  writeDebugLogJson(R"({"severity": 9, "message": "beyond fatal"})");
  // counters(1): the single warning counts, the filtered error does not, and severity 9 from the
  // JSON text lies beyond fatal and lands in no counter.
  EXPECT_EQ(countersOf(getLogStatisticsJson()), counters(1));

  closeLogs();
  // After closeLogs the statistics are gone, not merely zeroed.
  EXPECT_EQ(getLogStatisticsJson(), "");
}

// Only a "Severity" of the Severity type from trace to fatal counts.
TEST(StatisticsLoggerBackendTest, CountsOnlyKnownSeverities) {
  // The sink is attached straight to the core and logging is enabled by hand, with no initLogs
  // set-up.
  auto sink = detail::makeStatisticsSink();
  getLogger()->add_sink(sink);
  getLogger()->set_logging_enabled(true);
  LogRecord(Severity::error) << "one";
  LogRecord(Severity::error) << "two";
  // Severity 9 is a Severity value but beyond fatal; the two plain loggers give an int attribute
  // and no attribute at all, and none of these may count.
  LogRecord(static_cast<Severity>(9)) << "beyond fatal";
  boost::log::sources::logger plainInt;
  plainInt.add_attribute("Severity", boost::log::attributes::make_constant(5));
  BOOST_LOG(plainInt) << "an int, not a Severity";
  boost::log::sources::logger none;
  BOOST_LOG(none) << "no severity";
  getLogger()->set_logging_enabled(false);
  getLogger()->remove_sink(sink);

  // The backend is read after the sink is removed, so no further record can change the counters.
  const auto backend = sink->locked_backend();
  uint64_t total = 0;
  // Sums the counters of the values 0 to 6, trace to fatal; a total of 2 shows that only the two
  // errors counted.
  for (int s = 0; s <= 6; ++s) total += backend->counter(static_cast<Severity>(s));
  EXPECT_EQ(backend->counter(Severity::error), 2u);
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(backend->counter(static_cast<Severity>(9)), 0u);
  // Asking for a value outside the scale returns 0 rather than failing.
  EXPECT_EQ(backend->counter(static_cast<Severity>(-1)), 0u);
}

TEST(DebugLogJsonTest, LogsTheDescribedRecord) {
  vexor::test::LogCapture log;
  // 4.0 is accepted as an exact whole number and maps to warning, and the unknown member "other"
  // is ignored.
  writeDebugLogJson(R"({"severity": 4.0, "message": "say \"hi\"", "other": [1]})");
  // Member order does not matter; severity 2 maps to info.
  writeDebugLogJson(R"({"message": "tab\t", "severity": 2})");
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[0].severity, Severity::warning);
  // The message is logged in its JSON form, quotes and escapes included.
  EXPECT_EQ(log.records()[0].message, R"("say \"hi\"")");
  EXPECT_EQ(log.records()[1].severity, Severity::info);
  EXPECT_EQ(log.records()[1].message, R"("tab\t")");
}

TEST(DebugLogJsonTest, RefusesTextsThatDescribeNoRecord) {
  // A missing member fails as "out of range". 2147483648 is one past the largest 32-bit int, so
  // the severity must fit an int.
  const std::pair<const char*, const char*> rows[] = {
      {"{", "incomplete JSON"},
      {"{]", "syntax error"},
      {"[1]", "value is not an object"},
      {R"({"message": "m"})", "out of range"},
      {R"({"severity": 4})", "out of range"},
      {R"({"severity": 4.5, "message": "m"})", "not exact"},
      {R"({"severity": 2147483648, "message": "m"})", "not exact"},
      {R"({"severity": "4", "message": "m"})", "not a number"},
      {R"({"severity": 4, "message": 4})", "value is not a string"},
  };
  vexor::test::LogCapture log;
  for (const auto& [text, error] : rows) EXPECT_EQ(debugLogError(text), error) << text;
  // No refused text produced a record.
  EXPECT_TRUE(log.records().empty());
  // The smallest 32-bit int fits, so it is accepted even though no severity has that value.
  EXPECT_EQ(debugLogError(R"({"severity": -2147483648, "message": "m"})"), "");
}

TEST(DebugLogJsonTest, TheTolerantFormLogsTheFailure) {
  vexor::test::LogCapture log;
  // The failure becomes a warning that quotes the description, instead of an exception.
  tryWriteDebugLogJson("[1]");
  tryWriteDebugLogJson(R"({"severity": 5, "message": "fine"})");
  ASSERT_EQ(log.records().size(), 2u);
  EXPECT_EQ(log.records()[0].severity, Severity::warning);
  EXPECT_EQ(log.records()[0].message, "Failed to write debug log from JSON (value is not an object).");
  EXPECT_EQ(log.records()[1].message, "\"fine\"");
}

TEST(DebugLogJsonTest, ErrorMessagesReachStandardErrorAlways) {
  {
    StreamCapture errors(std::cerr);
    // With no log set-up open, the message still reaches std::cerr with a newline.
    tryToLogErrorMessage("while off");
    EXPECT_EQ(errors.text(), "while off\n");
  }
  vexor::test::LogCapture log;
  StreamCapture errors(std::cerr);
  // With logging captured, the same call writes to std::cerr and also logs one error record.
  tryToLogErrorMessage("while on");
  EXPECT_EQ(errors.text(), "while on\n");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].severity, Severity::error);
  EXPECT_EQ(log.records()[0].message, "while on");
}
