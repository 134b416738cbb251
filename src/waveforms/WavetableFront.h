#pragma once
// The table of every waveform one compilation knows while its program is
// evaluated: waves from wave files, generated waves (reused when the same
// function is called with equal arguments), copies and empty waves. It makes
// unique names, loads csv samples on first use, tracks explicit wave
// indices and sums the memory of DIO tables.

#include "foundation/AddressImpl.h"
#include "foundation/HostCallbacks.h"
#include "frontend/Value.h"
#include "waveforms/CsvParser.h"
#include "waveforms/ReuseKey.h"
#include "waveforms/WaveIndexTracker.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableManager.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

struct DeviceConstants;
class Signal;

class WavetableFront {
 public:
  using WavePtr = std::shared_ptr<WaveformFront>;
  using Manager = detail::WavetableManager<WaveformFront>;
  using WarningFunction = std::function<void(const std::string& text, int line)>;
  using ProbeKeys = std::optional<ReuseKey::Probes>;

  // A cache size of 0 leaves the wave-file cache off.
  WavetableFront(const DeviceConstants& deviceConstants, AddressImpl<unsigned> startAddress,
                 std::size_t cacheSize, boost::filesystem::path cacheFolder);

  // Registration: each appends the new wave and returns it. Generated and
  // empty waves get unique names "__<name>_<line>_<counter>".
  WavePtr newEmptyWaveform(const std::string& name);
  // The signal and arguments are taken by value, so a caller done with
  // them can move them in.
  WavePtr newWaveform(Signal signal, const std::string& functionName, std::vector<Value> args);
  // The same with the call's probe keys (ReuseKey::probes) of the search
  // that found no earlier wave: the wave is stored under the first.
  WavePtr newWaveform(Signal signal, const std::string& functionName, std::vector<Value> args,
                      ProbeKeys&& keys);
  WavePtr newWaveform(const std::string& name, Signal signal,
                      const std::string& functionName, std::vector<Value> args);
  // A second wave of a name already indexed marks both as duplicates; the
  // name keeps resolving to the first.
  WavePtr newWaveformFromFile(const std::string& name, const boost::filesystem::path& path,
                              Waveform::File::Type type);
  WavePtr newWaveformFromFile(const std::string& name, const Signal& signal,
                              const boost::filesystem::path& path, Waveform::File::Type type);
  WavePtr copyWaveform(const WavePtr& wave);

  bool waveformExists(const std::string& name) const;
  // A name held as text is looked up as it is, not copied into an optional
  // first; a literal takes the text form.
  WavePtr getWaveformByName(const std::optional<std::string>& name) const;
  WavePtr getWaveformByName(const std::string& name) const { return manager.getWaveformByName(name); }
  WavePtr getWaveformByName(const char* name) const { return getWaveformByName(std::string(name)); }
  // The earliest generated, unmodified wave of the same call, or null.
  WavePtr getWaveformByFunDescr(const std::string& functionName,
                                const std::vector<Value>& args) const;
  // The same with the call's probe keys given, built once by the caller for
  // the search and a new wave's registration alike.
  WavePtr getWaveformByFunDescr(const std::string& functionName, const std::vector<Value>& args,
                                const ProbeKeys& keys) const;
  // Message 232 for an unknown name, 233 for a wave with neither file nor
  // generating function.
  void checkWaveformInitialized(const std::string& name) const;
  uint32_t getWaveformSampleLength(const std::string& name) const;
  auto begin() const { return manager.waveforms.begin(); }
  auto end() const { return manager.waveforms.end(); }
  // Device bytes of all waves marked for load.
  std::size_t getMemorySize() const;
  std::string toString() const;

  // Reads the samples of a csv wave that has none yet.
  void loadWaveform(const WavePtr& wave);
  // Message 249 when the wave has another index, 250/251 from the tracker.
  void assignWaveIndex(const WavePtr& wave, int index);
  // Renames a registered wave; message 253 when another wave holds newName,
  // 232 when the wave is not in the table. The former name keeps naming the
  // wave unless another wave holds it.
  void updateWave(const WavePtr& wave, const std::string& newName);
  // Whether the DIO tables now take less than the wave memory.
  bool updateDioTableUsage(std::size_t entry, std::size_t bytes);

  void setLineNr(int line) { manager.lineNr = line; }
  void setWarningCallback(WarningFunction callback) { warningCallback = std::move(callback); }
  void setCancelCallback(std::weak_ptr<CancelCallback> callback) {
    cancelCallback = std::move(callback);
  }
  // Logs "Warning not tracked: <text>" at warning severity.
  static void dummyWarning(const std::string& text, int line);

  const DeviceConstants& getDeviceConstants() const { return deviceConstants; }
  AddressImpl<uint32_t> getNextSegmentAddress() const { return nextSegmentAddress; }
  AddressImpl<uint32_t> getFirstWaveformOffset() const { return firstWaveformOffset; }
  const Manager& getManager() const { return manager; }
  const WaveIndexTracker& getWaveIndexTracker() const { return waveIndexTracker; }
  CsvParser& getCsvParser() { return csvParser; }

 private:
  std::string uniqueName(const std::string& name);
  // The name is taken by value: a unique name made for the wave moves in.
  WavePtr makeWave(std::string name, Waveform::File::Type type);
  // A generated wave, not yet registered.
  WavePtr makeGenerated(std::string name, Signal signal, const std::string& functionName,
                        std::vector<Value> args);
  WavePtr registerFileWave(WavePtr wave);

  const DeviceConstants& deviceConstants;
  AddressImpl<uint32_t> nextSegmentAddress;
  AddressImpl<uint32_t> firstWaveformOffset;
  CsvParser csvParser;
  std::map<std::size_t, std::size_t> dioTableUsage;
  WarningFunction warningCallback;
  std::weak_ptr<CancelCallback> cancelCallback;
  Manager manager;
  WaveIndexTracker waveIndexTracker;
};

}  // namespace vexor
