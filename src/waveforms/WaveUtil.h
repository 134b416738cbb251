#pragma once
// Conversions between double samples and the 16-bit words of wave memory,
// and the digest that keys the cache of parsed wave files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor::util::wave {

// 14-bit sample (scale 8191) in bits 15..2, marker bits 1 and 0. The word is
// the low 16 bits of the result.
int double2awg(double x, uint32_t marker);
// 15-bit sample (scale 16383) in bits 15..1, marker bit 0.
int double2awg1m(double x, uint32_t marker);
// 16-bit sample (scale 32767), no marker.
int32_t double2awg16(double x);

// The word layouts of a packed wave: double2awg16, double2awg1m, double2awg.
enum class WordLayout { Sample16, Sample15Marker1, Sample14Marker2 };

// Packs count samples as the conversion of the layout does, word by word,
// into 2 * count bytes at out (host byte order, any alignment). Marker
// bytes beyond markerCount count as 0. One pass without a call per sample.
void packWords(const double* samples, std::size_t count, const uint8_t* markers,
               std::size_t markerCount, WordLayout layout, uint8_t* out);

// The sample of a 14-bit word (marker bits cleared), scaled by 1/32767.
double awg2double(uint16_t word);
// The two marker bits of a word.
uint8_t awg2marker(uint16_t word);
// The sample of an 18-bit word: bits 17..2 read as a signed 16-bit number.
double awg2double16(uint32_t value);

// The largest wave file read: room for every sample of the sample budget
// (Signal::maxSamples) written with 16 characters.
constexpr uint64_t maxWaveFileBytes = uint64_t{16} << 30;

// SHA-1 of a file's bytes as five words h0..h4. The file is read as wave
// files are, but never through a link; a file that cannot be read (a link, a
// FIFO or anything but a regular file, one beyond maxWaveFileBytes) gives the
// digest of empty input.
std::vector<uint32_t> sha1(const std::string& path);
std::vector<uint32_t> hash(const std::string& path);
// Each word as eight lower-case hex digits, concatenated.
std::string hash2str(const std::vector<uint32_t>& words);

}  // namespace vexor::util::wave
