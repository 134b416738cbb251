/*
 * Holds every waveform the program creates while it is evaluated, in manager, and hands out shared
 * pointers to them. Generated and copied waves get a unique name from manager.newUniqueName; file
 * waves keep the given name and, on a clash, both waves are marked as duplicates. A rename keeps
 * the former name as a second key in manager.waveformIndex. Wave indices go through
 * waveIndexTracker, and dioTableUsage records bytes per entry against the wave memory size.
 * Warnings go to dummyWarning unless warningCallback is replaced.
 */
#include "waveforms/WavetableFront.h"

#include "device/DeviceConstants.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/LogRecord.h"
#include "waveforms/Signal.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vexor {

namespace {

// Clamps the device's wave count to the int range, so a count above INT_MAX becomes INT_MAX rather
// than wrapping in the conversion.
int maxIndexOf(const DeviceConstants& constants) {
  return static_cast<int>(
      std::min<uint64_t>(constants.maxWaveforms, std::numeric_limits<int>::max()));
}

}  // namespace

WavetableFront::WavetableFront(const DeviceConstants& deviceConstants,
                               AddressImpl<unsigned> startAddress, std::size_t cacheSize,
                               boost::filesystem::path cacheFolder)
    : deviceConstants(deviceConstants),
      nextSegmentAddress(startAddress),
      firstWaveformOffset(startAddress),
      csvParser(cacheSize, std::move(cacheFolder)),
      warningCallback(&WavetableFront::dummyWarning),
      waveIndexTracker(maxIndexOf(deviceConstants)) {}

std::string WavetableFront::uniqueName(const std::string& name) {
  return manager.newUniqueName(name);
}

// Creates the record only; each caller decides the name and inserts it into manager itself.
WavetableFront::WavePtr WavetableFront::makeWave(std::string name, Waveform::File::Type type) {
  return std::make_shared<WaveformFront>(std::move(name), type, deviceConstants);
}

WavetableFront::WavePtr WavetableFront::newEmptyWaveform(const std::string& name) {
  auto wave = makeWave(uniqueName(name), Waveform::File::Type::GEN);
  manager.insertWaveform(wave);
  return wave;
}

WavetableFront::WavePtr WavetableFront::newWaveform(Signal signal,
                                                    const std::string& functionName,
                                                    std::vector<Value> args) {
  // The function name serves both as the base of the unique name and as the wave's genFunc.
  return newWaveform(uniqueName(functionName), std::move(signal), functionName, std::move(args));
}

WavetableFront::WavePtr WavetableFront::newWaveform(Signal signal,
                                                    const std::string& functionName,
                                                    std::vector<Value> args, ProbeKeys&& keys) {
  auto wave = makeGenerated(uniqueName(functionName), std::move(signal), functionName, std::move(args));
  // With keys, the first key is handed to manager along with the wave; without them the wave is
  // inserted plainly.
  if (keys) {
    manager.insertWaveform(wave, std::string_view(keys->front()));
  } else {
    manager.insertWaveform(wave);
  }
  return wave;
}

WavetableFront::WavePtr WavetableFront::newWaveform(const std::string& name, Signal signal,
                                                    const std::string& functionName,
                                                    std::vector<Value> args) {
  // The given name is used as it stands, not made unique.
  auto wave = makeGenerated(name, std::move(signal), functionName, std::move(args));
  manager.insertWaveform(wave);
  return wave;
}

WavetableFront::WavePtr WavetableFront::makeGenerated(std::string name, Signal signal,
                                                      const std::string& functionName,
                                                      std::vector<Value> args) {
  auto wave = makeWave(std::move(name), Waveform::File::Type::GEN);
  wave->signal = std::move(signal);
  wave->genFunc = functionName;
  wave->arguments = std::move(args);
  return wave;
}

// A file wave of an indexed name marks both waves; the new one is appended
// all the same, and the name keeps resolving to the earlier wave.
WavetableFront::WavePtr WavetableFront::registerFileWave(WavePtr wave) {
  // The lookup runs before insertion, so the new wave never finds itself.
  if (auto earlier = manager.getWaveformByName(wave->name)) {
    earlier->duplicateName = true;
    wave->duplicateName = true;
  }
  manager.insertWaveform(wave);
  return wave;
}

WavetableFront::WavePtr WavetableFront::newWaveformFromFile(const std::string& name,
                                                            const boost::filesystem::path& path,
                                                            Waveform::File::Type type) {
  auto wave = makeWave(name, type);
  wave->file = std::make_shared<Waveform::File>(path.string());
  return registerFileWave(std::move(wave));
}

WavetableFront::WavePtr WavetableFront::newWaveformFromFile(const std::string& name,
                                                            const Signal& signal,
                                                            const boost::filesystem::path& path,
                                                            Waveform::File::Type type) {
  auto wave = makeWave(name, type);
  wave->file = std::make_shared<Waveform::File>(path.string());
  wave->signal = signal;
  // Only this form places the wave at nextSegmentAddress; the form above leaves the address at 0.
  wave->globalAddress = nextSegmentAddress;
  return registerFileWave(std::move(wave));
}

