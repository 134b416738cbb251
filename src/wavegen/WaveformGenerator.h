#pragma once
// The waveform functions of the language, dispatched by name. A call either
// hands back an identical wave made earlier in the same compilation or runs
// the function and registers its samples in the front wavetable.

#include "foundation/HostCallbacks.h"
#include "frontend/Value.h"
#include "waveforms/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexor {

class EvalResults;
class WavetableFront;
class WaveformFront;

class WaveformGenerator {
 public:
  using Arguments = std::vector<Value>;
  using Function = std::function<Signal(const Arguments&)>;
  using Member = Signal (WaveformGenerator::*)(const Arguments&);
  using WavePtr = std::shared_ptr<WaveformFront>;

  WaveformGenerator(std::shared_ptr<WavetableFront> wavetable,
                    const WarningCallback& warningCallback);
  WaveformGenerator(const WaveformGenerator&) = delete;
  WaveformGenerator& operator=(const WaveformGenerator&) = delete;

  void setCancelCallback(std::weak_ptr<CancelCallback> callback);
  // Told the sample count of every wave made anew, before it is registered,
  // and of the zeros a placeholder takes on when it is read as data, once
  // the sample check has passed them; it may refuse by throwing (the
  // compilation's work limit).
  void setSampleCallback(std::function<void(uint64_t)> callback) {
    sampleCallback = std::move(callback);
  }
  // Told the sample count of a wave about to be made, before its memory is
  // taken; it refuses the wave by throwing, as the sample callback would.
  void setSampleCheck(std::function<void(uint64_t)> check) { sampleCheck = std::move(check); }
  // Told, before a wave is made, of the samples of a generator whose work
  // takes `extra` picoseconds beyond what as many plain samples take (slow
  // sines, a filter's multiply-adds): it charges that work, or refuses the
  // wave by throwing.
  using SampleWorkCharge = std::function<void(uint64_t samples, uint64_t extra, const std::string& name)>;
  void setSampleWorkCharge(SampleWorkCharge charge) { sampleWorkCharge = std::move(charge); }

  // Whether name is a waveform function, deprecated names included.
  bool functionExists(const std::string& name) const;

  // A waveform function of the registry, found by its name; null for a name
  // that is none. A caller that goes on to call the function hands the entry
  // on rather than have the name looked up again.
  struct Registered;
  static const Registered* findFunction(const std::string& name);
  static const bool tableMade;

  // Runs the function registered under name (warning first when the name is
  // deprecated); message 215 at position 0 for an unknown name.
  // A new wave keeps the arguments: they are taken, not copied.
  WavePtr call(const std::string& name, Arguments arguments);
  // The same with the name's entry found (null: an unknown name).
  WavePtr call(const Registered* function, const std::string& name, Arguments arguments);
  // call, as an evaluation result: one wave item holding the wave's name,
  // and the wave itself.
  std::shared_ptr<EvalResults> eval(const std::string& name, Arguments arguments);
  std::shared_ptr<EvalResults> eval(const Registered* function, const std::string& name,
                                    Arguments arguments);

  // The earliest unmodified wave of the same call, its use count raised, or
  // a new wave registered from function's samples. Samples that are not
  // finite numbers are refused before anything is registered.
  WavePtr getOrCreateWaveform(const std::string& name, const Arguments& arguments,
                              const Function& function);

  // A one-channel wave of `samples` zeros, marked for load.
  void createDummyWaveform(int samples);

  // Argument readers: each checks one argument and reports it by its
  // position label ("1 (length)") and the calling function's name.
  double readDouble(const Value& value, std::string_view label, std::string_view name);
  // Warns (84) beyond -1 to 1 and returns the value unchanged.
  double readDoubleAmplitude(const Value& value, std::string_view label, std::string_view name);
  int readInt(const Value& value, std::string_view label, int position, std::string_view name);
  int readPositiveInt(const Value& value, std::string_view label, int position,
                      std::string_view name);
  // A sample count: non-negative, within Signal::maxSamples and admitted
  // by the sample check (the wave's samples are about to be made).
  int readLength(const Value& value, std::string_view label, int position, std::string_view name);
  // The same without the sample check, for a wave that holds no samples.
  int readReservedLength(const Value& value, std::string_view label, int position,
                         std::string_view name);
  // The registered wave the text names, its samples available.
  WavePtr readWave(Value value, const std::string& label, int position, const std::string& name);

  // Joining and arithmetic of existing waves. Sums and products are stored
  // as computed and only warned about (84) beyond -1 to 1.
  Signal join(const Arguments& args);
  Signal add(const Arguments& args);
  Signal multiply(const Arguments& args);
  Signal scale(const Arguments& args);
  // n frames leading from `from` (not repeated) to `to` (reached), one
  // sample per channel of `from` in each frame.
  static Signal interpolateLinear(int n, const std::vector<double>& from,
                                  const std::vector<double>& to,
                                  const std::vector<uint8_t>& fromMarkers,
                                  const std::vector<uint8_t>& toMarkers);

  // Channel and ordering operations. merge (the channels of all waves side
  // by side) and grow (a wave cut or zero-filled to a length) have no
  // language name; the playback built-ins run them through
  // getOrCreateWaveform.
  Signal interleave(const Arguments& args);
  Signal merge(const Arguments& args);
  Signal grow(const Arguments& args);
  Signal cut(const Arguments& args);
  Signal flip(const Arguments& args);
  Signal circshift(const Arguments& args);

