#include "device/DeviceOption.h"

#include "foundation/Exception.h"

#include <algorithm>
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

// The longest name findDeviceOption knows: a longer line names no option.
constexpr size_t longestName = 5;
static_assert(std::ranges::all_of(printedNames, [](std::string_view name) { return name.size() <= longestName; }));

// Calls `visit` with each line of the options text as a view: white space
// around the whole text is removed, the rest is split at every line feed,
// and a carriage return before a line feed belongs to a Windows line break,
// not to the option name. An empty or blank text has no lines.
template <typename Visit>
void forEachLine(const std::string& text, Visit&& visit) {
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
  if (begin == end) {
    return;
  }
  const std::string_view whole(text);
  for (size_t pos = begin;;) {
    const size_t lineFeed = text.find('\n', pos);
    if (lineFeed == std::string::npos || lineFeed >= end) {
      visit(whole.substr(pos, end - pos));
      return;
    }
    size_t lineEnd = lineFeed;
    if (lineEnd > pos && text[lineEnd - 1] == '\r') {
      --lineEnd;
    }
    visit(whole.substr(pos, lineEnd - pos));
    pos = lineFeed + 1;
  }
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
  std::vector<std::string> names;
  forEachLine(text, [&names](std::string_view line) { names.emplace_back(line); });
  return names;
}

std::vector<std::string> installedDeviceOptions(const std::string& text) {
  std::vector<std::string> names;
  forEachLine(text, [&names](std::string_view line) {
    if (line.size() > longestName) {
      return;
    }
    std::string name(line);
    if (findDeviceOption(name) && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  });
  return names;
}

}  // namespace vexor
