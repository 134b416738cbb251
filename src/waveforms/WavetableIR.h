#pragma once
// The table of waveforms after evaluation. The planner tells it which waves
// the compiled core plays; it then gives them implicit wave indices (filling
// holes with placeholder waves), pads them to the device's length rules,
// sizes them and places them in wave memory: one behind the other, or with
// the first-fit allocator of FIFO play mode. The image writer reads the
// placed waves and the wave index.

#include "device/SampleFormat.h"
#include "foundation/AddressImpl.h"
#include "foundation/HostCallbacks.h"
#include "waveforms/CsvParser.h"
#include "waveforms/WaveIndexTracker.h"
#include "waveforms/WaveformIR.h"
#include "waveforms/WavetableManager.h"

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boost::json {
class value;
}

namespace vexor {

struct DeviceConstants;
class WavetableFront;

// The order in which forEachUsedWaveform visits the used waves; both sorts
// are stable. Any other value visits in table order.
enum class WaveOrder : int { Table = 0, Index = 1, Address = 2 };

class WavetableIR {
 public:
  using WavePtr = std::shared_ptr<WaveformIR>;
  using Manager = detail::WavetableManager<WaveformIR>;

  // Every front wave converted, in the front's order; the tracker holds the
  // explicit wave indices; no wave is used yet. A cache size of 0 leaves
  // the wave-file cache off.
  WavetableIR(const WavetableFront& front, const DeviceConstants& deviceConstants,
              AddressImpl<unsigned> startAddress, std::size_t cacheSize,
              boost::filesystem::path cacheFolder, std::weak_ptr<CancelCallback> cancelCallback);
  // Over `manager`, whose waves are shared, not copied.
  WavetableIR(Manager manager, const DeviceConstants& deviceConstants,
              AddressImpl<unsigned> startAddress, std::size_t cacheSize,
              boost::filesystem::path cacheFolder, std::weak_ptr<CancelCallback> cancelCallback);

  // The waves the compiled core plays, in the planner's order.
  void setUsedWaveforms(const std::vector<WavePtr>& waves);
  void forEachUsedWaveform(const std::function<void(const WavePtr&)>& visit,
                           WaveOrder order) const;

  // Used waves without an index get the next free ones in table order; the
  // holes below the largest index in use are then filled with placeholder
  // waves ("__filler_<line>_<n>"), which are used and marked for load.
  // Messages 250/251 when an index collides or reaches the maximum.
  void assignWaveIndexImplicit();
  // Pads every non-empty used wave to the play granularity, and at least
  // to its minimum length.
  void alignWaveformSizes();
  // FIFO play mode: each used wave's allocation size, its device bytes
  // rounded up to 64. Message 247 for a wave not marked for load.
  void assignWaveformAllocationSizes();
  // allocateWaveformsForFifo() when `fifo` is set, else
  // allocateWaveforms(mapped).
  void updateWaveforms(bool fifo, bool mapped);
  // Plain placement: the used waves one behind the other, each starting on
  // a new line unless a small wave fits into the line after a small one;
  // behind a wave-table header unless `mapped` (then in table order, else
  // in wave-index order). Marks the waves whose first lines are free as
  // cached. Message 247 for a wave not marked for load; "Waveform
  // allocation error: Out of memory" when the waves would pass the top of
  // the address space.
  void allocateWaveforms(bool mapped);
  // FIFO placement: waves that must stay resident first, then the others,
  // with the first-fit allocator. Waves of allocation size 0 stay unplaced.
  void allocateWaveformsForFifo();

  // Reads a csv wave's samples on first use.
  void loadWaveform(const WavePtr& wave);

  WavePtr getWaveformByName(const std::optional<std::string>& name) const;
  auto begin() const { return manager.waveforms.begin(); }
  auto end() const { return manager.waveforms.end(); }
  std::size_t size() const { return manager.waveforms.size(); }
  AddressImpl<uint32_t> getNextSegmentAddress() const { return nextSegmentAddress; }
  AddressImpl<uint32_t> getFirstWaveformOffset() const { return firstWaveformOffset; }
  const DeviceConstants& getDeviceConstants() const { return deviceConstants; }
  const Manager& getManager() const { return manager; }

  // Addresses, waves in order, counters and name index; the used list and
  // the tracker are not compared.
  bool operator==(const WavetableIR& other) const;

  // The image's wave index: the used waves marked for load with samples, in
  // wave-index order, as compact JSON followed by one line break. The
  // sample format does not change the text.
  std::string getJsonIndex(SampleFormat format) const;
  // {"wavetableManager": the manager's JSON form}.
  boost::json::value toJson() const;
  // A table read from toJson's form: no wave used, nothing allocated.
  // Throws boost::system::system_error for a malformed value.
  static std::shared_ptr<WavetableIR> fromJson(const boost::json::value& json,
                                               const DeviceConstants& deviceConstants,
                                               AddressImpl<unsigned> startAddress,
                                               std::size_t cacheSize,
                                               boost::filesystem::path cacheFolder,
                                               std::weak_ptr<CancelCallback> cancelCallback);

 private:
  std::vector<std::size_t> usedOrder(WaveOrder order) const;
  uint32_t allocationBytes(const WaveformIR& wave) const;
  WaveformIR& checkedForLoad(const WavePtr& wave);
  void addFiller(int index);
  std::pair<uint64_t, uint64_t> layOutUsedWaves(bool mapped);

  const DeviceConstants& deviceConstants;
  AddressImpl<uint32_t> nextSegmentAddress;
  AddressImpl<uint32_t> firstWaveformOffset;
  CsvParser csvParser;
  Manager manager;
  WaveIndexTracker waveIndexTracker;
  std::vector<WavePtr> usedWaveforms;
  std::weak_ptr<CancelCallback> cancelCallback;
};

}  // namespace vexor
