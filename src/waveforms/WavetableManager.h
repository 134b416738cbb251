#pragma once
// The container of one wavetable, shared by the front table (over
// WaveformFront) and the back table (over WaveformIR): the waves in
// registration order and a name index into them. Waves are only appended,
// so positions never change.

#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "frontend/Value.h"
#include "waveforms/ReuseIndex.h"
#include "waveforms/ReuseKey.h"
#include "waveforms/WaveNameIndex.h"
#include "waveforms/WavetableException.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boost::json {
class value;
}

namespace vexor {
struct DeviceConstants;
class Signal;
class Waveform;
}  // namespace vexor

namespace vexor::detail {

template <class W>
class WavetableManager {
 public:
  using WavePtr = std::shared_ptr<W>;

  WavetableManager() = default;
  // The back table read from its JSON form: each record becomes a new wave,
  // inserted in order (the first of two equal names keeps the name).
  WavetableManager(int lineNr, int waveIndex, std::vector<Waveform> records);

  // The back table's waves of its own making (the fillers of implicit wave
  // indices): a generated wave under `name` with the device's minimum
  // length, appended.
  WavePtr newWaveform(const std::string& name, const Signal& signal, const std::string& genFunc,
                      const DeviceConstants& deviceConstants);

  // {"lineNr", "waveIndex", "waveforms": every wave in registration order}.
  boost::json::value toJson() const;
  // The inverse; throws boost::system::system_error for a value of the
  // wrong kind or a missing key.
  static WavetableManager fromJson(const boost::json::value& json,
                                   const DeviceConstants& deviceConstants);

  // Appends the wave; its name is indexed unless another wave holds it. A
  // generated front wave is also indexed by its call, which must be set
  // before and never change afterwards (only `modified` may). An empty wave
  // of a declaration names no function, so no call can reuse it.
  void insertWaveform(const WavePtr& wave) {
    std::string reuseKey;
    if constexpr (requires { wave->arguments; }) {
      if (indexedByCall(*wave)) reuseKey = ReuseKey::of(wave->genFunc, wave->arguments);
    }
    insertWaveform(wave, std::string_view(reuseKey));
  }
  // The same with the key of the wave's call (ReuseKey::of) given: a caller
  // that looked for an earlier wave of the call has built it already.
  void insertWaveform(const WavePtr& wave, std::string_view reuseKey) {
    // A front wave's price takes in its copy in the back table, which is
    // made once the syntax tree and the evaluation's results are gone.
    if constexpr (requires { wave->arguments; }) {
      WorkMeter::charge(WorkMeter::Work::waves, workPrices::waveEntered);
    }
    if (indexedByCall(*wave)) reuseIndex.add(reuseKey, waveforms.size());
    waveformIndex.emplace(wave->name, waveforms.size());
    waveforms.push_back(wave);
  }

  // "__<name>_<line>_<counter>" of the current line; moves the counter on,
  // so every unique name of a table is new. The back table continues the
  // front table's counter.
  std::string newUniqueName(const std::string& name) {
    // The two numbers are written apart first, so that the name is made
    // once at its own length: most names fit in a string's own room and
    // need no allocation, which room reserved ahead would force.
    char numbers[32];
    char* end = appendNumber(numbers, lineNr);
    *end++ = '_';
    end = appendNumber(end, waveIndex++);
    const auto numberLength = static_cast<std::size_t>(end - numbers);
    std::string text(2 + name.size() + 1 + numberLength, '_');
    name.copy(text.data() + 2, name.size());
    std::char_traits<char>::copy(text.data() + 3 + name.size(), numbers, numberLength);
    return text;
  }

  WavePtr getWaveformByName(std::string_view name) const {
    const std::size_t position = waveformIndex.find(name);
    return position == WaveNameIndex::none ? nullptr : waveforms[position];
  }

