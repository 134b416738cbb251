// Instrument node writes and the oscillators. A node write resolves the path
// against the node map of the core kind, checks that the node belongs to the
// sequencer being compiled, records the access for the image, and stores the
// value either directly to the node's fast address or through the soft-write
// request words and a trap. The oscillator built-ins store phase, frequency
// and sweep words to fixed addresses of the core.
#include "builtins/CustomFunctions.h"

#include "builtins/BuiltinEmitter.h"
#include "builtins/BuiltinSupport.h"
#include "builtins/CustomFunctionsException.h"
#include "builtins/CustomFunctionsValueException.h"
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "device/NodeMap.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/NumericUtils.h"
#include "frontend/Expression.h"

#include <bit>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexor {

using EvalPtr = CustomFunctions::EvalPtr;
using namespace builtin;

namespace {

// The request words of a soft write, served by the trap handler.
constexpr uint32_t softCommandAddress = 16;
constexpr uint32_t softNodeAddress = 17;
constexpr uint32_t softLowAddress = 18;
constexpr uint32_t softHighAddress = 19;
constexpr uint32_t softExtraAddress = 20;
constexpr uint32_t softHandshakeAddress = 0;  // core kind 2 reads it back before the trap
// A direct write stores the value words, then the fast address that takes them.
constexpr uint32_t directShortTargetAddress = 22;
constexpr uint32_t directLowAddress = 23;
constexpr uint32_t directLongTargetAddress = 24;
constexpr uint32_t directHighAddress = 25;
// Oscillator registers.
constexpr uint32_t phaseResetPinvelAddress = 95;
constexpr uint32_t waitCyclesAddress = 105;
constexpr uint32_t phaseResetMusaroSgAddress = 120;
constexpr uint32_t phaseResetMusaroQaAddress = 122;
constexpr uint32_t sweepOscillatorAddress = 140;
constexpr uint32_t sweepStepAddress = 141;
constexpr uint32_t startFrequencyAddress = 142;    // and 143, the high word
constexpr uint32_t frequencyStepAddress = 144;     // and 145
constexpr int32_t frequencyChangeWait = 10;        // cycles after a frequency word
constexpr double frequencyLimit = 1e9;             // Hz, either sign

constexpr double twoTo63 = 9223372036854775808.0;

EvalResultValue constantItem(const Value& v) {
  return {VarType::eCONST, VarSubType::eNONE, v, AsmRegister()};
}

// --- Path patterns ----------------------------------------------------------
// Matched by hand over the whole text: a library matcher can exhaust the
// stack on a long path, and these shapes need no backtracking.

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

// The digits after a leading run of digits ended by '/', from `from`; the
// position after that slash, or nothing.
std::optional<std::size_t> digitsThenSlash(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == from || i >= text.size() || text[i] != '/') return std::nullopt;
  return i + 1;
}

struct AbsolutePath {
  std::string device;    // decimal digits
  std::string relative;  // a key of the node map, perhaps
};

// "/" digits "/" relative, where the relative part has two characters or more
// of letters, digits, underscores and slashes and does not end in a slash.
std::optional<AbsolutePath> splitAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  const std::optional<std::size_t> rest = digitsThenSlash(path, 1);
  if (!rest) return std::nullopt;
  const std::string_view relative = std::string_view(path).substr(*rest);
  if (relative.size() < 2 || !isWordChar(relative.back())) return std::nullopt;
  for (char c : relative) {
    if (!isWordChar(c) && c != '/') return std::nullopt;
  }
  return AbsolutePath{path.substr(1, *rest - 2), std::string(relative)};
}

