#pragma once

#include "waveforms/Waveform.h"

#include <cstddef>
#include <memory>
#include <string>

namespace vexor {

class WaveformFront;

// A waveform as the back wavetable holds it during wave-memory planning: the
// record plus the planner's placement flags and the alignment.
class WaveformIR : public Waveform {
 public:
  // Both copy the record under its own name and reset the shared file's
  // parse state and digest, which the source record sees as well: the back
  // end parses csv files afresh when it places them.
  explicit WaveformIR(const std::shared_ptr<WaveformFront>& source);
  explicit WaveformIR(const std::shared_ptr<Waveform>& source);

  // Appends the wave's entry of the image's wave index as a compact JSON
  // object, every value a string: name, filename, function, channels,
  // marker_bits (the marker-bit width any channel uses, once per channel),
  // length, timestamp, play_config.
  void appendIndexEntry(std::string& out) const;
  // The bytes the entry takes when none of its texts needs escaping, so the
  // index text can be sized once before the entries are written.
  std::size_t indexEntrySize() const;
  // Whether none of the entry's texts needs escaping.
  bool hasPlainIndexEntry() const;
  // Writes the same entry at `out`, which has indexEntrySize() bytes of
  // room, for an entry with hasPlainIndexEntry(); returns its end.
  char* writePlainIndexEntry(char* out) const;

  bool hasLoad = false;
  bool fixedAllocation = false;
  bool cached = false;
  uint32_t alignment;

 private:
  explicit WaveformIR(const Waveform& source);
  // The one writer of the entry, into a text or into room made for it.
  template <class Sink>
  void writeIndexEntry(Sink& sink) const;
};

}  // namespace vexor
