/*
 * Sets up and tears down logging on the process-wide logging core. initLogs first starts console
 * logging: the shared attributes on the first set-up, a statistics sink, and a std::clog sink
 * filtered by the console level. It then switches the core on. On request it next builds a
 * rotating file sink in the folder identifyLogDirectory picks, trims old files, and registers
 * closeLogs to run at exit once. closeLogs drops every sink and switches the core off, so
 * setLogPathApplication restarts by calling closeLogs and then initLogs for the last application
 * that logged to file.
 */
#include "foundation/LogSetup.h"

#include "foundation/LogFolder.h"
#include "foundation/LogSinks.h"
#include "foundation/Logger.h"
#include "foundation/StatisticsLoggerBackend.h"
#include "foundation/TextUtils.h"

#include <boost/filesystem/path.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/make_shared.hpp>

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace vexor::logging {
namespace {

namespace fs = boost::filesystem;
namespace logs = boost::log;
namespace keywords = boost::log::keywords;

using FileSink = logs::sinks::synchronous_sink<logs::sinks::text_file_backend>;

const std::string defaultAppName = "vxServer";
constexpr size_t threadNameLength = 15;
constexpr uintmax_t rotationSizeBytes = 1048576;
constexpr uintmax_t maxTotalStoredFileSizeBytes = 16777216;
constexpr uintmax_t minFreeSpaceBytes = 104857600;

// Reported by closeLogsExitRegistrations; the once flag keeps it at 0 or 1.
size_t exitRegistrations = 0;

// noexcept because an exception leaving an atexit handler would end the process through
// std::terminate.
void closeLogsAtExit() noexcept {
  try {
    closeLogs();
  } catch (...) {
    // Nothing can be reported while the process ends.
  }
}

// Repeated set-ups in a long-running process would otherwise pile up exit
// handlers.
void registerCloseLogsAtExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // std::atexit returns 0 on success; a failed registration is not tried again, because the
    // lambda returned normally and so used up the once flag.
    if (std::atexit(closeLogsAtExit) == 0) ++exitRegistrations;
  });
}

void startConsoleLogging(bool colour) {
  auto core = getLogger();
  // closeLogs leaves the global attributes in place, so they are empty only before the first
  // set-up; later set-ups neither add TimeStamp, LineID and ThreadID again nor rename the calling
  // thread "main".
  if (core->get_global_attributes().empty()) {
    detail::addLoggerAttributes();
    detail::addThreadLoggerAttributes("main");
  }
  core->add_sink(detail::makeStatisticsSink());
  auto console = detail::makeOstreamSink(std::clog);
  detail::configureSink(*console, getLogLevelConsole, detail::logTimeFormat, colour);
  core->add_sink(console);
  // Switched on only after every sink is in place, so a throw above leaves the core off and
  // initLogs returns false.
  core->set_logging_enabled(true);
}

boost::shared_ptr<FileSink> makeFileSink(const std::string& appName, const fs::path& dir) {
  // %Y%m%d is the date and %5N a zero-padded counter, giving names such as
  // vxServer_YYYYMMDD_00003.log; open_mode out truncates a reused name, and auto_flush writes each
  // record out at once.
  auto backend = boost::make_shared<logs::sinks::text_file_backend>(
      keywords::file_name = (dir / (appName + "_%Y%m%d_%5N.log")).string(),
      keywords::rotation_size = rotationSizeBytes, keywords::open_mode = std::ios_base::out,
      keywords::auto_flush = true);
  // Rotated files are collected into the same folder, and the oldest are deleted once they total
  // more than 16 MiB, once free space falls below 100 MiB, or once there are more than
  // maxNumLogFiles.
  backend->set_file_collector(logs::sinks::file::make_collector(
      keywords::target = dir.string(), keywords::max_size = maxTotalStoredFileSizeBytes,
      keywords::min_free_space = minFreeSpaceBytes, keywords::max_files = detail::maxNumLogFiles));
  detail::enforceMaxLogFilesLimit(appName, dir);
  // Trimming comes first, so the scan registers only the kept files; the scan makes earlier runs'
  // files count toward the collector's limits and moves the file counter past existing names.
  backend->scan_for_files();
  return boost::make_shared<FileSink>(backend);
}

void startFileLogging(const std::string& appName, const std::string& logPath) {
  try {
    const fs::path dir = detail::identifyLogDirectory(appName, logPath);
    // Console logging stays on without a file sink.
    if (dir.empty()) return;  // the reason is on standard error already
    auto sink = makeFileSink(appName, dir);
    detail::configureSink(*sink, getLogLevelFile, detail::logTimeFormat, false);
    sink->locked_backend()->flush();
    getLogger()->add_sink(sink);
    std::cout << "Will log to directory '" << dir.string() << "'" << std::endl;
    // Recorded only after the sink was added, so the log history and setLogPathApplication see the
    // last start that succeeded.
    detail::rememberFileLoggingStart(appName, logPath);
  } catch (const std::exception& e) {
    std::cerr << "Warning: Caught exception '" << e.what() << "' during file logging start. Will not log to file."
              << std::endl;
  }
}

}  // namespace

bool initLogs(const std::string& appName, const std::string& logPath, bool fileLogging, bool colour) {
  try {
    startConsoleLogging(colour);
  } catch (const std::exception& e) {
    std::cerr << "Error: Caught exception '" << e.what() << "' during console logging start." << std::endl;
    return false;
  }
  if (!fileLogging) return true;
  startFileLogging(appName, logPath);
  // Registered whenever file logging was requested, even if its start failed.
  registerCloseLogsAtExit();
  return true;
}

bool initLogs(const std::string& appName) { return initLogs(appName, getLogPathApplication(), true, false); }

bool initLogs() { return initLogs(defaultAppName); }

void closeLogs() {
  auto core = getLogger();
  core->flush();
  core->remove_all_sinks();
  core->set_logging_enabled(false);
}

void setThreadName(const std::string& name) { detail::addThreadLoggerAttributes(name); }

void setLogPathApplication(const std::string& text) {
  detail::rememberLogPathApplication(text);
  // While logging is off, the folder is only remembered; a later initLogs(appName) picks it up.
  if (!isEnabled()) return;
  closeLogs();
  initLogs(detail::lastAppName());
}

namespace detail {

void addLoggerAttributes() {
  auto core = getLogger();
  core->add_global_attribute("TimeStamp", logs::attributes::local_clock());
  core->add_global_attribute("LineID", logs::attributes::counter<unsigned int>(0, 1));
  core->add_global_attribute("ThreadID", logs::attributes::current_thread_id());
}

void addThreadLoggerAttributes(const std::string& name) {
  std::string shortName = name;
  // A name is cut to 15 bytes here, and formatThreadName pads it to that width.
  truncateUtf8Safe(shortName, threadNameLength);  // never half a character
  getLogger()->add_thread_attribute("ThreadName", logs::attributes::constant<std::string>(shortName));
}

size_t closeLogsExitRegistrations() { return exitRegistrations; }

}  // namespace detail
}  // namespace vexor::logging
