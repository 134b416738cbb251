// Reading CSV wave files of 1 MB to 100 MB, one sample per line: time and
// peak heap memory. The counter peak_MB is the most heap the parse held at
// once (file content, samples and everything else), samples_MB the samples'
// own size (8 bytes of value and 1 marker byte each); their ratio should
// stay near 1, never far above 2.
#include "device/DeviceConstants.h"
#include "waveforms/CsvParser.h"
#include "waveforms/WaveformFront.h"

#include <benchmark/benchmark.h>

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// Heap bytes in use and their high-water mark, kept by the replaced global
// allocation functions below.
std::atomic<int64_t> heapInUse{0};
std::atomic<int64_t> heapPeak{0};

void* countedAllocation(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  int64_t now = heapInUse += static_cast<int64_t>(::malloc_usable_size(memory));
  int64_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return memory;
}

void countedRelease(void* memory) {
  if (memory == nullptr) return;
  heapInUse -= static_cast<int64_t>(::malloc_usable_size(memory));
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* memory) noexcept { countedRelease(memory); }
void operator delete[](void* memory) noexcept { countedRelease(memory); }
void operator delete(void* memory, std::size_t) noexcept { countedRelease(memory); }
void operator delete[](void* memory, std::size_t) noexcept { countedRelease(memory); }

namespace {

// A file of about `bytes` bytes of the line `line`, in the temporary folder.
std::string waveFile(const std::string& line, int64_t bytes) {
  const std::string name = (boost::filesystem::temp_directory_path() /
                            ("kadl-bench-" + std::to_string(::getpid()) + "-" +
                             std::to_string(bytes) + "-" + std::to_string(line.size()) + ".csv"))
                               .string();
  std::string block;
  for (int i = 0; i < 4096; ++i) block += line;
  std::ofstream out(name, std::ios::binary);
  for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(block.size())) {
    out << block;
  }
  return name;
}

const vexor::DeviceConstants& kaltor() {
  static const vexor::DeviceConstants constants =
      vexor::getDeviceConstants(vexor::AwgDeviceType::Kaltor);
  return constants;
}

// range(0): the file size in MB; range(1): 0 for raw words ("1"), 1 for
// sample values ("0.25").
void BM_ReadCsvFile(benchmark::State& state) {
  const int64_t bytes = state.range(0) << 20;
  const std::string file = waveFile(state.range(1) == 0 ? "1\n" : "0.25\n", bytes);
  vexor::CsvParser parser(0, "");
  double samplesBytes = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    auto wave = std::make_shared<vexor::WaveformFront>("w", vexor::Waveform::File::Type::CSV, kaltor());
    wave->file = std::make_shared<vexor::Waveform::File>(file);
    const int64_t before = heapInUse.load();
    heapPeak = before;
    parser.csvFileToWaveform(wave, vexor::AwgDeviceType::Kaltor);
    peak = std::max(peak, heapPeak.load() - before);
    samplesBytes = static_cast<double>(wave->signal.samples.size()) * 9.0;
  }
  boost::filesystem::remove(file);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["samples_MB"] = samplesBytes / (1 << 20);
  state.counters["peak_per_samples"] = static_cast<double>(peak) / samplesBytes;
}
BENCHMARK(BM_ReadCsvFile)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