// For a path `prefix` digits "/" ... (prefix without regard to case): the
// digits' number and the rest after that slash.
struct NumberedNode {
  uint64_t number;
  std::string_view rest;
};
std::optional<NumberedNode> numberedNode(std::string_view path, std::string_view prefix) {
  if (!startsWithNoCase(path, prefix)) return std::nullopt;
  const std::optional<std::size_t> rest = digitsThenSlash(path, prefix.size());
  if (!rest) return std::nullopt;
  // A number beyond 64 bits fails here with the standard out-of-range error.
  const std::string_view digits = path.substr(prefix.size(), *rest - 1 - prefix.size());
  const uint64_t number = std::stoull(std::string(digits));
  return NumberedNode{number, path.substr(*rest)};
}

bool isOscillatorSelection(std::string_view path) {
  const std::optional<NumberedNode> sine = numberedNode(path, "sines/");
  return sine && sine->rest.size() == 9 && startsWithNoCase(sine->rest, "oscselect");
}

// Whether an absolute path's device is the one being compiled; the whole
// number counts, not its low 32 bits.
bool isThisDevice(const std::string& digits, int32_t deviceNumber) {
  const uint64_t number = std::stoull(digits);
  return deviceNumber >= 0 && number == static_cast<uint64_t>(deviceNumber);
}

// AWG and sine-generator nodes belong to one sequencer of the grouping:
// grouped cores share the nodes of their grouping unit.
void checkSequencerOwnsNode(const AWGCompilerConfig& config, const std::string& path) {
  const int32_t g = config.channelGrouping;
  std::optional<int32_t> owner;
  if (const auto awg = numberedNode(path, "awgs/")) {
    int32_t n = static_cast<int32_t>(awg->number);
    if (g == 2) n /= 2;
    if (g == 4) n /= 4;
    owner = n;
  } else if (const auto sine = numberedNode(path, "sines/")) {
    int32_t n = static_cast<int32_t>(sine->number);
    n /= g == 2 ? 4 : 2;
    if (g == 4) n /= 4;
    owner = n;
  }
  if (owner && *owner != config.awgIndex) {
    const int64_t sequencer = int64_t{config.deviceNumber} + int64_t{config.awgIndex} * g;
    refuseArgument(0, ErrorMessageT::sequencerCannotDriveNode, sequencer, path);
  }
}

// --- Node values ------------------------------------------------------------

uint32_t floatBits(double v) { return std::bit_cast<uint32_t>(static_cast<float>(v)); }

// The words of a compile-time value for a node of `kind`, low word first;
// `high` is set for the two-word kinds.
struct NodeWords {
  uint32_t low = 0;
  std::optional<uint32_t> high;
};

NodeWords split64(uint64_t v) {
  return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
}

class NodeWrite {
 public:
  NodeWrite(BuiltinEmitter& emit, const CustomFunctions::WarningCallback& warn,
            const std::string& fullPath, const NodeMapItem& item, AsmRegister r)
      : emit(emit), warn(warn), fullPath(fullPath), kind(item.kind()), item(item), r(r) {}

  // The value kinds the protocols know; a map entry of another kind cannot
  // be written.
  void checkKind() const {
    if (kind < 0 || kind > static_cast<int32_t>(NodeValueKind::Phase)) {
      VX_THROW(CustomFunctionsException("node '" + fullPath +
                                        "' has a value kind that cannot be written"));
    }
  }

  // Value words, then the fast address that takes them.
  void direct(const EvalResultValue& value, double sampleClock) {
    checkKind();
    const bool twoWords = item.size() == 2;
    if (value.varType == VarType::eVAR) {
      refuseRunTime(false);
      emit.store(value.reg, directLowAddress);
      if (twoWords) emit.store(BuiltinEmitter::zero(), directHighAddress);
    } else {
      const NodeWords words = wordsOf(value.value, sampleClock);
      put(words.low, directLowAddress);
      if (words.high) put(*words.high, directHighAddress);
    }
    put(item.fastAddress(), twoWords ? directLongTargetAddress : directShortTargetAddress);
  }

