#pragma once
// Log statistics as JSON, log records described by JSON, and error reports
// that reach both the log and standard error.

#include <string>

namespace vexor::logging {

// {"timestamp":"2024-04-12 15:30.12.123456","counters":{"trace":0,...,"fatal":0}}:
// the records of each severity that passed the logging core since the last
// log set-up; the empty string before any set-up.
std::string getLogStatisticsJson();

// Logs {"severity": <int32>, "message": <string>} at that severity, the
// message in its JSON form (quoted and escaped). Throws the JSON library's
// error when the text describes no such record; nothing is logged then.
void writeDebugLogJson(const std::string& json);

// writeDebugLogJson, with a failure logged as a warning instead of thrown.
void tryWriteDebugLogJson(const std::string& json);

// Logs the message as an error and writes it to standard error; never throws.
void tryToLogErrorMessage(const std::string& message);

}  // namespace vexor::logging
