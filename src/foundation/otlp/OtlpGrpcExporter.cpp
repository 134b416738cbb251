/*
 * Sends span batches to an OTLP collector over gRPC. The constructor builds a channel whose
 * credentials follow the options and keeps the channel's stub in Connection. shutdown drops the
 * stub, and exportSpans checks for it first. Each export converts the batch with makeRequest,
 * which groups spans into resource and scope entries, fills each span and its attributes, and
 * repairs every text to valid UTF-8. It then makes one blocking Export call carrying the
 * configured headers and a deadline of the options' time-out, and reports failure as an
 * ExportResult with a message.
 */
#include "foundation/otlp/OtlpGrpcExporter.h"

#include "foundation/LogRecord.h"
#include "foundation/RegularFile.h"
#include "foundation/TextUtils.h"

#include "OtlpTraceService.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>
#include <sstream>
#include <type_traits>
#include <variant>

namespace vexor::tracing {
namespace {

namespace otlp = opentelemetry::proto::collector::trace::v1;

constexpr std::uintmax_t largestCertificateBytes = 1 << 20;

// The PEM text of the file, or nothing (logged) when it cannot be read. A
// FIFO or device is refused rather than waited on, and the size is checked
// before anything is allocated.
std::string readCertificate(const std::string& path) {
  std::string text;
  if (const auto file = RegularFile::open(path)) {
    // A zero size is refused too, so an empty file gets the same warning and fallback as a missing
    // one.
    if (file->size() > 0 && file->size() <= largestCertificateBytes) {
      text.resize(static_cast<std::size_t>(file->size()));
      // A failed read clears the text, which turns it into the same fallback.
      if (!file->readExactly(0, text.data(), text.size())) text.clear();
    }
  }
  if (text.empty()) {
    logging::detail::LogRecord(logging::Severity::warning)
        << "Cannot read the TLS certificate file '" << path
        << "' for span export (missing, empty, not a regular file or above 1 MiB); using the "
           "system's certificates";
  }
  return text;
}

std::shared_ptr<grpc::Channel> makeChannel(const OtlpExporterOptions& options) {
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  if (options.useTls) {
    grpc::SslCredentialsOptions tls;
    // A file named wins over text given, even when it cannot be read.
    if (!options.certificatePath.empty()) {
      // An empty result from a failed read is passed on as it is, so gRPC uses its default roots
      // rather than falling back to certificateText.
      tls.pem_root_certs = readCertificate(options.certificatePath);
    } else {
      tls.pem_root_certs = options.certificateText;
    }
    credentials = grpc::SslCredentials(tls);
  } else {
    credentials = grpc::InsecureChannelCredentials();
  }
  return grpc::CreateChannel(options.endpoint, credentials);
}

// Protocol texts must be valid UTF-8: a collector refuses the whole request
// otherwise.
std::string utf8(std::string text) {
  replaceInvalidUtf8(text);
  return text;
}

template <std::size_t N>
std::string bigEndian(std::uint64_t value) {
  std::string bytes(N, '\0');
  // Bytes are written from the last one backwards, so the first byte is the most significant:
  // bigEndian<8>(0x0102) gives six zero bytes, then 0x01 and 0x02.
  for (std::size_t i = N; i-- > 0; value >>= 8) bytes[i] = static_cast<char>(value & 0xff);
  return bytes;
}

std::uint64_t unixNanos(std::chrono::system_clock::time_point time) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
  // Times before 1970 become 0, because the OTLP field is unsigned.
  return nanos.count() < 0 ? 0 : static_cast<std::uint64_t>(nanos.count());
}

void fill(const Attributes& attributes,
          google::protobuf::RepeatedPtrField<otlp::KeyValue>& keyValues) {
  keyValues.Reserve(static_cast<int>(attributes.size()));
  for (const auto& [key, value] : attributes) {
    otlp::KeyValue& keyValue = *keyValues.Add();
    keyValue.set_key(utf8(key));
    otlp::AnyValue& any = *keyValue.mutable_value();
    // Alternatives other than bool, int64 and double all take the else branch and are sent as
    // strings, repaired by utf8.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) {
            any.set_bool_value(v);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            any.set_int_value(v);
          } else if constexpr (std::is_same_v<T, double>) {
            any.set_double_value(v);
          } else {
            any.set_string_value(utf8(v));
          }
        },
        value);
  }
}

otlp::Status::StatusCode statusCode(SpanStatusCode code) {
  switch (code) {
    case SpanStatusCode::ok:
      return otlp::Status::STATUS_CODE_OK;
    case SpanStatusCode::error:
      return otlp::Status::STATUS_CODE_ERROR;
    case SpanStatusCode::unset:
      break;
  }
  // unset, and any value outside the named cases, ends here as UNSET.
  return otlp::Status::STATUS_CODE_UNSET;
}