  // The most multiply-adds one filter call may take: samples x (feedback
  // coefficients - 1 + feed-forward coefficients). Program sizes enter the
  // work quadratically; 2^31 is a few seconds at most, well above a long
  // FIR on a full-length wave (10^6 samples x 1000 taps).
  static constexpr uint64_t maxFilterWork = uint64_t{1} << 31;
  Signal filter(const Arguments& args);

  // Constant levels, ramp, periodic waves and windows; one channel each.
  Signal zeros(const Arguments& args);
  Signal ones(const Arguments& args);
  Signal rect(const Arguments& args);
  Signal ramp(const Arguments& args);
  Signal sin(const Arguments& args);
  Signal cos(const Arguments& args);
  Signal sawtooth(const Arguments& args);
  Signal triangle(const Arguments& args);
  Signal blackman(const Arguments& args);
  Signal hamming(const Arguments& args);
  Signal hann(const Arguments& args);
  // Rises from 0 to amplitude over riseFraction / 2 of a period, falls to
  // -amplitude and rises back to 0: a sawtooth at rise fraction 1, a
  // triangle at 0.5.
  Signal genericTriangle(int length, double amplitude, double periods, double riseFraction,
                         double phase);

  // Pulses centred on a sample position, and the linear frequency sweep.
  Signal sinc(const Arguments& args);
  Signal gauss(const Arguments& args);
  Signal drag(const Arguments& args);
  Signal rrc(const Arguments& args);
  Signal chirp(const Arguments& args);

  // Noise, marker-only waves, a wave given sample by sample and a
  // placeholder that only reserves wave memory; one channel each.
  Signal rand(const Arguments& args);
  Signal randomGauss(const Arguments& args);
  Signal randomUniform(const Arguments& args);
  Signal mask(const Arguments& args);
  Signal marker(const Arguments& args);
  // The body of "marker" and of its deprecated form "mask".
  Signal markerImpl(const Arguments& args, bool isMask);
  Signal lfsrGaloisMarker(const Arguments& args);
  Signal vect(const Arguments& args);
  Signal placeholder(const Arguments& args);

 private:
  // The registered wave a list operation names: message 82 for a non-string,
  // 90 for an unknown name; a wave file's samples are loaded.
  WavePtr readListWave(const Value& value, int position, const std::string& name);
  // add and multiply: waves of one channel count combined sample by sample.
  Signal combine(const Arguments& args, const std::string& name, bool product);
  // Refuses a result of frames x channels samples above the per-wave
  // limit, before anything is allocated for it.
  static void checkResultSize(uint64_t frames, uint64_t channels, const std::string& name,
                              int position);
  // Refuses, through the sample check, samples about to be made.
  void checkSamples(uint64_t count) const {
    if (sampleCheck) sampleCheck(count);
  }
  void chargeSampleWork(uint64_t count, uint64_t extra, const std::string& name) const {
    if (sampleWorkCharge) sampleWorkCharge(count, extra, name);
  }
  // A wave of `count` samples that takes `calls` sines, cosines,
  // exponentials or logarithms, `slowCalls` of them sines or cosines
  // through the C library's slow argument reduction.
  void chargeMathCalls(uint64_t count, uint64_t calls, uint64_t slowCalls, const std::string& name) const;
  void chargeNormal(int length, const std::string& name) const;
  // The zeros the reserve-only ones among `waves` take on when they are read
  // as data, each wave counted once however often it is named.
  static uint64_t missingSamples(const std::vector<WavePtr>& waves);
  // Refuses, through the sample check, a result of `count` samples together
  // with the zeros the inputs take on, before either is made.
  void checkSamples(uint64_t count, const std::vector<WavePtr>& inputs) const {
    checkSamples(count + missingSamples(inputs));
  }
  // A reserve-only input read as data: zeros, filled in place and charged
  // through the sample callback, since the wave holds them from now on.
  void fillReserved(Signal& signal);
  // Built from finished sample and marker lists as if appended one by one:
  // every marker byte is ORed into the bits of its channel.
  static Signal fromSamples(std::vector<double>&& samples, std::vector<uint8_t>&& markers,
                            MarkerBitsPerChannel markerBits);
  struct PeriodicArguments;

  void warn(const std::string& text) const { warningCallback(text); }
  PeriodicArguments readPeriodic(const Arguments& args, const std::string& name);
  void chargeSinusoid(const PeriodicArguments& a, const std::string& name) const;

  // getOrCreateWaveform, with `make` giving the samples of a new wave from
  // the arguments, which the new wave then keeps, and `reusable` false for
  // a function whose equal calls give new waves.
  template <class Make>
  WavePtr reuseOrMake(const std::string& name, bool reusable, Arguments&& arguments, Make&& make);

  std::shared_ptr<WavetableFront> wavetable;
  WarningCallback warningCallback;
  std::weak_ptr<CancelCallback> cancelCallback;
  std::function<void(uint64_t)> sampleCallback;
  std::function<void(uint64_t)> sampleCheck;
  SampleWorkCharge sampleWorkCharge;
};

}  // namespace vexor