  // Command, node address, value words and, for the plain kinds, the extra
  // word, served by the trap that follows.
  void soft(const EvalResultValue& value, const EvalResultValue& extra, uint32_t nodeAddress,
            double sampleClock) {
    checkKind();
    const bool runTime = value.varType == VarType::eVAR;
    if (runTime) refuseRunTime(true);
    static constexpr int32_t constantCommands[] = {1, 2, 3, 4, 2, 3};
    static constexpr int32_t runTimeCommands[] = {1, 2, 12, 13};
    put(static_cast<uint32_t>(runTime ? runTimeCommands[kind] : constantCommands[kind]),
        softCommandAddress);
    put(nodeAddress, softNodeAddress);
    if (runTime) {
      emit.store(value.reg, softLowAddress);
      if (kind == static_cast<int32_t>(NodeValueKind::Int64)) {
        emit.store(BuiltinEmitter::zero(), softHighAddress);
      }
    } else {
      const NodeWords words = wordsOf(value.value, sampleClock);
      put(words.low, softLowAddress);
      if (words.high) put(*words.high, softHighAddress);
    }
    if (kind <= static_cast<int32_t>(NodeValueKind::Double)) putExtra(extra.value);
  }

 private:
  void put(uint32_t word, uint32_t address) {
    emit.load(r, static_cast<int32_t>(word));
    emit.store(r, address);
  }

  void putExtra(const Value& extra) {
    const double d = extra.toDouble();
    if (!floatEqual(d, static_cast<double>(extra.toInt()))) warnPrecision("integer");
    put(floatBits(d), softExtraAddress);
  }

  void warnPrecision(const char* wanted) {
    warn(ErrorMessages::format(ErrorMessageT::nodeDoublePrecisionLost, fullPath, wanted));
  }

  // Frequency and phase words are computed at compile time only; the direct
  // protocol also has no run-time conversion of doubles.
  void refuseRunTime(bool softWrite) {
    switch (static_cast<NodeValueKind>(kind)) {
      case NodeValueKind::Float:
      case NodeValueKind::Double:
        if (!softWrite) refuse(ErrorMessageT::nodeOnlyBySetDouble, fullPath);
        return;
      case NodeValueKind::Frequency:
        refuse(ErrorMessageT::frequencyNodeNotConst, fullPath);
      case NodeValueKind::Phase:
        refuse(ErrorMessageT::phaseNodeNotConst, fullPath);
      default:
        return;
    }
  }

  NodeWords wordsOf(const Value& v, double sampleClock) {
    switch (static_cast<NodeValueKind>(kind)) {
      case NodeValueKind::Int32: {
        const int32_t i = v.toInt();
        if (!floatEqual(v.toDouble(), static_cast<double>(i))) warnPrecision("integer");
        return {static_cast<uint32_t>(i), std::nullopt};
      }
      case NodeValueKind::Int64: return int64Words(v.toDouble());
      case NodeValueKind::Float: return {floatBits(v.toDouble()), std::nullopt};
      case NodeValueKind::Double: return split64(std::bit_cast<uint64_t>(v.toDouble()));
      case NodeValueKind::Frequency:
        return split64(static_cast<uint64_t>(NodeMap::toFrequency(v.toDouble(), sampleClock)));
      case NodeValueKind::Phase:
        return {NodeMap::toPhase(static_cast<float>(v.toDouble())), std::nullopt};
    }
    checkKind();
    return {};
  }

  // NaN, the infinities and magnitudes from 2^63 have no 64-bit integer.
  NodeWords int64Words(double d) {
    if (!(d >= -twoTo63 && d < twoTo63)) refuse(ErrorMessageT::valueOutOfRangeForBits, d, 64);
    const int64_t i = static_cast<int64_t>(d);
    if (!floatEqual(d, static_cast<double>(i))) warnPrecision("long");
    return split64(static_cast<uint64_t>(i));
  }

  BuiltinEmitter& emit;
  const CustomFunctions::WarningCallback& warn;
  const std::string& fullPath;
  int32_t kind;
  const NodeMapItem& item;
  AsmRegister r;
};

const EvalResultValue defaultExtra = constantItem(Value(1.0));

// --- Oscillators ------------------------------------------------------------