void fill(const SpanData& data, otlp::Span& span) {
  // The trace id's bytes are copied as stored. The span ids instead go through bigEndian, which
  // turns each 64-bit value into 8 bytes with the most significant first.
  span.set_trace_id(data.traceId.data(), data.traceId.size());
  span.set_span_id(bigEndian<8>(data.spanId));
  // A zero parent id leaves the field empty, so the collector sees a root span.
  if (data.parentSpanId != 0) span.set_parent_span_id(bigEndian<8>(data.parentSpanId));
  span.set_name(utf8(data.name));
  // Every span is sent as internal, whatever its role.
  span.set_kind(otlp::Span::SPAN_KIND_INTERNAL);
  span.set_start_time_unix_nano(unixNanos(data.startTime));
  span.set_end_time_unix_nano(unixNanos(data.endTime));
  fill(data.attributes, *span.mutable_attributes());
  // With an unset code no status is written at all, so a description without a code is dropped.
  if (data.status.code != SpanStatusCode::unset) {
    span.mutable_status()->set_code(statusCode(data.status.code));
    span.mutable_status()->set_message(utf8(data.status.description));
  }
}

otlp::ExportTraceServiceRequest makeRequest(const std::vector<SpanData>& spans) {
  otlp::ExportTraceServiceRequest request;
  // Resources are matched by pointer, not by content: two equal attribute sets held in separate
  // objects become two entries. All spans with a null resource share one entry that has no
  // attributes.
  std::vector<const Attributes*> resources;  // of request.resource_spans, in order
  for (const SpanData& data : spans) {
    const Attributes* resource = data.resource.get();
    auto found = std::find(resources.begin(), resources.end(), resource);
    otlp::ResourceSpans* resourceSpans = nullptr;
    if (found == resources.end()) {
      resources.push_back(resource);
      resourceSpans = request.add_resource_spans();
      if (resource != nullptr) fill(*resource, *resourceSpans->mutable_resource()->mutable_attributes());
    } else {
      // The position in resources is also the index into resource_spans, because both grow
      // together and in the same order.
      resourceSpans = request.mutable_resource_spans(static_cast<int>(found - resources.begin()));
    }
    otlp::ScopeSpans* scopeSpans = nullptr;
    const std::string scopeName = utf8(data.tracerName);
    // This is a linear scan per span. The loop keeps the last match, but a name occurs only once
    // per resource because it is added only when nothing matched.
    for (auto& candidate : *resourceSpans->mutable_scope_spans()) {
      if (candidate.scope().name() == scopeName) scopeSpans = &candidate;
    }
    if (scopeSpans == nullptr) {
      scopeSpans = resourceSpans->add_scope_spans();
      scopeSpans->mutable_scope()->set_name(scopeName);
    }
    // Within each scope, spans keep the order of the input.
    fill(data, *scopeSpans->add_spans());
  }
  return request;
}

}  // namespace

struct OtlpGrpcExporter::Connection {
  std::unique_ptr<otlp::TraceService::Stub> stub;  // empty once shut down
};

OtlpGrpcExporter::OtlpGrpcExporter(OtlpExporterOptions options)
    : options_(std::move(options)), connection_(std::make_unique<Connection>()) {
  // options_ is used here because the initializer has already moved options away.
  connection_->stub = otlp::TraceService::NewStub(makeChannel(options_));
}

OtlpGrpcExporter::~OtlpGrpcExporter() = default;

ExportResult OtlpGrpcExporter::exportSpans(const std::vector<SpanData>& spans) {
  // This is tested before the empty check, so after shutdown even an empty batch reports failure.
  if (!connection_->stub) return {false, "the exporter is shut down"};
  // An empty batch succeeds without any call to the collector.
  if (spans.empty()) return {};
  const otlp::ExportTraceServiceRequest request = makeRequest(spans);
  grpc::ClientContext context;
  // The deadline is absolute, so the time-out bounds the whole call; the default is 10000 ms.
  context.set_deadline(std::chrono::system_clock::now() + options_.timeout);
  // gRPC needs metadata keys in lower case; options from fromEnvironment already hold them that
  // way.
  for (const auto& [key, value] : options_.headers) context.AddMetadata(key, value);
  otlp::ExportTraceServiceResponse response;
  // This blocks the calling thread until the collector answers or the deadline passes.
  const grpc::Status status = connection_->stub->Export(&context, request, &response);
  if (status.ok()) return {};
  std::ostringstream error;
  // The message carries the numeric code, the endpoint and gRPC's text, never a header value.
  error << "gRPC status " << static_cast<int>(status.error_code()) << " from "
        << options_.endpoint << ": " << status.error_message();
  return {false, error.str()};
}

void OtlpGrpcExporter::shutdown() {
  // Later calls to exportSpans then fail at their first check without touching gRPC. A second
  // shutdown resets an empty pointer and changes nothing.
  connection_->stub.reset();
}

}  // namespace vexor::tracing
