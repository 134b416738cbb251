#pragma once
// The table of Kadl's built-in functions for one compilation. The code
// generator creates it with the compilation's emitter and wave tables, hands
// it the static scope at the start of every compilation, and passes it every
// call whose name is not a user function: `call` resolves the name, refuses
// deprecated or unsupported uses, and runs the built-in's handler, a
// compile-time math function or a waveform function. It also collects what
// the image records of the program: the instrument nodes written, the
// external-trigger kind and the device options used.
//
// The handlers are spread over files by topic: CustomFunctionsPlay.cpp
// (plays and wave built-ins), CustomFunctionsWait.cpp (waits, triggers,
// timing), CustomFunctionsNodes.cpp (node writes, oscillators),
// CustomFunctionsIO.cpp (DIO, feedback, user registers, counters, readout,
// table entries, PRNG), CustomFunctionsCompileTime.cpp (randomSeed, info,
// error) and CustomFunctionsWaveforms.cpp (generate and the waveform path).

#include "builtins/PlayArgs.h"
#include "device/AwgDeviceType.h"
#include "device/NodeMapItem.h"
#include "eval/EvalResultValue.h"
#include "wavegen/WaveformGenerator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
struct DeviceConstants;
class AsmCommands;
class EvalResults;
class MathCompiler;
class NodeMap;
class Resources;
class WaveformFront;
class WavetableFront;

// The kind of one access to an instrument node; the numbers are written into
// the image.
enum class AccessMode : int32_t { soft = 0, direct = 1, custom = 2 };

// The external trigger a program waits on; one program uses one kind.
enum class ExternalTriggerKind : int32_t { none = 0, DIO = 1, Tlink = 2 };

class CustomFunctions {
 public:
  using WarningCallback = std::function<void(const std::string&)>;
  using NodeAccessList = std::vector<NodeMapItem>;
  using NodeAccessModes = std::unordered_map<NodeMapItem, std::set<AccessMode>>;
  // A call's evaluated arguments, viewed where the evaluation left them:
  // handlers read them, so no call copies them.
  using Arguments = std::span<const EvalResultValue>;
  // Arguments a handler composes itself (the waves of a play, say).
  using ArgumentList = std::vector<EvalResultValue>;
  using ScopePtr = std::shared_ptr<Resources>;
  using EvalPtr = std::shared_ptr<EvalResults>;
  using Handler = EvalPtr (CustomFunctions::*)(const Arguments&, const ScopePtr&);

  // Where a call stands, as the code generator knows it.
  struct CallSite {
    int line = -1;        // source line of the call; -1: the emitter's current line
    bool dryRun = false;  // evaluated only to check it (a function body at its definition)
  };

  CustomFunctions(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                  std::shared_ptr<WavetableFront> wavetableFront,
                  std::shared_ptr<WaveformGenerator> waveformGenerator,
                  std::shared_ptr<AsmCommands> asmCommands, WarningCallback warningCallback);
  ~CustomFunctions();
  // The registry binds members of this object.
  CustomFunctions(const CustomFunctions&) = delete;
  CustomFunctions& operator=(const CustomFunctions&) = delete;

  // The root scope with the predefined constants of the compilation being
  // run; replaced at the start of every compilation.
  void setStaticResources(std::shared_ptr<Resources> scope) { staticResources = std::move(scope); }
  const std::shared_ptr<Resources>& getStaticResources() const { return staticResources; }

  // Whether the name is a built-in, a compile-time math function (any
  // number of arguments) or a waveform function.
  bool functionExists(const std::string& name) const;

  // Runs the built-in call `name` on the evaluated arguments, in the scope
  // where the call stands. Throws CustomFunctionsException,
  // CustomFunctionsValueException (index into `arguments`) or
  // WavetableException.
  EvalPtr call(const std::string& name, Arguments arguments, const ScopePtr& scope,
               CallSite site);
  EvalPtr call(const std::string& name, Arguments arguments, const ScopePtr& scope) {
    return call(name, arguments, scope, CallSite());
  }
  // The same on a list written out in place.
  EvalPtr call(const std::string& name, std::initializer_list<EvalResultValue> arguments,
               const ScopePtr& scope, CallSite site) {
    return call(name, Arguments(arguments.begin(), arguments.size()), scope, site);
  }
  EvalPtr call(const std::string& name, std::initializer_list<EvalResultValue> arguments,
               const ScopePtr& scope) {
    return call(name, arguments, scope, CallSite());
  }