  // The earliest generated, unmodified wave made by the same function from
  // equal arguments, or null. Only the waves stored under the call's probe
  // keys are compared; the earliest match among them is the earliest match
  // of the whole table, as every match is stored under one of those keys.
  WavePtr getWaveformForFront(const std::string& functionName,
                              const std::vector<Value>& args) const {
    return getWaveformForFront(functionName, args, ReuseKey::probes(functionName, args));
  }
  // The same with the call's probe keys (ReuseKey::probes) given.
  // The caller charges the call's first key; the keys past it, and every
  // wave compared with the call, are charged here: a call whose doubles lie
  // near the edges of their cells has dozens of keys, and a key's waves
  // that were modified after they were made stay under it, compared anew
  // by each call.
  WavePtr getWaveformForFront(const std::string& functionName, const std::vector<Value>& args,
                              const std::optional<ReuseKey::Probes>& keys) const {
    if (!keys) {
      return scanForFront(functionName, args);
    }
    if (keys->size() > 1) {
      const std::uint64_t keyPrice =
          WorkMeter::plus(workPrices::reuseProbe, WorkMeter::times(keys->front().size(), workPrices::reuseKeyByte));
      WorkMeter::charge(WorkMeter::Work::waves, WorkMeter::times(keys->size() - 1, keyPrice));
    }
    std::size_t best = waveforms.size();
    std::uint64_t compared = 0;
    for (const auto& key : *keys) {
      // Positions ascend under a key: the first reusable one is the key's
      // earliest, and none at or past the best so far can beat it.
      reuseIndex.forEach(key, [&](std::size_t position) {
        if (position >= best) return false;
        ++compared;
        if (!reusable(*waveforms[position], functionName, args)) return true;
        best = position;
        return false;
      });
    }
    chargeCompared(compared, args.size());
    return best == waveforms.size() ? nullptr : waveforms[best];
  }

  // The same answer by comparing the call with every wave in order.
  WavePtr scanForFront(const std::string& functionName, const std::vector<Value>& args) const {
    std::uint64_t compared = 0;
    WavePtr found;
    for (const auto& wave : waveforms) {
      ++compared;
      if (reusable(*wave, functionName, args)) {
        found = wave;
        break;
      }
    }
    chargeCompared(compared, args.size());
    return found;
  }

  // Renames a registered wave. The wave is found by identity, so a wave
  // whose name resolves to another wave (a duplicate file name) is never
  // mistaken for that one; a name that another wave holds is refused with
  // `takenMessage`, and renaming a wave to its own name changes nothing.
  void updateWave(const WavePtr& wave, const std::string& newName, const std::string& takenMessage,
                  const std::string& unknownMessage) {
    std::size_t position = positionOf(wave);
    if (position == waveforms.size()) {
      VX_THROW(WavetableException(unknownMessage));
    }
    const std::size_t taken = waveformIndex.find(newName);
    if (taken != WaveNameIndex::none) {
      if (taken != position) {
        VX_THROW(WavetableException(takenMessage));
      }
      return;  // already indexed under this name
    }
    if (waveformIndex.find(wave->name) == position) {
      waveformIndex.erase(wave->name);
    }
    wave->name = newName;
    waveformIndex.emplace(newName, position);
  }

  int lineNr = 0;
  int waveIndex = 0;  // counter of unique names, not a wave index
  WaveNameIndex waveformIndex;
  std::vector<WavePtr> waveforms;
  // Positions of generated front waves, ascending, by ReuseKey::of their call.
  ReuseIndex reuseIndex;

 private:
  // A generated front wave that names its function is indexed by its call.
  static bool indexedByCall(const W& wave) {
    if constexpr (requires { wave.arguments; }) {
      return wave.type == W::File::Type::GEN && !wave.genFunc.empty();
    } else {
      return false;
    }
  }

  // Writes the number at `out` (room for an int's sign and digits); returns
  // the end of what was written.
  static char* appendNumber(char* out, int number) {
    constexpr std::size_t digits = 11;
    return std::to_chars(out, out + digits, number).ptr;
  }

  // `count` waves compared with a call of `arguments` arguments, each at
  // most argument by argument: the first is the call's look-up's, which its
  // caller charges.
  static void chargeCompared(std::uint64_t count, std::size_t arguments) {
    if (count <= 1) return;
    --count;
    const std::uint64_t each =
        WorkMeter::plus(workPrices::waveCompared, WorkMeter::times(arguments, workPrices::argumentCompared));
    WorkMeter::charge(WorkMeter::Work::waves, WorkMeter::times(count, each));
  }

  static bool reusable(const W& wave, const std::string& functionName,
                       const std::vector<Value>& args) {
    return wave.type == W::File::Type::GEN && !functionName.empty() &&
           wave.genFunc == functionName &&
           wave.arguments.size() == args.size() && !wave.modified &&
           std::equal(args.begin(), args.end(), wave.arguments.begin());
  }

  // The wave's position, or the table size when it is not registered.
  std::size_t positionOf(const WavePtr& wave) const {
    if (!wave) {
      return waveforms.size();
    }
    const std::size_t byName = waveformIndex.find(wave->name);
    if (byName != WaveNameIndex::none && waveforms[byName] == wave) {
      return byName;
    }
    for (std::size_t i = 0; i < waveforms.size(); ++i) {
      if (waveforms[i] == wave) return i;
    }
    return waveforms.size();
  }
};

}  // namespace vexor::detail
