#include "waveforms/WaveUtil.h"

#include "foundation/Exception.h"
#include "foundation/FilesystemUtils.h"
#include "foundation/RegularFile.h"
#include "waveforms/Sha1.h"

#include <cmath>
#include <cstdio>

namespace vexor::util::wave {

namespace {

// x scaled to +-scale, clamped beyond +-1 and rounded half away from zero.
// A NaN sample packs as 0: the clamp cannot catch it and converting it to an
// integer would be undefined.
int scaleAndRound(double x, int scale) {
  if (std::isnan(x)) {
    return 0;
  }
  double v = x > 1.0 ? scale : (x < -1.0 ? -scale : scale * x);
  return static_cast<int>(std::round(v));
}

}  // namespace

int double2awg(double x, uint32_t marker) {
  return scaleAndRound(x, 8191) * 4 + static_cast<int>(marker & 3u);
}

int double2awg1m(double x, uint32_t marker) {
  return scaleAndRound(x, 16383) * 2 + static_cast<int>(marker & 1u);
}

int32_t double2awg16(double x) {
  return scaleAndRound(x, 32767);
}

double awg2double(uint16_t word) {
  return static_cast<int16_t>(word & 0xFFFCu) / 32767.0;
}

uint8_t awg2marker(uint16_t word) {
  return static_cast<uint8_t>(word & 3u);
}

double awg2double16(uint32_t value) {
  return static_cast<int16_t>((value >> 2) & 0xFFFFu) / 32767.0;
}

std::vector<uint32_t> sha1(const std::string& path) {
  Sha1 digest;
  try {
    const auto bytes = utils::filesystem::readWholeFile(
        path, {.maxSize = maxWaveFileBytes, .links = RegularFile::Links::Refuse});
    digest.update(bytes.data(), bytes.size());
  } catch (const Exception&) {
    // Unreadable: no bytes to digest.
  }
  auto words = digest.finish();
  return {words.begin(), words.end()};
}

std::vector<uint32_t> hash(const std::string& path) {
  return sha1(path);
}

std::string hash2str(const std::vector<uint32_t>& words) {
  std::string text;
  text.reserve(words.size() * 8);
  char digits[9];
  for (uint32_t word : words) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
    text += digits;
  }
  return text;
}

}  // namespace vexor::util::wave
