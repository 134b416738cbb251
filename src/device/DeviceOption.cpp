#include "device/DeviceOption.h"

#include "foundation/Exception.h"

#include <array>
#include <locale>
#include <string_view>
#include <unordered_map>

namespace vexor {

namespace {

constexpr uint32_t optionCount = 30;

constexpr std::array<std::string_view, optionCount> printedNames = {
    "RENA", "MD",  "FF",   "PLL",  "PID", "MOD", "RT",  "UHS",   "AWG",   "DIG",
    "10G",  "QE",  "F5M",  "RUB",  "BOX", "IA",  "WEB", "CNT",   "NOUI",  "ME",
    "PC",   "QA",  "SKW",  "16W",  "QC2CH", "QC4CH", "QC6CH", "RTR", "PLUS", "LRT",
};

const std::unordered_map<std::string, DeviceOption>& parseTable() {
  static const auto table = [] {
    std::unordered_map<std::string, DeviceOption> t;
    for (uint32_t o = 0; o < optionCount; ++o) {
      t.emplace(std::string(printedNames[o]), static_cast<DeviceOption>(o));
    }
    t.emplace("RENAK", DeviceOption::RENA);
    t.emplace("RTK", DeviceOption::RT);
    return t;
  }();
  return table;
}

// The piece [begin, end) of the text; a carriage return ending it belongs to
// a Windows line break, not to the option name.
std::string withoutCarriageReturn(const std::string& text, size_t begin, size_t end) {
  if (end > begin && text[end - 1] == '\r') {
    --end;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string toString(DeviceOption option, DeviceFamily family) {
  if (family == DeviceFamily::TOVA) {
    if (option == DeviceOption::RENA) {
      return "RENAK";
    }
    if (option == DeviceOption::RT) {
      return "RTK";
    }
  }
  const auto index = static_cast<uint32_t>(option);
  return index < optionCount ? std::string(printedNames[index]) : std::string();
}

std::optional<DeviceOption> findDeviceOption(const std::string& name) {
  const auto& table = parseTable();
  const auto it = table.find(name);
  if (it == table.end()) {
    return std::nullopt;
  }
  return it->second;
}

DeviceOption toDeviceOption(const std::string& name) {
  if (name.empty()) {
    VX_THROW(Exception("Empty device option string."));
  }
  const auto option = findDeviceOption(name);
  if (!option) {
    VX_THROW(Exception("Unknown device option '" + name + "'."));
  }
  return *option;
}

std::vector<std::string> splitDeviceOptions(const std::string& text) {
  const std::locale locale;
  const auto isSpace = [&locale](char c) { return std::isspace(c, locale); };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && isSpace(text[end - 1])) {
    --end;
  }
  std::vector<std::string> names;
  if (begin == end) {
    return names;
  }
  for (size_t pos = begin;;) {
    const size_t lineFeed = text.find('\n', pos);
    if (lineFeed == std::string::npos || lineFeed >= end) {
      names.emplace_back(text, pos, end - pos);
      return names;
    }
    names.push_back(withoutCarriageReturn(text, pos, lineFeed));
    pos = lineFeed + 1;
  }
}

}  // namespace vexor
