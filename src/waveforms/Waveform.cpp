/*
 * Implements the waveform record: the three source types as text in both directions, equality, the
 * bytes a wave takes in wave memory, and conversion to and from JSON. typeNames is the one table
 * of names, and typesByName is built from it, so the two lookups stay inverse. The copying
 * constructor copies the whole record, so the shared File record is shared, not duplicated.
 * fromJson rebuilds the File record from fileName alone, so its csvFormat, columnPerChannel,
 * rawWords and hash come back at their defaults.
 */
#include "waveforms/Waveform.h"

#include "device/DeviceConstants.h"
#include "foundation/Exception.h"
#include "foundation/JsonFields.h"
#include "waveforms/WavetableException.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <limits>
#include <map>

namespace vexor {

namespace {

using Type = Waveform::File::Type;

// A function-local static is built on first call, so the table exists whatever order
// namespace-scope objects are initialized in.
const std::map<Type, std::string>& typeNames() {
  static const std::map<Type, std::string> names{
      {Type::CSV, "csv"}, {Type::RAW, "raw"}, {Type::GEN, "gen"}};
  return names;
}

const std::map<std::string, Type>& typesByName() {
  // Built by inverting typeNames, so a name added there is found here too; emplace keeps the first
  // type if two types ever share a name.
  static const std::map<std::string, Type> types = [] {
    std::map<std::string, Type> inverse;
    for (const auto& [type, name] : typeNames()) {
      inverse.emplace(name, type);
    }
    return inverse;
  }();
  return types;
}

// Throws before any dereference, so the delegating copy in the constructor never reads through a
// null pointer.
const Waveform& sourceRecord(const std::shared_ptr<Waveform>& source) {
  if (!source) {
    VX_THROW(WavetableException("no waveform to copy"));
  }
  return *source;
}

// Files compare by content: two nulls are equal, one null is not, and two distinct File objects
// with equal fields are equal.
bool sameFile(const std::shared_ptr<Waveform::File>& a, const std::shared_ptr<Waveform::File>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return *a == *b;
}

[[noreturn]] void throwTooLarge(const std::string& name) {
  VX_THROW(WavetableException("waveform '" + name + "' is too large for wave memory"));
}

// n rounded up to a multiple of step.
uint64_t roundUp(uint64_t n, uint64_t step) {
  // For example, roundUp(10, 4) = (10 + 3) / 4 * 4 = 12, while roundUp(12, 4) stays 12; a step of
  // 0 returns n rather than dividing by zero.
  return step == 0 ? n : (n + step - 1) / step * step;
}

}  // namespace

std::string Waveform::File::typeToStr(Type type) {
  return typeNames().at(type);
}

Waveform::File::Type Waveform::File::typeFromStr(const std::string& text) {
  return typesByName().at(text);
}

bool Waveform::File::operator==(const File& other) const {
  return fileName == other.fileName && csvFormat == other.csvFormat &&
         columnPerChannel == other.columnPerChannel && rawWords == other.rawWords &&
         hash == other.hash;
}

Waveform::Waveform(std::string name, File::Type type, std::string functionArgs,
                   std::shared_ptr<File> file, bool load, AddressImpl<uint32_t> globalAddress,
                   std::string genFunc, int32_t playConfig, int32_t waveIndex,
                   int32_t minLengthSamples, AddressImpl<uint32_t> allocationSize,
                   const DeviceConstants& deviceConstants, Signal signal)
    : name(std::move(name)),
      type(type),
      functionArgs(std::move(functionArgs)),
      file(std::move(file)),
      load(load),
      globalAddress(globalAddress),
      genFunc(std::move(genFunc)),
      playConfig(playConfig),
      waveIndex(waveIndex),
      minLengthSamples(minLengthSamples),
      allocationSize(allocationSize),
      deviceConstants(deviceConstants),
      signal(std::move(signal)) {}

Waveform::Waveform(std::string name, File::Type type, int32_t minLengthSamples,
                   const DeviceConstants& deviceConstants)
    : name(std::move(name)),
      type(type),
      globalAddress(0),
      minLengthSamples(minLengthSamples),
      allocationSize(0),
      deviceConstants(deviceConstants) {}

Waveform::Waveform(const std::shared_ptr<Waveform>& source, std::string name)
    : Waveform(sourceRecord(source)) {
  // Only the name differs from the source; every other field, the file pointer included, is the
  // copy made above.
  this->name = std::move(name);
}

bool Waveform::operator==(const Waveform& other) const {
  return name == other.name && type == other.type && functionArgs == other.functionArgs &&
         sameFile(file, other.file) && load == other.load &&
         globalAddress == other.globalAddress && genFunc == other.genFunc &&
         playConfig == other.playConfig && waveIndex == other.waveIndex &&
         minLengthSamples == other.minLengthSamples && allocationSize == other.allocationSize &&
         signal == other.signal;
}

uint32_t Waveform::getSizePerDevice() const {
  // Bounded in 64 bits: a length near or beyond 2^32 must not wrap to a small
  // size that would let waves overlap in wave memory.
  constexpr uint64_t limit = std::numeric_limits<uint32_t>::max();
  uint64_t n = signal.length;
  uint64_t aligned = 0;
  if (n > limit) {
    throwTooLarge(name);
  }
  if (n != 0) {
    // With playGranularity 16 and minPlayLength 32, a length of 100 becomes 112 and a length of 5
    // becomes 16, then 32; a length of 0 skips this and stays 0.
    aligned = std::max<uint64_t>(roundUp(n, deviceConstants.playGranularity),
                                 deviceConstants.minPlayLength);
  }
  // For 2 channels of 112 samples at 16 bits: 3584 bits, so 448 bytes; the + 7 below rounds a
  // partial byte up.
  uint64_t bits = signal.channels * aligned * deviceConstants.bitsPerSample;
  uint64_t bytes = (bits + 7) / 8;
  if (bytes > limit) {
    throwTooLarge(name);
  }
  return static_cast<uint32_t>(bytes);
}

// deviceConstants is not written; fromJson takes it as an argument instead.
boost::json::value Waveform::toJson() const {
  return boost::json::object{
      {"name", name},
      {"type", File::typeToStr(type)},
      {"functionArgs", functionArgs},
      {"fileName", file ? file->fileName : std::string()},
      {"load", load},
      {"globalAddress", static_cast<uint64_t>(globalAddress.value())},
      {"genFunc", genFunc},
      {"waveIndex", static_cast<int64_t>(waveIndex)},
      {"minLengthSamples", static_cast<int64_t>(minLengthSamples)},
      {"allocationSize", static_cast<uint64_t>(allocationSize.value())},
      {"signal", signal.toJson()},
      {"playConfig", static_cast<int64_t>(playConfig)},
  };
}

Waveform Waveform::fromJson(const boost::json::value& json, const DeviceConstants& deviceConstants) {
  using namespace detail;
  const auto& object = jsonObject(json);
  auto name = jsonString(jsonMember(object, "name"));
  auto type = File::typeFromStr(jsonString(jsonMember(object, "type")));
  auto functionArgs = jsonString(jsonMember(object, "functionArgs"));
  auto fileName = jsonString(jsonMember(object, "fileName"));
  // An empty file name means no file, so a File record whose name is empty does not survive the
  // round trip.
  auto file = fileName.empty() ? nullptr : std::make_shared<File>(fileName);
  bool load = jsonBool(jsonMember(object, "load"));
  auto globalAddress = static_cast<uint32_t>(jsonUnsigned(jsonMember(object, "globalAddress")));
  auto genFunc = jsonString(jsonMember(object, "genFunc"));
  auto playConfig = static_cast<int32_t>(jsonSigned(jsonMember(object, "playConfig")));
  auto waveIndex = static_cast<int32_t>(jsonSigned(jsonMember(object, "waveIndex")));
  auto minLength = static_cast<int32_t>(jsonSigned(jsonMember(object, "minLengthSamples")));
  auto allocationSize = static_cast<uint32_t>(jsonUnsigned(jsonMember(object, "allocationSize")));
  auto signal = Signal::fromJson(jsonMember(object, "signal"));
  return Waveform(std::move(name), type, std::move(functionArgs), std::move(file), load,
                  globalAddress, std::move(genFunc), playConfig, waveIndex, minLength,
                  allocationSize, deviceConstants, std::move(signal));
}

}  // namespace vexor
