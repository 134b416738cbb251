#pragma once
// Installable instrument options, named by short upper-case codes.

#include "device/DeviceFamily.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// Enumerators are named after the printed option code; the two codes that
// begin with a digit are spelled out.
enum class DeviceOption : uint32_t {
  RENA = 0,  // printed "RENAK" in the TOVA family
  MD = 1,
  FF = 2,
  PLL = 3,
  PID = 4,
  MOD = 5,
  RT = 6,  // printed "RTK" in the TOVA family
  UHS = 7,
  AWG = 8,
  DIG = 9,
  TenG = 10,  // "10G"
  QE = 11,
  F5M = 12,
  RUB = 13,
  BOX = 14,
  IA = 15,
  WEB = 16,
  CNT = 17,
  NOUI = 18,
  ME = 19,
  PC = 20,
  QA = 21,
  SKW = 22,
  SixteenW = 23,  // "16W"
  QC2CH = 24,
  QC4CH = 25,
  QC6CH = 26,
  RTR = 27,
  PLUS = 28,
  LRT = 29,
};

// The option's printed name in the given family; the empty text for a value
// outside the enumeration.
std::string toString(DeviceOption option, DeviceFamily family);

// Exact lookup of an option code without throwing: empty for the empty text
// and for an unknown code.
std::optional<DeviceOption> findDeviceOption(const std::string& name);

// Exact lookup of an option code; both names of RENA and RT are accepted in
// any family. Throws Exception for the empty text and for an unknown code.
DeviceOption toDeviceOption(const std::string& name);

// Splits an options text into option names: white space around the whole
// text is removed, the rest is split at every line feed. Empty pieces are kept
// and pieces are not trimmed, except that a carriage return before a line
// feed is dropped with it (Windows line breaks).
std::vector<std::string> splitDeviceOptions(const std::string& text);

// The lines of an options text, split as splitDeviceOptions splits them,
// that name an option (findDeviceOption), each once, in the order first
// given: the device made of them has the same options as one made of every
// line, and a program that asks for an option finds it as often. A text of
// millions of lines gives a few names.
std::vector<std::string> installedDeviceOptions(const std::string& text);

}  // namespace vexor