WavetableFront::WavePtr WavetableFront::copyWaveform(const WavePtr& wave) {
  if (!wave) {
    VX_THROW(WavetableException(ErrorMessages::format(ErrorMessageT::noWaveformNamed, "")));
  }
  // The copy's name is made unique from the source's name, and the copy shares the source's File
  // record.
  auto copy = std::make_shared<WaveformFront>(wave, uniqueName(wave->name));
  manager.insertWaveform(copy);
  return copy;
}

bool WavetableFront::waveformExists(const std::string& name) const {
  return manager.waveformIndex.contains(name);
}

WavetableFront::WavePtr WavetableFront::getWaveformByName(
    const std::optional<std::string>& name) const {
  return name ? manager.getWaveformByName(*name) : nullptr;
}

WavetableFront::WavePtr WavetableFront::getWaveformByFunDescr(
    const std::string& functionName, const std::vector<Value>& args) const {
  return manager.getWaveformForFront(functionName, args);
}

WavetableFront::WavePtr WavetableFront::getWaveformByFunDescr(const std::string& functionName,
                                                              const std::vector<Value>& args,
                                                              const ProbeKeys& keys) const {
  return manager.getWaveformForFront(functionName, args, keys);
}

void WavetableFront::checkWaveformInitialized(const std::string& name) const {
  // Its only effect is the exceptions of getWaveformSampleLength; the length is discarded.
  getWaveformSampleLength(name);
}

uint32_t WavetableFront::getWaveformSampleLength(const std::string& name) const {
  auto wave = manager.getWaveformByName(name);
  if (!wave) {
    VX_THROW(WavetableException(ErrorMessages::format(ErrorMessageT::noWaveformNamed, name)));
  }
  // A wave from newEmptyWaveform has neither, so it counts as uninitialized until a file or
  // function is given.
  if (!wave->file && wave->genFunc.empty()) {
    VX_THROW(WavetableException(errMsg[ErrorMessageT::uninitializedWaveform]));
  }
  return static_cast<uint32_t>(wave->signal.length);
}

std::size_t WavetableFront::getMemorySize() const {
  std::size_t total = 0;
  for (const auto& wave : manager.waveforms) {
    // Only loaded waves count, and any single wave too large for 32 bits makes getSizePerDevice
    // throw.
    if (wave->load) total += wave->getSizePerDevice();
  }
  return total;
}

std::string WavetableFront::toString() const {
  std::string text;
  for (const auto& wave : manager.waveforms) {
    text += wave->toString();
  }
  return text;
}

void WavetableFront::loadWaveform(const WavePtr& wave) {
  csvParser.loadWaveform(wave, deviceConstants.awgDeviceType);
}

void WavetableFront::assignWaveIndex(const WavePtr& wave, int index) {
  if (!wave) {
    VX_THROW(WavetableException(ErrorMessages::format(ErrorMessageT::noWaveformNamed, "")));
  }
  // Assigning the index a wave already has is a no-op and does not reach the tracker; a different
  // index on an indexed wave throws.
  if (wave->waveIndex == index) {
    return;
  }
  if (wave->waveIndex != -1) {
    VX_THROW(WavetableException(
        ErrorMessages::format(ErrorMessageT::waveIndexAlreadyAssigned, wave->name)));
  }
  waveIndexTracker.assign(index);
  wave->waveIndex = index;
}

// The program's variables still hold the wave's former name: it goes on
// naming the wave (unless another wave holds it), so that a later play or
// lock through such a variable reaches the renamed wave.
void WavetableFront::updateWave(const WavePtr& wave, const std::string& newName) {
  // Captured before the rename, since both error texts are built up front and the former name
  // becomes an alias below.
  const std::string formerName = wave ? wave->name : std::string();
  manager.updateWave(wave, newName,
                     ErrorMessages::format(ErrorMessageT::waveformNameInUse, newName),
                     ErrorMessages::format(ErrorMessageT::noWaveformNamed, formerName));
  // newName now leads to the wave, also when it was one of its former names.
  wave->name = newName;
  // emplace leaves an existing entry for formerName in place, so a name another wave already holds
  // keeps its wave.
  manager.waveformIndex.emplace(formerName, manager.waveformIndex.find(newName));
}

bool WavetableFront::updateDioTableUsage(std::size_t entry, std::size_t bytes) {
  // The entry's size is replaced, not added to. With entries of 3 and 5 bytes and a wave memory of
  // 8, the sum is 8 and the result false: the total must stay strictly below the memory size.
  dioTableUsage[entry] = bytes;
  uint64_t sum = 0;
  for (const auto& [key, size] : dioTableUsage) {
    sum += std::min<uint64_t>(size, UINT64_MAX - sum);  // saturates rather than wraps
  }
  return sum < deviceConstants.waveMemorySize;
}

// The default warning callback: logs the text and ignores the line number.
void WavetableFront::dummyWarning(const std::string& text, int /*line*/) {
  logging::detail::LogRecord(logging::Severity::warning) << "Warning not tracked: " << text;
}

}  // namespace vexor