// An oscillator index of a frequency built-in: a number of the core's
// oscillators (compared as a double, so 2.5 passes and writes 2).
void checkOscillator(const EvalResultValue& oscillator, uint32_t count, const std::string& name) {
  const double d = oscillator.value.toDouble();
  if (!(d >= 0 && d <= static_cast<double>(count) - 1)) {
    refuseArgument(0, ErrorMessageT::invalidArgumentValue, 0, name);
  }
}

void checkFrequency(const EvalResultValue& frequency, int position, const std::string& name) {
  if (!(std::fabs(frequency.value.toDouble()) <= frequencyLimit)) {
    refuseArgument(0, ErrorMessageT::invalidArgumentValue, position, name);
  }
}

void checkArgumentCount(const CustomFunctions::Arguments& args, std::size_t count,
                        const std::string& name) {
  if (args.size() != count) {
    refuse(ErrorMessageT::functionExpectsExactArguments, name, count, args.size());
  }
}


// 2^n − 1 and "no bit from n up", with shifts taken modulo 32.
uint32_t lowBits(uint32_t n) { return (1u << (n % 32)) - 1; }

// The mask argument of resetOscPhase: none, or one constant.
std::optional<EvalResultValue> oscMaskArgument(const CustomFunctions::Arguments& args) {
  if (args.size() >= 2) refuse(ErrorMessageT::resetOscPhaseArgument);
  if (args.empty()) return std::nullopt;
  if (!isConstant(args[0])) refuse(ErrorMessageT::functionExpectsConst, "resetOscPhase");
  return args[0];
}

// st oscillator → the sweep's oscillator register, through a fresh register.
AsmRegister selectSweepOscillator(BuiltinEmitter& emit, const EvalResultValue& oscillator) {
  const AsmRegister r = BuiltinEmitter::fresh();
  emit.load(r, oscillator.value.toInt());
  emit.store(r, sweepOscillatorAddress);
  return r;
}

// The frequency node of an oscillator of the core being compiled.
std::string oscillatorFrequencyNode(const AWGCompilerConfig& config,
                                    const EvalResultValue& oscillator) {
  const std::string channels =
      config.deviceType == AwgDeviceType::MusaroQa ? "qachannels/" : "sgchannels/";
  return channels + std::to_string(config.awgIndex) + "/oscs/" +
         std::to_string(oscillator.value.toInt()) + "/freq";
}

}  // namespace

// --- Node lookup and the record of accessed nodes ---------------------------

void CustomFunctions::initNodeMap() {
  if (!nodeMap) nodeMap = nodeMapFor(config.deviceType);
}

// Core kind 0 has no map, so every lookup fails there.
NodeMapItem CustomFunctions::lookupNode(const std::string& path) {
  std::optional<NodeMapItem> item = findNode(path);
  if (!item) refuseArgument(0, ErrorMessageT::unknownNode, path);
  return std::move(*item);
}

std::optional<NodeMapItem> CustomFunctions::findNode(const std::string& path) {
  initNodeMap();
  return nodeMap ? nodeMap->retrieve(path) : std::nullopt;
}

// A write to a node the map may lack is recorded when the node exists. No
// exception is made when it does not: a built-in called in an unrolled loop
// would pay one at every pass.
void CustomFunctions::recordNodeIfPresent(const std::string& path) {
  if (std::optional<NodeMapItem> item = findNode(path)) addNodeAccess(*item, AccessMode::custom);
}

void CustomFunctions::addNodeAccess(const NodeMapItem& item, AccessMode mode) {
  if (!keepsRecords()) return;
  nodeAccessModes[item].insert(mode);
  if (nodeIndex.emplace(item, static_cast<uint32_t>(nodeAccessList.size())).second) {
    nodeAccessList.push_back(item);
  }
}