  // The waveform function `name` on the arguments, as `generate` with the
  // name in front; a refused argument is named by its index in `arguments`.
  EvalPtr generateWaveform(const std::string& name, const Arguments& arguments,
                           const ScopePtr& scope);

  // Refuses the call (message 73 with `name`) unless the configured core
  // kind is in `mask`. Handlers pass their own name, so an alias names its
  // handler.
  // Inline: every handler asks it at each call, and nearly every call passes.
  void checkFunctionSupported(std::string_view name, AwgDeviceTypeMask mask) const {
    if ((toMask(deviceType) & ~mask) != 0) refuseUnsupported(name);
  }

  // Whether the option code is installed; a found code is recorded as used.
  bool optionAvailable(const std::string& option);

  // The formatted text of `info` and `error` (`name` is the built-in's name);
  // while the call is only checked, the empty text, with the refusals
  // formatting would raise.
  std::string printF(const Arguments& arguments, const std::string& name) const;

  // The text of a trailing string argument, removed from the view; nothing
  // (view unchanged) when the last argument is not a string.
  static std::optional<std::string> parseOptionalString(Arguments& arguments);

  // Whether what the running call records lasts: false while the call is
  // evaluated only to check it (a branch or case not taken at compile time,
  // a trial evaluation, a function body at its definition). Handlers ask it
  // before they add to a record (node accesses, wave-index names, the
  // trigger kind, options); messages are reported either way.
  bool keepsRecords() const { return !activeCall.dryRun; }
  // Whether the scope, or one above it, is in dry-run mode.
  static bool inDryRun(const Resources& scope);

  // The variant of the play engines `play` and `playIndexed`.
  enum class SubFunc : int32_t {
    PlayPrefetch = 0,    // a load instead of a play (prefetch)
    PlayNormal = 1,      // playWave, playWaveIndexed
    PlayAux = 2,         // the auxiliary channels (playAuxWaveIndexed)
    PlayNow = 3,         // the play configuration's now flag
    PlayDigTrigger = 4,  // a leading digital trigger (playWaveDigTrigger)
  };

