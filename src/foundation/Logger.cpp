#include "foundation/Logger.h"

#include <boost/log/attributes/attribute_set.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <iostream>
#include <mutex>

namespace vexor::logging {
namespace {

Severity level = Severity::status;
Severity levelConsole = level;
Severity levelFile = level;

boost::shared_mutex& levelMutex() {
  static boost::shared_mutex mutex;
  return mutex;
}

Severity readLevel(const Severity& which) {
  boost::shared_lock<boost::shared_mutex> lock(levelMutex());
  return which;
}

void writeLevel(Severity& which, Severity severity) {
  boost::unique_lock<boost::shared_mutex> lock(levelMutex());
  which = severity;
}

// A core that has no global attributes was never set up: switch it off.
void switchOffUnconfiguredCore() {
  try {
    auto core = boost::log::core::get();
    if (core->get_global_attributes().empty()) core->set_logging_enabled(false);
  } catch (...) {
    std::cerr << "Error: Caught exception during logging initialization." << std::endl;
  }
}

// Written by a file-logging start, read by the log history. Set-up and the
// history never run at the same time, so no lock guards them.
std::string& lastAppNameValue() {
  static std::string value;
  return value;
}
std::string& lastLogPathValue() {
  static std::string value;
  return value;
}

const bool initialisedAtLoad = (detail::initialiseLogging(), true);

}  // namespace

namespace detail {

std::string lastAppName() { return lastAppNameValue(); }
std::string lastLogPath() { return lastLogPathValue(); }

void rememberFileLoggingStart(const std::string& appName, const std::string& logPath) {
  lastAppNameValue() = appName;
  lastLogPathValue() = logPath;
}

void initialiseLogging() noexcept {
  static std::once_flag once;
  try {
    std::call_once(once, switchOffUnconfiguredCore);
  } catch (...) {
    // call_once reports a failure to start; the core then stays as it is.
  }
}
}  // namespace detail

boost::log::core_ptr getLogger() { return boost::log::core::get(); }

bool isEnabled() { return boost::log::core::get()->get_logging_enabled(); }

void setLogLevel(Severity severity) {
  boost::unique_lock<boost::shared_mutex> lock(levelMutex());
  level = severity;
  levelConsole = severity;
  levelFile = severity;
}

void setLogLevelConsole(Severity severity) { writeLevel(levelConsole, severity); }
void setLogLevelFile(Severity severity) { writeLevel(levelFile, severity); }
Severity getLogLevel() { return readLevel(level); }
Severity getLogLevelConsole() { return readLevel(levelConsole); }
Severity getLogLevelFile() { return readLevel(levelFile); }

ScopedLogLevelChange::ScopedLogLevelChange(Severity severity) {
  auto& mutex = levelMutex();
  mutex.lock_upgrade();
  previous_ = level;
  mutex.unlock_upgrade_and_lock();
  level = severity;
  mutex.unlock_and_lock_upgrade();
}

ScopedLogLevelChange::~ScopedLogLevelChange() {
  auto& mutex = levelMutex();
  mutex.unlock_upgrade_and_lock();
  level = previous_;
  mutex.unlock();
}

}  // namespace vexor::logging
