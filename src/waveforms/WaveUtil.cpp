#include "waveforms/WaveUtil.h"

#include "foundation/Exception.h"
#include "foundation/FilesystemUtils.h"
#include "foundation/RegularFile.h"
#include "waveforms/Sha1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// scaleAndRound without a branch or a library call, the form that the paired
// version below follows lane by lane: the same clamping, NaN as 0, and
// rounding half away from zero by truncating (exact within +-scale) and
// stepping by the exact fraction.
inline int32_t scaleAndRoundFast(double x, double scale) {
  double v = x > 1.0 ? scale : (x < -1.0 ? -scale : scale * x);
  v = x == x ? v : 0.0;
  auto truncated = static_cast<int32_t>(v);
  double fraction = v - truncated;
  return truncated + (fraction >= 0.5) - (fraction <= -0.5);
}

#if defined(__SSE2__)
// scaleAndRoundFast of two samples, as 32-bit lanes 0 and 1. Clamping the
// scaled value to +-scale gives what testing the sample against +-1 gives:
// the product is monotonic and exact at +-1.
inline __m128i scaleAndRoundPair(__m128d x, __m128d scale) {
  const __m128d negativeScale = _mm_sub_pd(_mm_setzero_pd(), scale);
  __m128d v = _mm_min_pd(_mm_max_pd(_mm_mul_pd(x, scale), negativeScale), scale);
  v = _mm_and_pd(v, _mm_cmpord_pd(x, x));  // NaN as 0
  const __m128i truncated = _mm_cvttpd_epi32(v);
  const __m128d fraction = _mm_sub_pd(v, _mm_cvtepi32_pd(truncated));
  // The comparisons are -1 per 64-bit lane where they hold: the step down
  // minus the step up is the rounding, in the lower half of each lane.
  const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5)));
  const __m128i down = _mm_castpd_si128(_mm_cmple_pd(fraction, _mm_set1_pd(-0.5)));
  const __m128i rounding = _mm_sub_epi32(down, up);
  return _mm_add_epi32(truncated, _mm_shuffle_epi32(rounding, _MM_SHUFFLE(3, 3, 2, 0)));
}
#endif

template <int Scale, int Shift, unsigned MarkerMask>
void packRange(const double* samples, const uint8_t* markers, std::size_t count, uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four samples a step: the compiler leaves the plain loop scalar.
  const __m128d scale = _mm_set1_pd(Scale);
  for (; i + 4 <= count; i += 4) {
    __m128i words = _mm_unpacklo_epi64(scaleAndRoundPair(_mm_loadu_pd(samples + i), scale),
                                       scaleAndRoundPair(_mm_loadu_pd(samples + i + 2), scale));
    words = _mm_slli_epi32(words, Shift);
    if constexpr (MarkerMask != 0) {
      int32_t fourMarkers;
      std::memcpy(&fourMarkers, markers + i, 4);
      __m128i marks = _mm_unpacklo_epi8(_mm_cvtsi32_si128(fourMarkers), _mm_setzero_si128());
      marks = _mm_unpacklo_epi16(marks, _mm_setzero_si128());
      words = _mm_add_epi32(words, _mm_and_si128(marks, _mm_set1_epi32(MarkerMask)));
    }
    // Every word lies within int16, so the saturating pack keeps it as is.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(words, words));
  }
#endif
  for (; i < count; ++i) {
    int32_t word = scaleAndRoundFast(samples[i], Scale) * (1 << Shift);
    if constexpr (MarkerMask != 0) word += static_cast<int32_t>(markers[i] & MarkerMask);
    auto half = static_cast<uint16_t>(word);
    std::memcpy(out + 2 * i, &half, 2);
  }
}

template <int Scale, int Shift, unsigned MarkerMask>
void packLayout(const double* samples, std::size_t count, const uint8_t* markers,
                std::size_t markerCount, uint8_t* out) {
  std::size_t marked = std::min(count, markerCount);
  packRange<Scale, Shift, MarkerMask>(samples, markers, marked, out);
  packRange<Scale, Shift, 0>(samples + marked, nullptr, count - marked, out + 2 * marked);
}

}  // namespace

void packWords(const double* samples, std::size_t count, const uint8_t* markers,
               std::size_t markerCount, WordLayout layout, uint8_t* out) {
  switch (layout) {
    case WordLayout::Sample16:
      packLayout<32767, 0, 0>(samples, count, markers, 0, out);
      return;
    case WordLayout::Sample15Marker1:
      packLayout<16383, 1, 1>(samples, count, markers, markerCount, out);
      return;
    case WordLayout::Sample14Marker2:
      packLayout<8191, 2, 3>(samples, count, markers, markerCount, out);
      return;
  }
}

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
