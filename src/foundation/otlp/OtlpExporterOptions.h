#pragma once
// Where and how the OTLP span exporter sends spans: the collector's address,
// transport security, extra request headers and the time-out of one export,
// read from the standard OpenTelemetry exporter environment variables.

#include "foundation/EnvironmentVariables.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexor::tracing {

struct OtlpExporterOptions {
  // The gRPC target, host and port without a scheme.
  std::string endpoint = "localhost:4317";
  // TLS with the certificates (PEM) of the file certificatePath, or else of
  // certificateText, or else the system's trusted ones; otherwise plain text.
  bool useTls = false;
  std::string certificatePath;
  std::string certificateText;
  // Sent with every export; keys in lower case. Never logged.
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{10000};

  using Lookup = EnvironmentVariables::Lookup;

  // The options from the variables OTEL_EXPORTER_OTLP_TRACES_<X>, or else
  // OTEL_EXPORTER_OTLP_<X>, for X in ENDPOINT, INSECURE, CERTIFICATE,
  // CERTIFICATE_STRING, HEADERS and TIMEOUT; an empty variable counts as
  // unset.
  // - ENDPOINT: "http://" selects plain text and "https://" TLS (any path
  //   after host and port is ignored); without a scheme, INSECURE decides.
  //   Unset: localhost:4317 in plain text.
  // - INSECURE: "true" or "false" in any letter case (default false).
  // - CERTIFICATE: the path of a PEM file; CERTIFICATE_STRING: PEM text.
  // - HEADERS: "key=value" pairs joined by ",", values percent-encoded; the
  //   traces variable wins for a key both name.
  // - TIMEOUT: milliseconds, 1 to 86400000 (default 10000).
  // A value that cannot be read is ignored with a warning that names the
  // variable but never shows its value.
  static OtlpExporterOptions fromEnvironment(const Lookup& lookup = EnvironmentVariables::processEnvironment);
};

}  // namespace vexor::tracing