// A configured sample rate stands in for the core's clock; reading it marks
// the rate as used, so that the image records it.
double CustomFunctions::getSampleClock() const {
  if (staticResources && staticResources->variableExists("DEVICE_SAMPLE_RATE")) {
    return staticResources->readConst("DEVICE_SAMPLE_RATE", EDirection::eOUT).value.toDouble();
  }
  return deviceConstants.sampleClock;
}

EvalPtr CustomFunctions::writeLS64bit(uint64_t value, uint32_t lowAddress, uint32_t highAddress,
                                      const EvalPtr& result, const ScopePtr&) {
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r = BuiltinEmitter::fresh();
  emit.load(r, static_cast<int32_t>(static_cast<uint32_t>(value)));
  emit.store(r, lowAddress);
  emit.load(r, static_cast<int32_t>(static_cast<uint32_t>(value >> 32)));
  emit.store(r, highAddress);
  return result;
}

// --- The node-write engine --------------------------------------------------

EvalPtr CustomFunctions::writeToNode(const EvalResultValue& path, const EvalResultValue& value,
                                     const EvalResultValue& extra, const ScopePtr& scope) {
  auto result = EvalResults::make();
  if (path.subType == VarSubType::eARG) return result;  // a parameter: no path yet
  const std::string fullPath = path.value.toString();
  std::string relative = fullPath;
  if (const std::optional<AbsolutePath> absolute = splitAbsolute(fullPath)) {
    if (!isThisDevice(absolute->device, config.deviceNumber)) return result;
    relative = absolute->relative;
  }
  const NodeMapItem item = lookupNode(relative);
  checkSequencerOwnsNode(config, relative);
  if (isOscillatorSelection(relative) && !optionAvailable("RENA")) {
    refuseArgument(0, ErrorMessageT::nodeNeedsRenaOption, relative);
  }
  addNodeAccess(item, item.hasFastAddress() ? AccessMode::direct : AccessMode::soft);
  const AsmRegister r = BuiltinEmitter::fresh();
  BuiltinEmitter emit(*asmCommands, *result);
  NodeWrite write(emit, warningCallback, fullPath, item, r);
  if (item.hasFastAddress()) {
    write.direct(value, getSampleClock());
    return result;
  }
  write.soft(value, extra, softWriteAddress(item), getSampleClock());
  if (config.deviceType == AwgDeviceType::Kaltor) {
    const AsmRegister handshake = BuiltinEmitter::fresh();
    emit.fetch(handshake, softHandshakeAddress);
    emit.store(handshake, softHandshakeAddress);
  }
  emit.add(asmCommands->trap());
  if (config.channelGrouping >= 2) addSyncCommand(result, scope);
  return result;
}

// A register node is named by its address; any other node by its place in
// the image's node list (the place it would take, in a dry run).
uint32_t CustomFunctions::softWriteAddress(const NodeMapItem& item) const {
  if (const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(&item.target())) {
    return direct->address();
  }
  const auto found = nodeIndex.find(item);
  return found != nodeIndex.end() ? found->second : static_cast<uint32_t>(nodeAccessList.size());
}

namespace {

// The record of a node, or the standard out-of-range error that a map's at()
// throws, worded the same on every standard library.
template <typename Map>
const typename Map::mapped_type& recordOf(const Map& records, const NodeMapItem& item) {
  const auto found = records.find(item);
  if (found == records.end()) VX_THROW(std::out_of_range("unordered_map::at: key not found"));
  return found->second;
}

}  // namespace

uint32_t CustomFunctions::getNodeAddress(const NodeMapItem& item) const {
  if (const auto* direct = dynamic_cast<const DirectAddrNodeMapData*>(&item.target())) {
    return direct->address();
  }
  return recordOf(nodeIndex, item);
}

const std::set<AccessMode>& CustomFunctions::getAccessModes(const NodeMapItem& item) const {
  return recordOf(nodeAccessModes, item);
}

// --- setInt, setDouble ------------------------------------------------------

