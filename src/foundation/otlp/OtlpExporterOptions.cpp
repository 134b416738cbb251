/*
 * Turns the OTLP exporter environment variables into OtlpExporterOptions, starting from the
 * struct's defaults and changing only what reads cleanly. Each setting goes through read, which
 * tries the traces-specific name, then the general one, and treats an empty value as unset. Only
 * the headers read both names and merge them. A parser that rejects a value calls warnUnreadable
 * with the variable's name and leaves the default in place, so fromEnvironment never fails. The
 * endpoint is read after INSECURE because the endpoint's scheme can override what INSECURE chose.
 */
#include "foundation/otlp/OtlpExporterOptions.h"

#include "foundation/EnvironmentVariables.h"
#include "foundation/LogRecord.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace vexor::tracing {
namespace {

constexpr std::string_view tracesPrefix = "OTEL_EXPORTER_OTLP_TRACES_";
constexpr std::string_view generalPrefix = "OTEL_EXPORTER_OTLP_";
constexpr std::int64_t longestTimeoutMs = 86'400'000;  // a day

// A variable and its value, empty when neither form of the variable is set.
struct Setting {
  std::string name;
  std::string value;
};

Setting read(const OtlpExporterOptions::Lookup& lookup, std::string_view prefix,
             std::string_view suffix) {
  std::string name(prefix);
  name += suffix;
  auto value = lookup(name);
  // Here both fields are returned empty, so callers test value.empty() and an empty variable
  // behaves exactly like a missing one.
  if (!value || value->empty()) return {};
  return {std::move(name), std::move(*value)};
}

// The traces-specific variable wins over the general one.
Setting read(const OtlpExporterOptions::Lookup& lookup, std::string_view suffix) {
  Setting setting = read(lookup, tracesPrefix, suffix);
  // A traces variable that is set but empty also falls through to the general one, because read
  // gave nothing for it.
  return setting.value.empty() ? read(lookup, generalPrefix, suffix) : setting;
}

void warnUnreadable(const std::string& name, std::string_view what) {
  logging::detail::LogRecord(logging::Severity::warning)
      << "Ignoring the environment variable " << name << ": " << what;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    // Lowers ASCII only and ignores the locale: bytes outside A to Z, UTF-8 bytes included, pass
    // through unchanged.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lowerCase(text.substr(0, prefix.size())) == prefix;
}

std::optional<bool> readBool(std::string_view text) {
  // Any letter case is accepted, so "TRUE" reads as true, but "1" or "yes" gives nullopt.
  const std::string lower = lowerCase(EnvironmentVariables::trimmed(text));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

// gRPC accepts keys of lower-case letters, digits, "-", "_" and "."; the
// value of a key ending in "-bin" is binary, any other value printable ASCII.
bool isSendable(const std::string& key, const std::string& value) {
  // Keys arrive here already lowered by addHeaders. An empty key, or any other character such as a
  // space, rejects the pair.
  if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
      })) {
    return false;
  }
  // The size test keeps a key that is just "-bin" from counting as binary. Binary values skip the
  // printable check below.
  if (key.size() > 4 && key.ends_with("-bin")) return true;
  // A tab or any non-ASCII byte in the value rejects the pair.
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Adds the pairs of one headers variable, replacing a key already present.
void addHeaders(const Setting& setting,
                std::vector<std::pair<std::string, std::string>>& headers) {
  // This flag is also passed to keyValuePairs, so the one warning after the loop covers both
  // entries that keyValuePairs reports and pairs that are dropped here.
  bool malformed = false;
  for (auto& [name, value] : EnvironmentVariables::keyValuePairs(setting.value, malformed)) {
    std::string key = lowerCase(name);
    if (!isSendable(key, value)) {
      malformed = true;
      continue;
    }
    EnvironmentVariables::put(headers, std::move(key), std::move(value));
  }
  if (malformed) {
    warnUnreadable(setting.name, "entries that are not key=value pairs gRPC can send are left out");
  }
}

}  // namespace

OtlpExporterOptions OtlpExporterOptions::fromEnvironment(const Lookup& lookup) {
  OtlpExporterOptions options;

  const Setting insecure = read(lookup, "INSECURE");
  std::optional<bool> plainText;
  if (!insecure.value.empty()) {
    plainText = readBool(insecure.value);
    // plainText stays empty in that case, so an unreadable INSECURE acts as false and a
    // scheme-less endpoint keeps TLS.
    if (!plainText) warnUnreadable(insecure.name, "not true or false");
  }

  const Setting endpoint = read(lookup, "ENDPOINT");
  std::string_view target = EnvironmentVariables::trimmed(endpoint.value);
  // This is the choice for an endpoint without a scheme: TLS unless INSECURE read as true.
  bool useTls = !plainText.value_or(false);
  if (startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://")) {
    useTls = startsWithNoCase(target, "https://");
    target.remove_prefix(target.find("//") + 2);
    target = target.substr(0, target.find('/'));  // gRPC has no path
  }
  if (!target.empty()) {
    options.endpoint = std::string(target);
    options.useTls = useTls;
  } else if (!endpoint.value.empty()) {
    warnUnreadable(endpoint.name, "no host in it");
  }  // else the default endpoint, which is plain http

  // These are left empty when unset. Both may be filled; the exporter decides which of the two it
  // uses.
  options.certificatePath = read(lookup, "CERTIFICATE").value;
  options.certificateText = read(lookup, "CERTIFICATE_STRING").value;

  // The general variable is read first and the traces one second, because put replaces an existing
  // key and a key named in both must end with the traces value.
  for (const std::string_view prefix : {generalPrefix, tracesPrefix}) {
    const Setting headers = read(lookup, prefix, "HEADERS");
    if (!headers.value.empty()) addHeaders(headers, options.headers);
  }

  const Setting timeout = read(lookup, "TIMEOUT");
  if (!timeout.value.empty()) {
    const std::string_view digits = EnvironmentVariables::trimmed(timeout.value);
    std::int64_t ms = 0;
    // from_chars takes a leading "-" but not "+" or spaces. "-5" and "0" fail the range test,
    // "5000ms" stops short of the end, and an overflowing number sets error; all of these keep the
    // 10000 ms default.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (error != std::errc() || end != digits.data() + digits.size() || ms < 1 ||
        ms > longestTimeoutMs) {
      warnUnreadable(timeout.name, "not a number of milliseconds from 1 to 86400000");
    } else {
      options.timeout = std::chrono::milliseconds(ms);
    }
  }
  return options;
}

}  // namespace vexor::tracing
