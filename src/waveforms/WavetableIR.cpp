#include "waveforms/WavetableIR.h"

#include "device/DeviceConstants.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/JsonFields.h"
#include "waveforms/CacheLineMap.h"
#include "waveforms/MemoryAllocator.h"
#include "waveforms/Signal.h"
#include "waveforms/WavetableException.h"
#include "waveforms/WavetableFront.h"

#include <boost/json/value.hpp>

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <string_view>

namespace vexor {

namespace {

// Waves are placed in the 32-bit address space; every sum that leads to an
// address is made in 64 bits and refused when it passes the top.
constexpr uint64_t addressLimit = std::numeric_limits<uint32_t>::max();
// Allocation sizes are whole multiples of this many bytes.
constexpr uint64_t allocationGranule = 64;
// The plain wave-table header: a fixed part and one entry per wave.
constexpr uint64_t headerBytes = 84;
constexpr uint64_t headerBytesPerWave = 32;

uint64_t roundUp(uint64_t n, uint64_t step) {
  return step == 0 ? n : (n + step - 1) / step * step;
}

[[noreturn]] void throwOutOfMemory() {
  VX_THROW(WavetableException("Waveform allocation error: Out of memory"));
}

int maxIndexOf(const DeviceConstants& constants) {
  return static_cast<int>(
      std::min<uint64_t>(constants.maxWaveforms, std::numeric_limits<int>::max()));
}

WavetableIR::Manager convertFront(const WavetableFront& front) {
  const auto& source = front.getManager();
  WavetableIR::Manager manager;
  manager.lineNr = source.lineNr;
  manager.waveIndex = source.waveIndex;
  manager.waveforms.reserve(source.waveforms.size());
  manager.waveformIndex.reserve(source.waveforms.size());
  for (const auto& wave : source.waveforms) {
    manager.insertWaveform(std::make_shared<WaveformIR>(wave));
  }
  return manager;
}

// The lines whose beginning a resident wave holds: at most linesPerWave of
// them, each starting below the block end.
void addLinesOf(const MemoryBlock& block, const MemoryAllocator& allocator,
                uint32_t linesPerWave, std::set<std::size_t>& lines) {
  const CacheLineMap& map = allocator.getLineMap();
  uint64_t address = block.start;
  for (uint32_t k = 0; k < linesPerWave && address < block.end; ++k) {
    lines.insert(map.lineOf(address));
    address += map.getLineSize();
  }
}

}  // namespace

WavetableIR::WavetableIR(const WavetableFront& front, const DeviceConstants& deviceConstants,
                         AddressImpl<unsigned> startAddress, std::size_t cacheSize,
                         boost::filesystem::path cacheFolder,
                         std::weak_ptr<CancelCallback> cancelCallback)
    : WavetableIR(convertFront(front), deviceConstants, startAddress, cacheSize,
                  std::move(cacheFolder), std::move(cancelCallback)) {}

WavetableIR::WavetableIR(Manager manager, const DeviceConstants& deviceConstants,
                         AddressImpl<unsigned> startAddress, std::size_t cacheSize,
                         boost::filesystem::path cacheFolder,
                         std::weak_ptr<CancelCallback> cancelCallback)
    : deviceConstants(deviceConstants),
      nextSegmentAddress(startAddress),
      firstWaveformOffset(startAddress),
      csvParser(cacheSize, std::move(cacheFolder)),
      manager(std::move(manager)),
      waveIndexTracker(maxIndexOf(deviceConstants), this->manager),
      cancelCallback(std::move(cancelCallback)) {}

void WavetableIR::setUsedWaveforms(const std::vector<WavePtr>& waves) {
  usedWaveforms = waves;
}

// Positions into the used waves in the order asked for. Waves are mostly
// used in the order of their indices and addresses already, so a sorted
// list is not sorted again.
std::vector<std::size_t> WavetableIR::usedOrder(WaveOrder order) const {
  std::vector<std::size_t> positions(usedWaveforms.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  auto sortBy = [&](auto key) {
    auto before = [&](std::size_t a, std::size_t b) {
      return key(*usedWaveforms[a]) < key(*usedWaveforms[b]);
    };
    if (!std::is_sorted(positions.begin(), positions.end(), before)) {
      std::stable_sort(positions.begin(), positions.end(), before);
    }
  };
  if (order == WaveOrder::Index) {
    sortBy([](const WaveformIR& wave) { return wave.waveIndex; });
  } else if (order == WaveOrder::Address) {
    sortBy([](const WaveformIR& wave) { return wave.globalAddress.value(); });
  }
  return positions;
}

void WavetableIR::forEachUsedWaveform(const std::function<void(const WavePtr&)>& visit,
                                      WaveOrder order) const {
  for (std::size_t position : usedOrder(order)) {
    visit(usedWaveforms[position]);
  }
}

void WavetableIR::assignWaveIndexImplicit() {
  for (const auto& wave : usedWaveforms) {
    if (wave->waveIndex == -1) {
      wave->waveIndex = waveIndexTracker.assignAuto(waveIndexTracker.getNextAutoIndex());
    }
  }
  const auto& used = waveIndexTracker.usedWaveIndices();
  while (!used.empty()) {
    int next = waveIndexTracker.getNextAutoIndex();
    if (next >= *used.rbegin()) break;
    addFiller(next);
  }
}

// A placeholder that holds a hole of the wave indices: one channel of the
// minimum length, no data, named by the table's own counter.
void WavetableIR::addFiller(int index) {
  Signal signal(Signal::ReserveOnly{}, deviceConstants.minPlayLength, MarkerBitsPerChannel(1, 0));
  auto wave =
      manager.newWaveform(manager.newUniqueName("filler"), signal, "filler", deviceConstants);
  usedWaveforms.push_back(wave);
  wave->load = true;
  wave->waveIndex = waveIndexTracker.assignAuto(index);
}

void WavetableIR::alignWaveformSizes() {
  for (const auto& wave : usedWaveforms) {
    uint64_t length = wave->signal.length;
    if (length == 0) continue;
    auto target = std::max<int64_t>(
        wave->minLengthSamples,
        static_cast<int64_t>(roundUp(length, deviceConstants.playGranularity)));
    if (static_cast<uint64_t>(target) != length) {
      wave->signal.resizeSamples(static_cast<std::size_t>(target));
    }
  }
}

// The wave's device bytes rounded up to the allocation granule. A size that
// no 32-bit address range can hold is refused rather than wrapped to 0.
uint32_t WavetableIR::allocationBytes(const WaveformIR& wave) const {
  uint64_t bytes = roundUp(wave.getSizePerDevice(), allocationGranule);
  if (bytes > addressLimit) throwOutOfMemory();
  return static_cast<uint32_t>(bytes);
}

WaveformIR& WavetableIR::checkedForLoad(const WavePtr& wave) {
  if (!wave->load) {
    VX_THROW(WavetableException(
        ErrorMessages::format(ErrorMessageT::usedWaveNotMarkedForLoad, wave->name)));
  }
  return *wave;
}

void WavetableIR::assignWaveformAllocationSizes() {
  auto cancel = cancelCallback.lock();
  for (const auto& wave : usedWaveforms) {
    if (cancel && cancel->isCancelled()) continue;
    checkedForLoad(wave);
    loadWaveform(wave);
    wave->allocationSize = allocationBytes(*wave);
  }
}

void WavetableIR::updateWaveforms(bool fifo, bool mapped) {
  if (fifo) {
    allocateWaveformsForFifo();
  } else {
    allocateWaveforms(mapped);
  }
}

// Pass one of plain placement: offsets from the start of the wave area. A
// wave packs behind the previous one only when both fit in one line;
// otherwise it starts on the next line boundary. Returns the bytes taken
// and the number of waves placed.
std::pair<uint64_t, uint64_t> WavetableIR::layOutUsedWaves(bool mapped) {
  auto cancel = cancelCallback.lock();
  const uint64_t lineSize = deviceConstants.cacheLineSize;
  uint64_t offset = 0;
  uint64_t count = 0;
  uint64_t previousSize = 0;
  auto place = [&](const WavePtr& wave) {
    if (cancel && cancel->isCancelled()) return;
    WaveformIR& placed = checkedForLoad(wave);
    loadWaveform(wave);
    uint64_t size = allocationBytes(placed);
    bool packed = count > 0 && previousSize <= lineSize && offset + size <= roundUp(offset, lineSize);
    if (!packed) {
      offset = roundUp(offset, lineSize);
      placed.alignment = deviceConstants.cacheLineSize;
    }
    if (nextSegmentAddress + offset + size > addressLimit) throwOutOfMemory();
    placed.globalAddress = static_cast<uint32_t>(nextSegmentAddress + offset);
    offset += size;
    ++count;
    previousSize = size;
  };
  forEachUsedWaveform(place, mapped ? WaveOrder::Table : WaveOrder::Index);
  return {offset, count};
}

void WavetableIR::allocateWaveforms(bool mapped) {
  auto [bytes, count] = layOutUsedWaves(mapped);
  uint64_t header =
      mapped ? 0 : roundUp(headerBytes + headerBytesPerWave * count, deviceConstants.cacheLineSize);
  if (nextSegmentAddress + header + bytes > addressLimit) throwOutOfMemory();
  // Pass two: behind the header; waves whose first lines are free are cached.
  CacheLineMap lines(deviceConstants.waveMemorySize, deviceConstants.cacheLineSize,
                     deviceConstants.cacheLinesPerLoad[0]);
  for (const auto& wave : usedWaveforms) {
    wave->globalAddress += static_cast<uint32_t>(header);
    uint32_t deviceBytes = wave->getSizePerDevice();
    if (deviceBytes != 0 && lines.claim(wave->globalAddress, deviceBytes)) {
      wave->cached = true;
    }
  }
  firstWaveformOffset += static_cast<uint32_t>(header);
  nextSegmentAddress += static_cast<uint32_t>(header + bytes);
}

void WavetableIR::allocateWaveformsForFifo() {
  MemoryAllocator allocator(deviceConstants, nextSegmentAddress);
  const uint32_t linesPerWave = deviceConstants.cacheLinesPerLoad[1];
  std::set<std::size_t> fixedLines;
  for (const auto& wave : usedWaveforms) {
    if (wave->allocationSize == 0 || !wave->fixedAllocation) continue;
    MemoryBlock block = allocator.allocateCLAligned(wave->allocationSize);
    if (!block.valid) {
      VX_THROW(WavetableException("Waveform allocation error: Waveforms requiring fixed "
                                  "allocation exceed cache memory size"));
    }
    addLinesOf(block, allocator, linesPerWave, fixedLines);
    wave->globalAddress = block.start;
    wave->cached = block.cached;
  }
  for (const auto& wave : usedWaveforms) {
    if (wave->allocationSize == 0 || wave->fixedAllocation) continue;
    MemoryBlock block = allocator.allocateCLAligned(wave->allocationSize);
    if (!block.valid) {
      block = allocator.allocateReloadingCL(wave->allocationSize, fixedLines);
      if (!block.valid) throwOutOfMemory();
    }
    wave->globalAddress = block.start;
    wave->cached = block.cached;
  }
  if (!allocator.getBlocks().empty()) {
    nextSegmentAddress = allocator.getBlocks().back().end;
  }
}

void WavetableIR::loadWaveform(const WavePtr& wave) {
  csvParser.loadWaveform(wave, deviceConstants.awgDeviceType);
}

WavetableIR::WavePtr WavetableIR::getWaveformByName(const std::optional<std::string>& name) const {
  return name ? manager.getWaveformByName(*name) : nullptr;
}

bool WavetableIR::operator==(const WavetableIR& other) const {
  const auto& mine = manager.waveforms;
  const auto& theirs = other.manager.waveforms;
  auto sameRecord = [](const WavePtr& a, const WavePtr& b) {
    return static_cast<const Waveform&>(*a) == static_cast<const Waveform&>(*b);
  };
  return nextSegmentAddress == other.nextSegmentAddress &&
         firstWaveformOffset == other.firstWaveformOffset &&
         std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), sameRecord) &&
         manager.lineNr == other.manager.lineNr && manager.waveIndex == other.manager.waveIndex &&
         manager.waveformIndex == other.manager.waveformIndex;
}