EvalPtr CustomFunctions::setInt(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("setInt", 0x07);
  if (args.size() != 2) refuse(ErrorMessageT::setIntArgumentCount);
  if (args[0].varType != VarType::eSTRING) {
    refuse(ErrorMessageT::setIntFirstArgument, str(args[0].varType));
  }
  if (args[1].varType != VarType::eVAR && !isConstant(args[1])) {
    refuse(ErrorMessageT::setIntSecondArgument, str(args[1].varType));
  }
  return writeToNode(args[0], args[1], defaultExtra, scope);
}

EvalPtr CustomFunctions::setDouble(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("setDouble", 0x07);
  if (args.size() != 2 && args.size() != 3) refuse(ErrorMessageT::setDoubleArgumentCount);
  if (args[0].varType != VarType::eSTRING) {
    refuse(ErrorMessageT::setDoubleFirstArgument, str(args[0].varType));
  }
  if (args[1].varType != VarType::eVAR && !isConstant(args[1])) {
    refuse(ErrorMessageT::setDoubleSecondArgument, str(args[1].varType));
  }
  const EvalResultValue& extra = args.size() == 3 ? args[2] : defaultExtra;
  if (!isConstant(extra)) refuse(ErrorMessageT::setDoubleThirdArgument, str(extra.varType));
  return writeToNode(args[0], args[1], extra, scope);
}

// --- Oscillator masks -------------------------------------------------------

bool CustomFunctions::oscMaskCheckMusaro(uint32_t mask) const {
  return (mask >> (deviceConstants.oscillatorCount % 32)) == 0;
}

uint32_t CustomFunctions::oscMaskSetAllMusaro() const {
  return lowBits(deviceConstants.oscillatorCount);
}

// Core kind 2 shares its oscillators among the cores of a grouping unit:
// four per core with the option RENA, one without, times the grouping.
bool CustomFunctions::oscMaskCheckKaltor(uint32_t mask) {
  const bool rena = optionAvailable("RENA");
  if (mask > (rena ? 0xFFFFu : 0xFu)) return false;
  const int32_t g = config.channelGrouping;
  const int32_t i = config.awgIndex;
  if (g == 4) return true;
  if (g == 2 && (i == 0 || i == 1)) {
    const uint32_t others = i == 0 ? (rena ? 0xFF00u : 0xCu) : (rena ? 0x00FFu : 0x3u);
    return (mask & others) == 0;
  }
  if (g == 1 && i >= 0 && i <= 3) {
    const uint32_t own = rena ? 0xFu << (4 * i) : 1u << i;
    return (mask & ((rena ? 0xFFFFu : 0xFu) & ~own)) == 0;
  }
  return false;
}

uint32_t CustomFunctions::oscMaskSetAllKaltor() {
  const bool rena = optionAvailable("RENA");
  const auto i = static_cast<uint32_t>(config.awgIndex);
  switch (config.channelGrouping) {
    case 1: return rena ? 0xFu << ((4 * i) % 32) : 1u << (i % 32);
    case 2: return rena ? 0xFFu << ((8 * i) % 32) : 3u << ((2 * i) % 32);
    case 4: return rena ? 0xFFFFu : 0xFu;
    default: return 0;
  }
}

// --- Oscillator phase -------------------------------------------------------

