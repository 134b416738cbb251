#pragma once
// Raw wave files (".wave", ".bin"): little-endian 16-bit words, each a
// sample in its upper 14 bits and two marker bits in its lowest two; a final
// odd byte is no sample. Opening a file only measures it, so a wave can be
// registered by its length and read when a program first uses it.

#include "foundation/RegularFile.h"

#include <cstdint>
#include <string>

namespace vexor {

class Signal;

class RawWaveFile {
 public:
  // Opens the file without waiting (a FIFO or device is refused). Throws
  // VXAWGCompilerException: message 226 when it is no regular file that can
  // be opened, and a text of its own when it holds more samples than a
  // waveform may.
  explicit RawWaveFile(const std::string& path);

  // Whole 16-bit words in the file when it was opened.
  uint64_t sampleCount() const { return count_; }

  // One channel of the file's first `count` samples, their markers, and the
  // marker bits they use. Throws VXAWGCompilerException when the file cannot
  // be read that far.
  Signal read(uint64_t count) const;

  // The signal of a registered wave whose file is not read yet: one channel
  // of `count` samples, none of them held. Waves read on first use when
  // their samples are missing; see isUnread.
  static Signal unread(uint64_t count);
  static bool isUnread(const Signal& signal);

 private:
  std::string path_;
  RegularFile file_;
  uint64_t count_ = 0;
};

}  // namespace vexor
