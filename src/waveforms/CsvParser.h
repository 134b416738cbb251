#pragma once
// Reads CSV wave files (".csv", ".txt") into the samples of a waveform, in
// three layouts: the plain table of numbers (raw device words or sample
// values, one column or one line per channel), the time list (a time and a
// value per line, channels one after the other) and the time table (a time
// and one value per channel per line). Results go through the disk cache of
// the base class.

#include "device/AwgDeviceType.h"
#include "waveforms/CachedParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexor {

class Waveform;

class CsvParser : public CachedParser {
 public:
  using CachedParser::CachedParser;

  // Fills the waveform's signal and file record from its file, or from the
  // cache when it holds the file's content. The file is read once: the
  // digest and the parse use the same bytes. Throws CsvException.
  template <class W>
  void csvFileToWaveform(const std::shared_ptr<W>& waveform, AwgDeviceType deviceType) {
    parseFile(waveform.get(), deviceType);
  }

  // What both wavetables do on a wave's first use: a csv wave without
  // samples is read from its file (a placeholder is filled with zeros
  // instead), and so is a raw wave registered by its length alone; any other
  // wave is left alone. A failure comes out as a WavetableException with the
  // same text.
  template <class W>
  void loadWaveform(const std::shared_ptr<W>& waveform, AwgDeviceType deviceType) {
    loadOnFirstUse(waveform.get(), deviceType);
  }

  // Reads the waveform's file and returns its data lines (inline comments
  // cut); sets the layout fields of the file record, may clear rawWords, and
  // sets the signal's channel count, marker-bit bytes and length.
  template <class W>
  std::vector<std::string> getLineVector(const std::shared_ptr<W>& waveform) {
    return readLines(checkedFile(waveform.get()));
  }

  // Converts one number of the plain table and stores it, with its marker, as
  // sample row x channels + column; row is the data line named in messages.
  template <class W>
  void setSampleFromString(const std::string& text, const std::shared_ptr<W>& waveform,
                           AwgDeviceType deviceType, uint64_t row, uint64_t column) {
    storeFromString(text, checkedFile(waveform.get()), deviceType, row, column);
  }

 private:
  static Waveform& checkedFile(Waveform* waveform);
  void parseFile(Waveform* waveform, AwgDeviceType deviceType);
  void loadOnFirstUse(Waveform* waveform, AwgDeviceType deviceType);
  static void loadRawOnFirstUse(Waveform& waveform);
  std::vector<std::string> readLines(Waveform& waveform);
  static void storeFromString(const std::string& text, Waveform& waveform, AwgDeviceType deviceType,
                              uint64_t row, uint64_t column);
};

}  // namespace vexor