EvalPtr CustomFunctions::resetOscPhase(const Arguments& args, const ScopePtr& scope) {
  checkFunctionSupported("resetOscPhase", 0x3E);
  auto result = EvalResults::make();
  BuiltinEmitter emit(*asmCommands, *result);
  switch (config.deviceType) {
    case AwgDeviceType::Pinvel: {
      if (!args.empty()) refuse(ErrorMessageT::functionExpectsNoArguments, "resetOscPhase");
      const AsmRegister r = BuiltinEmitter::fresh();
      emit.load(r, 1);
      emit.store(r, phaseResetPinvelAddress);
      emit.store(BuiltinEmitter::zero(), phaseResetPinvelAddress);
      return result;
    }
    case AwgDeviceType::Kaltor: return resetKaltorOscPhase(args, scope);
    case AwgDeviceType::MusaroQa:
    case AwgDeviceType::MusaroSg:
    case AwgDeviceType::MusaroSgNx: {
      const std::optional<EvalResultValue> given = oscMaskArgument(args);
      const uint32_t mask =
          given ? static_cast<uint32_t>(given->value.toInt()) : oscMaskSetAllMusaro();
      if (!oscMaskCheckMusaro(mask)) refuse(ErrorMessageT::invalidResetOscPhaseArgument);
      const AsmRegister r = BuiltinEmitter::fresh();
      emit.load(r, static_cast<int32_t>(mask));
      emit.store(r, config.deviceType == AwgDeviceType::MusaroQa ? phaseResetMusaroQaAddress
                                                                 : phaseResetMusaroSgAddress);
      const auto wait = static_cast<int32_t>(deviceConstants.oscPhaseResetWait);
      if (wait > 0) addWaitCycles(wait, result, scope);
      return result;
    }
    default:
      refuse(ErrorMessageT::functionNotOnDevice, "resetOscPhase",
             AWGCompilerConfig::getAwgDeviceTypeString(config.deviceType));
  }
}

// Core kind 2 resets through its phase-reset node, then waits for it.
EvalPtr CustomFunctions::resetKaltorOscPhase(const Arguments& args, const ScopePtr& scope) {
  const std::optional<EvalResultValue> given = oscMaskArgument(args);
  if (given && !oscMaskCheckKaltor(static_cast<uint32_t>(given->value.toInt()))) {
    refuse(ErrorMessageT::invalidResetOscPhaseArgument);
  }
  const EvalResultValue mask =
      given ? *given : constantItem(Value(static_cast<int32_t>(oscMaskSetAllKaltor())));
  const EvalResultValue path{VarType::eSTRING, VarSubType::eNONE, Value("oscs/phasereset"),
                             AsmRegister()};
  EvalPtr result = writeToNode(path, mask, defaultExtra, scope);
  addWaitCycles(static_cast<int32_t>(deviceConstants.oscPhaseResetWait), result, scope);
  return result;
}

EvalPtr CustomFunctions::setSinePhase(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("setSinePhase", 0x32);
  return writeSinePhase("setSinePhase", 112, args);
}

EvalPtr CustomFunctions::incrementSinePhase(const Arguments& args, const ScopePtr&) {
  checkFunctionSupported("incrementSinePhase", 0x32);
  return writeSinePhase("incrementSinePhase", 114, args);
}

// Core kind 2 has two sine generators per core (at `address` and the one
// after), the musaro SG cores one.
EvalPtr CustomFunctions::writeSinePhase(const std::string& name, uint32_t address,
                                        const Arguments& args) {
  const bool twoSines = config.deviceType == AwgDeviceType::Kaltor;
  if (args.size() != (twoSines ? 2u : 1u)) {
    refuse(twoSines ? ErrorMessageT::expectsTwoConstArguments
                    : ErrorMessageT::expectsOneConstArgument,
           name);
  }
  for (const EvalResultValue& arg : args) {
    if (!isConstant(arg)) refuse(ErrorMessageT::functionExpectsConst, name);
  }
  int32_t sine = 0;
  if (twoSines) {
    sine = args[0].value.toInt();
    if (sine != 0 && sine != 1) refuse(ErrorMessageT::sineGeneratorIndex, name);
  }
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister r = BuiltinEmitter::fresh();
  const float degrees = static_cast<float>(args.back().value.toDouble());
  emit.load(r, static_cast<int32_t>(NodeMap::toPhase(degrees)));
  emit.store(r, address + static_cast<uint32_t>(sine));
  const int64_t unit = int64_t{config.awgIndex} * config.channelGrouping + config.deviceNumber;
  recordNodeIfPresent(twoSines ? "sines/" + std::to_string(unit * 2 + sine) + "/phaseshift"
                                  : "sgchannels/" + std::to_string(config.awgIndex) +
                                        "/sines/0/phaseshift");
  return result;
}