// When no listed wave's texts need escaping (nearly always), every entry is
// written straight into the text sized for them once; otherwise each is
// appended with its escapes.
std::string WavetableIR::getJsonIndex(SampleFormat /*format*/) const {
  auto listed = [](const WaveformIR& wave) { return wave.load && wave.signal.length != 0; };
  const auto order = usedOrder(WaveOrder::Index);
  std::size_t size = 0;
  bool plain = true;
  for (std::size_t position : order) {
    const WaveformIR& wave = *usedWaveforms[position];
    if (!listed(wave)) continue;
    size += wave.indexEntrySize() + 1;
    plain = plain && wave.hasPlainIndexEntry();
  }
  constexpr std::string_view head = "{\"waveforms\":";
  std::string text;
  text.reserve(head.size() + size + 4);
  text += head;
  // An index without waves holds the empty text rather than an empty list.
  char opening = '[';
  std::size_t used = text.size();
  if (plain) text.resize(used + size);
  for (std::size_t position : order) {
    const WaveformIR& wave = *usedWaveforms[position];
    if (!listed(wave)) continue;
    if (plain) {
      text[used] = opening;
      used = static_cast<std::size_t>(wave.writePlainIndexEntry(text.data() + used + 1) - text.data());
    } else {
      text += opening;
      wave.appendIndexEntry(text);
    }
    opening = ',';
  }
  if (plain) text.resize(used);
  text += opening == '[' ? "\"\"" : "]";
  text += "}\n";
  return text;
}

boost::json::value WavetableIR::toJson() const {
  return boost::json::object{{"wavetableManager", manager.toJson()}};
}

std::shared_ptr<WavetableIR> WavetableIR::fromJson(const boost::json::value& json,
                                                   const DeviceConstants& deviceConstants,
                                                   AddressImpl<unsigned> startAddress,
                                                   std::size_t cacheSize,
                                                   boost::filesystem::path cacheFolder,
                                                   std::weak_ptr<CancelCallback> cancelCallback) {
  const auto& object = detail::jsonObject(json);
  auto read = Manager::fromJson(detail::jsonMember(object, "wavetableManager"), deviceConstants);
  return std::make_shared<WavetableIR>(std::move(read), deviceConstants, startAddress, cacheSize,
                                       std::move(cacheFolder), std::move(cancelCallback));
}

}  // namespace vexor
