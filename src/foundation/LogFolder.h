#pragma once
// The folder that log files go to, the bound on the number of log files an
// application keeps there, and the application's recent log history as one
// text.

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexor::logging {

// The remembered log folder: the first choice of the last folder look-up, or
// the text setLogPathApplication stored; empty before either.
std::string getLogPathApplication();

// The recent log of the application that last started file logging: a header
// naming the folder, then up to five of its newest log files, oldest first,
// with CR LF line ends. A text longer than `maximum` (or than the header) is
// cut from the front and then to the next line start. Empty when no log
// folder is usable.
std::string getLogHistory(uint64_t maximum);

namespace detail {

// The most log files an application keeps in its folder.
constexpr size_t maxNumLogFiles = 512;

void rememberLogPathApplication(const std::string& text);

// The folder to log into: the given log path, or /tmp/<app>Log_<USER>
// (/tmp/<app>Log without a usable USER) when it is empty, created if
// missing; the remembered log folder becomes that first choice. A default
// folder is created private to the user and an existing one is used only
// when it is a real directory of the user that nobody else may write; when
// the first choice cannot be used, <app>Log in `fallbackBase` (the process's
// initial working directory) is tried under the same rule. Warnings go to
// standard error; the result is empty when no usable folder remains.
boost::filesystem::path identifyLogDirectory(const std::string& appName, const std::string& logPath);
boost::filesystem::path identifyLogDirectory(const std::string& appName, const std::string& logPath,
                                             const boost::filesystem::path& fallbackBase);

// Whether a file name is one the rotating file sink gives the application's
// logs: <app>_YYYYMMDD_NNNNN.log (the counter may have more digits).
bool isRotatedLogFileName(const std::string& fileName, const std::string& appName);

// Deletes all but the newest maxNumLogFiles of the application's rotated log
// files in the folder; links and other files are neither counted nor
// deleted. File-system errors are thrown.
void enforceMaxLogFilesLimit(const std::string& appName, const boost::filesystem::path& dir);

}  // namespace detail
}  // namespace vexor::logging