  // The waves (names; empty names are silent channels and skipped) joined
  // into one waveform of their channels, all at least `minLength` long; a
  // single wave long enough is returned as it is. Merges for a device other
  // than the compiled one go to the scratch wavetable.
  std::shared_ptr<WaveformFront> mergeWaveforms(const Arguments& waves, int16_t maxChannels,
                                                bool interleave, const std::string& functionName,
                                                int minLength, bool otherDevice);
  // The same on the wave assignments of one device as a play's parse made
  // them: a lone wave the parse loaded that is long enough is the merge
  // itself, taken without looking its name up again.
  std::shared_ptr<WaveformFront> mergeWaveforms(
      const PlayArgs::Assignments& assignments, int16_t maxChannels,
      bool interleave, const std::string& functionName, int minLength, bool otherDevice);
  // The play engines behind the play built-ins.
  EvalPtr play(const Arguments& args, const ScopePtr& scope, SubFunc variant);
  EvalPtr playIndexed(const Arguments& args, const ScopePtr& scope, SubFunc variant);
  // Refuses a wave shorter than a digital-trigger play needs.
  void checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& wave) const;
  // The play length raised to the minimum, or rounded up to the alignment;
  // each warns when it changes the length.
  int checkPlayMinLength(int length) const;
  int checkPlayAlignment(int length) const;
  // Warns when the wave will be zero-extended to `minLength` or to the
  // play alignment.
  void checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& wave, int minLength) const;
  // Sequencer cycles that a play of `length` samples at `rate` lasts.
  uint32_t getWaitTime(int length, int rate) const;
  // Stores the duration of a play the core does not make itself in user
  // register 30.
  EvalPtr waitPlay(uint32_t cycles, const ScopePtr& scope) const;

  // Each node the program wrote, once, in the order of its first access, and
  // the kinds of access recorded for it.
  const NodeAccessList& getNodeAccessList() const { return nodeAccessList; }
  const NodeAccessModes& getNodeAccessModes() const { return nodeAccessModes; }
  // One recorded node: the address a soft write names (a register node's
  // address, else its place in the node list) and the kinds of access. A
  // node never recorded throws std::out_of_range (a register node's address
  // needs no record).
  uint32_t getNodeAddress(const NodeMapItem& item) const;
  const std::set<AccessMode>& getAccessModes(const NodeMapItem& item) const;
  ExternalTriggerKind getExternalTriggerKind() const { return externalTriggerKind; }
  // The device options the program needed, in text order.
  const std::set<std::string>& getUsedOptions() const { return usedOptions; }

  // Helpers that handlers of several topics share; each appends to `result`
  // and returns it.
  //
  // The core generation's synchronisation of the cores: a store to the sync
  // register on core kind 2, a placeholder with its program-flow node on
  // core kind 1, nothing on the other kinds.
  EvalPtr addSyncCommand(const EvalPtr& result, const ScopePtr& scope);
  // On the second generation, when the call had exactly two arguments, the
  // second (a var, const or cvar; else message 39 with `name`, the calling
  // built-in) is stored as the wait cycles of the call.
  EvalPtr setWaitCyclesReg(const Arguments& arguments, const EvalPtr& result,
                           const ScopePtr& scope, const std::string& name);
  // A second-generation timed wait of `cycles`, on every core kind.
  EvalPtr addWaitCycles(int32_t cycles, const EvalPtr& result, const ScopePtr& scope);
  // A copy of the node map's item of the relative path; a path the core's
  // map lacks is refused (message 131, argument 0).
  NodeMapItem lookupNode(const std::string& path);
  std::optional<NodeMapItem> findNode(const std::string& path);
  void recordNodeIfPresent(const std::string& path);
  // Records one access to a node: its first access fixes its position in
  // the node list, later ones add modes. Nothing is recorded in a dry run.
  void addNodeAccess(const NodeMapItem& item, AccessMode mode);
  // Writes `value` (var, const or cvar) to the node at `path`, relative or
  // "/<device>/<relative>", through the node's protocol; `extra` is the
  // soft write's extra word. A write to another device, or a path that is a
  // parameter still to be bound, emits and records nothing.
  EvalPtr writeToNode(const EvalResultValue& path, const EvalResultValue& value,
                      const EvalResultValue& extra, const ScopePtr& scope);
  // The sample clock that frequency words count in: the configured sample
  // rate, else the core's clock.
  double getSampleClock() const;
  // The 64-bit value as two stores, low word first, through one fresh register.
  EvalPtr writeLS64bit(uint64_t value, uint32_t lowAddress, uint32_t highAddress,
                       const EvalPtr& result, const ScopePtr& scope);

  // The most an argument number, width or precision of an `info` or `error`
  // format may be, and the longest text the format may produce (estimated
  // before formatting).
  static constexpr uint64_t maxFormatNumber = 1000;
  static constexpr uint64_t maxFormattedLength = uint64_t{1} << 20;

 private:
  class ActiveCall;

  [[noreturn]] void refuseUnsupported(std::string_view name) const;

  struct Builtin;
  // The name's entry; null for a name that is no built-in of the table.
  static const Builtin* findBuiltin(const std::string& name);
  static const bool tableMade;
  // The same, compared first with the names found last: a program calls a
  // few built-ins over and over, and a comparison with a few recent names
  // costs less than hashing the name.
  const Builtin* findBuiltinRecent(const std::string& name);
  void warnIfDeprecated(const std::string& name, const Builtin& builtin) const;
  EvalPtr callMath(const std::string& name, const Arguments& arguments) const;
  // Builds the node map of the core kind on first use.
  void initNodeMap();
  // The node address a soft write names: a register node's address, else
  // the node's place in the node list.
  uint32_t softWriteAddress(const NodeMapItem& item) const;
  // The oscillators an AWG core may reset: all of its own on the musaro
  // cores, its share of the grouping unit on core kind 2.
  bool oscMaskCheckMusaro(uint32_t mask) const;
  uint32_t oscMaskSetAllMusaro() const;
  bool oscMaskCheckKaltor(uint32_t mask);
  uint32_t oscMaskSetAllKaltor();
  EvalPtr resetKaltorOscPhase(const Arguments& args, const ScopePtr& scope);
  // setSinePhase and incrementSinePhase, which differ in their addresses.
  EvalPtr writeSinePhase(const std::string& name, uint32_t address, const Arguments& args);
  // The DIO/Tlink rule: a program keeps to the first kind it uses.
  void applyExternalTriggerRule(ExternalTriggerKind kind);
  // The source line for entries that carry the call's own line.
  int callLine() const;
  // A result holding one msg entry (err with isError) of the text.
  EvalPtr messageEntry(const std::string& text, bool isError);

  // Handlers: the registry binds one of these to each built-in name.
  // Compile-time built-ins and the waveform path.
  EvalPtr randomSeed(const Arguments& args, const ScopePtr& scope);
  EvalPtr error(const Arguments& args, const ScopePtr& scope);
  EvalPtr info(const Arguments& args, const ScopePtr& scope);
  EvalPtr generate(const Arguments& args, const ScopePtr& scope);
  // The waveform function `name` on args[first..]; a refused argument is
  // named by its index in `args`.
  // `function` is the name's registry entry (null: an unknown name).
  EvalPtr runGenerator(const WaveformGenerator::Registered* function, const std::string& name,
                       const Arguments& args, std::size_t first);

  // Plays and wave built-ins, and their helpers.
  std::shared_ptr<WaveformFront> mergeOne(const std::vector<Value>& values, int minLength,
                                          bool otherDevice);
  std::shared_ptr<WaveformFront> mergeSeveral(const std::vector<Value>& values, bool interleave,
                                              bool otherDevice);
  // The waves of an auxiliary play in channel order, silent where none.
  ArgumentList auxiliarySlots(const PlayArgs& parsed);
  // A silent wave of `samples` for a dummy play.
  void dummyWaveform(int samples);
  // playZero and playHold: a play of silence; a var length is allowed on
  // the core kinds of `varKinds`.
  EvalPtr playSilence(const Arguments& args, const std::string& name, bool hold,
                      AwgDeviceTypeMask varKinds);
  // Refuses a rate the 4-bit rate field cannot hold (-1 is the default).
  static void checkRateRange(int rate, std::size_t argumentIndex);
  EvalPtr assignWaveIndex(const Arguments& args, const ScopePtr& scope);
  EvalPtr prefetch(const Arguments& args, const ScopePtr& scope);
  EvalPtr prefetchIndexed(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWave(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveNow(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveIndexed(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveIndexedNow(const Arguments& args, const ScopePtr& scope);
  EvalPtr playAuxWave(const Arguments& args, const ScopePtr& scope);
  EvalPtr playAuxWaveIndexed(const Arguments& args, const ScopePtr& scope);
  EvalPtr playDIOWave(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveDIO(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveTlink(const Arguments& args, const ScopePtr& scope);
  EvalPtr playWaveDigTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr playZero(const Arguments& args, const ScopePtr& scope);
  EvalPtr playHold(const Arguments& args, const ScopePtr& scope);
  EvalPtr setRate(const Arguments& args, const ScopePtr& scope);
  EvalPtr setPrecompClear(const Arguments& args, const ScopePtr& scope);
  EvalPtr setWaveDIO(const Arguments& args, const ScopePtr& scope);
  EvalPtr lock(const Arguments& args, const ScopePtr& scope);
  EvalPtr unlock(const Arguments& args, const ScopePtr& scope);

  // Waits, triggers and timing.
  EvalPtr wait(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitWave(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitAnaTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitDigTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitDIOTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitTlinkTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitCntTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitDemodOscPhase(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitSineOscPhase(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitTimestamp(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitDemodSample(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitPlayQueueEmpty(const Arguments& args, const ScopePtr& scope);
  EvalPtr setTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr getTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr getAnaTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr getDigTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr now(const Arguments& args, const ScopePtr& scope);
  EvalPtr at(const Arguments& args, const ScopePtr& scope);
  EvalPtr sync(const Arguments& args, const ScopePtr& scope);

  // Instrument node writes and oscillators.
  EvalPtr setInt(const Arguments& args, const ScopePtr& scope);
  EvalPtr setDouble(const Arguments& args, const ScopePtr& scope);
  EvalPtr resetOscPhase(const Arguments& args, const ScopePtr& scope);
  EvalPtr setSinePhase(const Arguments& args, const ScopePtr& scope);
  EvalPtr incrementSinePhase(const Arguments& args, const ScopePtr& scope);
  EvalPtr configFreqSweep(const Arguments& args, const ScopePtr& scope);
  EvalPtr setSweepStep(const Arguments& args, const ScopePtr& scope);
  EvalPtr setOscFreq(const Arguments& args, const ScopePtr& scope);

  // Digital I/O, feedback, user registers, counters, readout, table entries
  // and the pseudo-random generator.
  EvalPtr setDIO(const Arguments& args, const ScopePtr& scope);
  EvalPtr getDIO(const Arguments& args, const ScopePtr& scope);
  EvalPtr getDIOTriggered(const Arguments& args, const ScopePtr& scope);
  EvalPtr getTlinkData(const Arguments& args, const ScopePtr& scope);
  EvalPtr getFeedback(const Arguments& args, const ScopePtr& scope);
  EvalPtr setID(const Arguments& args, const ScopePtr& scope);
  EvalPtr setUserReg(const Arguments& args, const ScopePtr& scope);
  EvalPtr getUserReg(const Arguments& args, const ScopePtr& scope);
  EvalPtr getSweeperLength(const Arguments& args, const ScopePtr& scope);
  EvalPtr getCnt(const Arguments& args, const ScopePtr& scope);
  EvalPtr waitQAResultTrigger(const Arguments& args, const ScopePtr& scope);
  EvalPtr getQAResult(const Arguments& args, const ScopePtr& scope);
  EvalPtr startQAResult(const Arguments& args, const ScopePtr& scope);
  EvalPtr startQAMonitor(const Arguments& args, const ScopePtr& scope);
  EvalPtr executeTableEntry(const Arguments& args, const ScopePtr& scope);
  EvalPtr setPRNGSeed(const Arguments& args, const ScopePtr& scope);
  EvalPtr getPRNGValue(const Arguments& args, const ScopePtr& scope);
  EvalPtr setPRNGRange(const Arguments& args, const ScopePtr& scope);
  EvalPtr startQA(const Arguments& args, const ScopePtr& scope);
  EvalPtr resetRTLoggerTimestamp(const Arguments& args, const ScopePtr& scope);
  // Helpers of the I/O and readout handlers: the shared body of getFeedback
  // and getTlinkData (`name`); the trigger-word pair of the older readout
  // starts; the data-source code of a table entry equal to a data type.
  EvalPtr readLinkData(const std::string& name, const Arguments& args, const ScopePtr& scope);
  EvalPtr triggerWordPair(uint32_t word, uint32_t trigger);
  std::optional<uint32_t> dataSourceCode(int64_t entry, const ScopePtr& scope) const;

  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  // The configured core kind, read where the configuration holds it: the
  // support check is inline, and the configuration is only declared here.
  const AwgDeviceType& deviceType;
  std::shared_ptr<Resources> staticResources;
  std::shared_ptr<WavetableFront> wavetableFront;
  // The merged waves of the devices of the grouping not being compiled.
  std::shared_ptr<WavetableFront> scratchWavetableFront;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<AsmCommands> asmCommands;
  std::unique_ptr<MathCompiler> mathCompiler;
  std::unique_ptr<NodeMap> nodeMap;  // built by the first node lookup
  std::unordered_map<NodeMapItem, uint32_t> nodeIndex;  // position in nodeAccessList
  NodeAccessModes nodeAccessModes;
  NodeAccessList nodeAccessList;
  WarningCallback warningCallback;
  ExternalTriggerKind externalTriggerKind = ExternalTriggerKind::none;
  std::unordered_set<std::string> waveIndexNames;  // names given by assignWaveIndex
  std::set<std::string> usedOptions;
  CallSite activeCall;  // the call being run
  // The names looked up last and what the table holds for them (null for a
  // name that is no built-in), newest first.
  struct RecentBuiltin {
    std::string name;
    const Builtin* builtin = nullptr;
  };
  static constexpr std::size_t kRecentBuiltins = 4;
  std::array<RecentBuiltin, kRecentBuiltins> recentBuiltins;
  std::size_t recentBuiltinCount = 0;
};

}  // namespace vexor