// --- Oscillator frequency and sweep -----------------------------------------

EvalPtr CustomFunctions::configFreqSweep(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "configFreqSweep";
  checkFunctionSupported(name, 0x38);
  checkArgumentCount(args, 3, name);
  for (const EvalResultValue& arg : args) {
    if (!isConstant(arg)) refuse(ErrorMessageT::functionExpectsConstConstConst, name);
  }
  checkOscillator(args[0], deviceConstants.oscillatorCount, name);
  checkFrequency(args[1], 1, name);
  checkFrequency(args[2], 2, name);
  auto result = voidResult();
  const double clock = getSampleClock();
  writeLS64bit(static_cast<uint64_t>(NodeMap::toFrequency(args[1].value.toDouble(), clock)),
               startFrequencyAddress, startFrequencyAddress + 1, result, scope);
  writeLS64bit(static_cast<uint64_t>(NodeMap::toFrequency(args[2].value.toDouble(), clock)),
               frequencyStepAddress, frequencyStepAddress + 1, result, scope);
  BuiltinEmitter emit(*asmCommands, *result);
  selectSweepOscillator(emit, args[0]);
  addWaitCycles(frequencyChangeWait, result, scope);
  if (config.deviceType != AwgDeviceType::MusaroQa) {
    recordNodeIfPresent(oscillatorFrequencyNode(config, args[0]));
  }
  return result;
}

// The result is the register that holds the oscillator index.
EvalPtr CustomFunctions::setSweepStep(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "setSweepStep";
  checkFunctionSupported(name, 0x38);
  checkArgumentCount(args, 2, name);
  const EvalResultValue& step = args[1];
  // A step that is neither var nor constant has no value to write.
  if (!isConstant(args[0]) || (step.varType != VarType::eVAR && !isConstant(step))) {
    refuse(ErrorMessageT::functionExpectsConstVar, name);
  }
  checkOscillator(args[0], deviceConstants.oscillatorCount, name);
  auto result = EvalResults::make();
  BuiltinEmitter emit(*asmCommands, *result);
  if (step.varType == VarType::eVAR) {
    emit.store(step.reg, sweepStepAddress);
  } else {
    if (step.value.toDouble() < 0) refuseArgument(0, ErrorMessageT::invalidArgumentValue, 1, name);
    const AsmRegister r = BuiltinEmitter::fresh();
    emit.load(r, step.value.toInt());
    emit.store(r, sweepStepAddress);
  }
  const AsmRegister oscillator = selectSweepOscillator(emit, args[0]);
  result->setValue(VarType::eVAR, static_cast<int>(oscillator));
  addWaitCycles(frequencyChangeWait, result, scope);
  recordNodeIfPresent(oscillatorFrequencyNode(config, args[0]));
  return result;
}

EvalPtr CustomFunctions::setOscFreq(const Arguments& args, const ScopePtr& scope) {
  const std::string name = "setOscFreq";
  checkFunctionSupported(name, 0x38);
  checkArgumentCount(args, 2, name);
  for (const EvalResultValue& arg : args) {
    if (!isConstant(arg)) refuse(ErrorMessageT::functionExpectsConstConst, name);
  }
  checkOscillator(args[0], deviceConstants.oscillatorCount, name);
  auto result = voidResult();
  BuiltinEmitter emit(*asmCommands, *result);
  const AsmRegister zeroStep = BuiltinEmitter::fresh();
  emit.load(zeroStep, 0);
  emit.store(zeroStep, sweepStepAddress);
  const int64_t word = NodeMap::toFrequency(args[1].value.toDouble(), getSampleClock());
  writeLS64bit(static_cast<uint64_t>(word), startFrequencyAddress, startFrequencyAddress + 1,
               result, scope);
  selectSweepOscillator(emit, args[0]);
  addWaitCycles(frequencyChangeWait, result, scope);
  recordNodeIfPresent(oscillatorFrequencyNode(config, args[0]));
  return result;
}

}  // namespace vexor
