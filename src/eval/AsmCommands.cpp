#include "eval/AsmCommands.h"

#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/AsmCommandsEntry.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"
#include "foundation/WorkMeter.h"
#include "foundation/WorkPrices.h"
#include "ir/RecordBuilder.h"
#include "waveforms/WaveformFront.h"
#include "waveforms/WavetableFront.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vexor {

namespace {

using Reg = DeviceConstants::Register;

const AsmRegister R0(0);

// Constants in this range fit the immediate field of one instruction; the
// range is one short of the field's two's-complement limits on both sides.
constexpr int kImmediateMin = -524287;
constexpr int kImmediateMax = 524286;

// A missing register operand refuses the instruction; register 0 is present.
// The command's name is only spelled out when a register is missing.
[[gnu::cold, gnu::noinline, noreturn]] void refuseMissingRegister(std::string_view what) {
  VX_THROW(ResourcesException(
      ErrorMessages::format(ErrorMessageT::commandWithoutValidRegister, std::string(what))));
}

[[gnu::cold, gnu::noinline, noreturn]] void refuseMissingRegister(Assembler::Command command) {
  refuseMissingRegister(Assembler::mnemonic(command));
}

// Inline, its refusal out of line: the check runs for every instruction
// emitted, and costs a test per register there.
template <typename What>
[[gnu::always_inline]] inline void requireRegisters(std::initializer_list<AsmRegister> registers,
                                                    What what) {
  for (const AsmRegister& r : registers) {
    if (!r.isValid()) refuseMissingRegister(what);
  }
}

// The low 12 and the high 20 bits of a constant, loaded by an addi/addiu pair.
struct SplitConstant {
  unsigned lo;
  unsigned hi;
};

SplitConstant split(int n) {
  const auto bits = static_cast<uint32_t>(n);
  return {bits & 0xFFFu, bits >> 12};
}

// The register form that combines a split constant for andi, ori and xnori.
Assembler::Command registerFormOf(Assembler::Command c) {
  switch (c) {
    case Assembler::ANDI: return Assembler::ANDR;
    case Assembler::ORI: return Assembler::ORR;
    default: return Assembler::XNORR;
  }
}

bool isImmediateAlu(Assembler::Command c) {
  return c == Assembler::ADDI || c == Assembler::ANDI || c == Assembler::ORI ||
         c == Assembler::XNORI;
}

// Appends d = s op v for an immediate form, the entry filled in the list;
// the entry is returned for the caller to mark, valid until the list changes.
AsmList::Asm& appendImmediate(AsmList& into, Assembler::Command c, AsmRegister d, AsmRegister s,
                              Immediate v, int line) {
  AsmList::Asm& entry = into.appendEmpty(line);
  AsmCommandsEntry(entry, c).dst(d).src(s).imm(std::move(v));
  return entry;
}

// The same for an integer, made into an operand only in the record: nearly
// every constant of a program takes this way, which an operand built by the
// caller and handed down would cost a construction and a destruction more.
void appendInteger(AsmList& into, Assembler::Command c, AsmRegister d, AsmRegister s, int n,
                   int line) {
  AsmCommandsEntry(into.appendEmpty(line), c).dst(d).src(s).imm(n);
}

// The records of the entries made both apart and in place, written into an
// entry already made.
void fillBranch(AsmList::Asm& entry, Assembler::Command c, AsmRegister r, const std::string& label,
                bool noOpt) {
  AsmCommandsEntry(entry, c).src(r).label(label);
  entry.optDisabled = noOpt;
}

void fillLoad(AsmList::Asm& entry, AsmRegister r, AddressImpl<unsigned int> a) {
  AsmCommandsEntry(entry, Assembler::LD).dst(r).imm(a);
}

void fillStore(AsmList::Asm& entry, AsmRegister r, AddressImpl<unsigned int> a) {
  AsmCommandsEntry(entry, Assembler::ST).src(r).imm(a);
}

// r = v for a constant that fits one instruction.
void fillConstant(AsmList::Asm& entry, AsmRegister r, int v) {
  AsmCommandsEntry(entry, Assembler::ADDI).dst(r).src(R0).imm(v);
}

// The name is copied once, into the record: the operand setter would take a
// copy of its own first, and a program has a label for every branch.
void fillLabel(AsmList::Asm& entry, const std::string& name) {
  AsmCommandsEntry(entry, Assembler::LABEL);
  entry.instruction.label = name;
}

void fillLabel(AsmList::Asm& entry, std::string&& name) {
  AsmCommandsEntry(entry, Assembler::LABEL);
  entry.instruction.label = std::move(name);
}

// Labels are pseudo entries, stamped with line 0.
constexpr int kLabelLine = 0;

// A store of register 0 to `target`, the address given as an integer.
AsmList::Asm storeZero(uint32_t target, int line) {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::ST).src(R0).imm(static_cast<int>(target));
  return entry;
}

AddressImpl<unsigned int> address(uint32_t a) { return AddressImpl<unsigned int>(a); }

// A wave slot must exist in the node it is named for.
void requireSlot(const Node& node, int deviceIndex) {
  if (deviceIndex < 0 || static_cast<std::size_t>(deviceIndex) >= node.wavesPerDev.size()) {
    VX_THROW(ResourcesException(ErrorMessages::format(ErrorMessageT::invalidDeviceNumber,
                                                      deviceIndex, node.wavesPerDev.size())));
  }
}

// Names the play's waves in the node's slots, one per wave, a slot left
// empty where a device plays nothing. The names go straight into the slots
// a new node already has (one per device of the group, as nearly every play
// names), rather than into a list of names first.
void nameSlots(WaveSlots& slots, const std::vector<std::shared_ptr<WaveformFront>>& waves) {
  if (slots.size() != waves.size()) slots = WaveSlots(waves.size());
  for (std::size_t i = 0; i < waves.size(); ++i) {
    if (waves[i]) {
      slots.set(i, waves[i]->name);
    } else {
      slots.clear(i);
    }
  }
}

}  // namespace

uint32_t markerBitField(const std::vector<uint8_t>& markerBitsPerChannel, uint32_t channels,
                        bool secondChannel) {
  // Channels past the 16th have no room in the field.
  const std::size_t count =
      std::min<std::size_t>({markerBitsPerChannel.size(), channels, std::size_t{16}});
  uint32_t field = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t b = markerBitsPerChannel[i];
    field |= ((b | (b >> 1)) & 3u) << (2 * i);
  }
  if (secondChannel && field < 4) field *= 4;
  return field;
}

uint32_t playChannelMask(uint32_t channels, bool secondChannel) {
  if (secondChannel && channels == 1) return 2;
  if (channels >= 32) return 0xFFFFFFFF;
  return (1u << channels) - 1;
}

AsmCommands::AsmCommands(const AWGCompilerConfig& config,
                         std::shared_ptr<WavetableFront> wavetable,
                         MessageCallback messageCallback)
    : wavetable(std::move(wavetable)),
      impl(AsmCommandsImpl::getInstance(config.deviceType)),
      messageCallback(std::move(messageCallback)),
      deviceCount(config.channelGrouping) {}

AsmCommands::~AsmCommands() = default;

void AsmCommands::report(const std::string& text) const {
  if (messageCallback) messageCallback(text);
}

// --- Waveform playback and configuration -----------------------------------

AsmList::Asm AsmCommands::prf(AsmRegister a, AsmRegister b, int v) const {
  requireRegisters({a, b}, "PRF");
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, Assembler::PRF).acc(a).src(b).imm(v);
  return entry;
}

AsmList::Asm AsmCommands::wprf() const {
  return AsmCommandsEntry::bare(Assembler::WPRF, currentLine);
}

AsmList::Asm AsmCommands::wwvfq() const {
  return AsmCommandsEntry::bare(Assembler::WWVFQ, currentLine);
}

AsmList::Asm AsmCommands::sync() const {
  return AsmCommandsEntry::bare(Assembler::SYNC, currentLine);
}

AsmList::Asm AsmCommands::wwvf() const {
  return AsmCommandsEntry::bare(Assembler::WWVF, currentLine);
}

AsmList::Asm AsmCommands::cwvf(int v) const {
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, Assembler::CWVF).imm(v);
  return entry;
}

AsmList::Asm AsmCommands::cwvfr(AsmRegister r) const {
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, Assembler::CWVFR).src(r);
  return entry;
}

AsmList::Asm AsmCommands::wvf(AsmRegister a, AsmRegister b, int v) const {
  requireRegisters({a}, "WVF");
  return impl->wvf(a, b, v, currentLine);
}

AsmList::Asm AsmCommands::wvfi(AsmRegister a, AsmRegister b, int v) const {
  requireRegisters({a}, "WVFI");
  return impl->wvfi(a, b, v, currentLine);
}

// The dummy flag is one bit of the instruction word; other values are
// refused before the encoder sees them. A register that is absent or 0
// plays from register 0.
AsmList::Asm AsmCommands::wvfs(Assembler::PlayDummyType d, AsmRegister r, int v) const {
  if (d != Assembler::PLAY_DUMMY && d != Assembler::PLAY_HOLD) {
    VX_THROW(ResourcesException(ErrorMessages::format(ErrorMessageT::mathInvalidArgument, "WVFS")));
  }
  const AsmRegister source = r.isValid() && int(r) > 0 ? r : R0;
  return impl->wvfs(d, source, v, currentLine);
}

AsmList::Asm AsmCommands::wvft(AsmRegister r, int v) const {
  return impl->wvft(r, v, currentLine);
}

// --- Branches ---------------------------------------------------------------

AsmList::Asm AsmCommands::br(const std::string& label, bool noOpt) const {
  return brz(R0, label, noOpt);
}

AsmList::Asm AsmCommands::brz(AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRZ");
  return impl->brz(r, label, noOpt, currentLine);
}

AsmList::Asm AsmCommands::brnz(AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRNZ");
  AsmList::Asm entry(currentLine);
  fillBranch(entry, Assembler::BRNZ, r, label, noOpt);
  return entry;
}

AsmList::Asm AsmCommands::brgz(AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRGZ");
  AsmList::Asm entry(currentLine);
  fillBranch(entry, Assembler::BRGZ, r, label, noOpt);
  return entry;
}

void AsmCommands::br(AsmList& into, const std::string& label, bool noOpt) const {
  brz(into, R0, label, noOpt);
}

void AsmCommands::brz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRZ");
  impl->fillBrz(into.appendEmpty(currentLine), r, label, noOpt);
}

void AsmCommands::brnz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRNZ");
  fillBranch(into.appendEmpty(currentLine), Assembler::BRNZ, r, label, noOpt);
}

void AsmCommands::brgz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt) const {
  requireRegisters({r}, "BRGZ");
  fillBranch(into.appendEmpty(currentLine), Assembler::BRGZ, r, label, noOpt);
}

// --- Register ALU -----------------------------------------------------------

AsmList::Asm AsmCommands::alur(Assembler::Command c, AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, c);
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, c).acc(a).src(b);
  return entry;
}

AsmList::Asm AsmCommands::addr(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "addr");
  return alur(Assembler::ADDR, a, b);
}

AsmList::Asm AsmCommands::subr(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "subr");
  return alur(Assembler::SUBR, a, b);
}

AsmList::Asm AsmCommands::andr(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "andr");
  return alur(Assembler::ANDR, a, b);
}

AsmList::Asm AsmCommands::orr(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "orr");
  return alur(Assembler::ORR, a, b);
}

AsmList::Asm AsmCommands::xnorr(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "xnorr");
  return alur(Assembler::XNORR, a, b);
}

AsmList::Asm AsmCommands::ssl(AsmRegister r) const {
  requireRegisters({r}, "SSL");
  return impl->ssl(r, currentLine);
}

AsmList::Asm AsmCommands::ssr(AsmRegister r) const {
  requireRegisters({r}, "SSR");
  return impl->ssr(r, currentLine);
}

// --- Immediate ALU ----------------------------------------------------------

AsmList::Asm AsmCommands::aluiu(Assembler::Command c, AsmRegister d, AsmRegister s,
                                Immediate v) const {
  requireRegisters({d, s}, c);
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, c).dst(d).src(s).imm(std::move(v));
  return entry;
}

AsmList::Asm AsmCommands::addiu(AsmRegister d, AsmRegister s, Immediate v) const {
  requireRegisters({d, s}, "addiu");
  return aluiu(Assembler::ADDIU, d, s, std::move(v));
}

AsmList::Asm AsmCommands::andiu(AsmRegister d, AsmRegister s, Immediate v) const {
  requireRegisters({d, s}, "andiu");
  return aluiu(Assembler::ANDIU, d, s, std::move(v));
}

AsmList::Asm AsmCommands::oriu(AsmRegister d, AsmRegister s, Immediate v) const {
  requireRegisters({d, s}, "oriu");
  return aluiu(Assembler::ORIU, d, s, std::move(v));
}

AsmList::Asm AsmCommands::xnoriu(AsmRegister d, AsmRegister s, Immediate v) const {
  requireRegisters({d, s}, "xnoriu");
  return aluiu(Assembler::XNORIU, d, s, std::move(v));
}

// d = s op v. A constant beyond one instruction is loaded as an addi/addiu
// pair: for addi the pair adds it to s directly; andi, ori and xnori build it
// and then combine it with s by their register form.
void AsmCommands::alui(AsmList& into, Assembler::Command c, AsmRegister d, AsmRegister s,
                       Immediate v) const {
  requireRegisters({d, s}, c);
  if (!isImmediateAlu(c)) {
    VX_THROW(ResourcesException(
        ErrorMessages::format(ErrorMessageT::invalidOpcode, Assembler::commandToString(c))));
  }
  const int n = int(v);
  if (n >= kImmediateMin && n <= kImmediateMax) {
    appendInteger(into, c, d, s, n, currentLine);
  } else if (c == Assembler::ADDI) {
    const SplitConstant k = split(n);
    appendImmediate(into, Assembler::ADDI, d, s, static_cast<int>(k.lo), currentLine);
    appendImmediate(into, Assembler::ADDIU, d, d, k.hi, currentLine);
  } else {
    splitLogic(into, registerFormOf(c), d, s, n);
  }
}

AsmList AsmCommands::alui(Assembler::Command c, AsmRegister d, AsmRegister s, Immediate v) const {
  AsmList list;
  alui(list, c, d, s, std::move(v));
  return list;
}

// The constant is built in d, which the register form then reads after it
// was written: when d is s as well, the constant goes into a fresh register
// instead, so that s is still intact when it is read.
void AsmCommands::splitLogic(AsmList& into, Assembler::Command combine, AsmRegister d,
                             AsmRegister s, int n) const {
  const SplitConstant k = split(n);
  const bool inPlace = d == s;
  const AsmRegister constant = inPlace ? AsmRegister(Resources::getRegisterNumber()) : d;
  appendImmediate(into, Assembler::ADDI, constant, R0, k.lo, currentLine);
  if (static_cast<uint32_t>(n) >= 0x1000u) {
    appendImmediate(into, Assembler::ADDIU, constant, constant, k.hi, currentLine);
  }
  AsmCommandsEntry(into.appendEmpty(currentLine), combine).acc(d).src(inPlace ? constant : s);
}

void AsmCommands::addi(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const {
  alui(into, Assembler::ADDI, d, s, std::move(v));
}

// An addi reads only its immediate's value: an integer makes the same
// entries as any operand of that value.
void AsmCommands::addi(AsmList& into, AsmRegister d, AsmRegister s, int v) const {
  requireRegisters({d, s}, Assembler::ADDI);
  if (v >= kImmediateMin && v <= kImmediateMax) {
    appendInteger(into, Assembler::ADDI, d, s, v, currentLine);
  } else {
    alui(into, Assembler::ADDI, d, s, Immediate(v));
  }
}

AsmList AsmCommands::addi(AsmRegister d, AsmRegister s, Immediate v) const {
  return alui(Assembler::ADDI, d, s, std::move(v));
}

AsmList AsmCommands::andi(AsmRegister d, AsmRegister s, Immediate v) const {
  return alui(Assembler::ANDI, d, s, std::move(v));
}

AsmList AsmCommands::ori(AsmRegister d, AsmRegister s, Immediate v) const {
  return alui(Assembler::ORI, d, s, std::move(v));
}

AsmList AsmCommands::xnori(AsmRegister d, AsmRegister s, Immediate v) const {
  return alui(Assembler::XNORI, d, s, std::move(v));
}

AsmList AsmCommands::addi32(AsmRegister d, AsmRegister s, Immediate v) const {
  requireRegisters({d, s}, "addi32");
  const SplitConstant k = split(int(v));
  // Each entry is marked as it is made: reading the list to mark it would
  // move its entries out of the thread's store into a vector of their own,
  // and every list it is handed up into after them.
  AsmList list;
  appendImmediate(list, Assembler::ADDI, d, s, k.lo, currentLine).optDisabled = true;
  appendImmediate(list, Assembler::ADDIU, d, d, k.hi, currentLine).optDisabled = true;
  return list;
}

// A value beyond 32 bits is narrowed with a warning. The conversion's
// exception and the warning's text cost many times the instruction, and a
// loop the compiler unrolls may narrow at every pass: they are charged.
int AsmCommands::toInt32(const Value& v) const {
  const auto narrowed = [&](int bound) {
    WorkMeter::charge(WorkMeter::Work::nodes, workPrices::narrowingWarning);
    report(ErrorMessages::format(ErrorMessageT::valueOutOfRangeForBits, v.toDouble(), 32));
    return bound;
  };
  try {
    return v.toInt();
  } catch (const boost::numeric::positive_overflow&) {
    return narrowed(std::numeric_limits<int>::max());
  } catch (const boost::numeric::negative_overflow&) {
    return narrowed(std::numeric_limits<int>::min());
  }
}

// --- Loads and stores -------------------------------------------------------

AsmList::Asm AsmCommands::ld(AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "LD");
  AsmList::Asm entry(currentLine);
  fillLoad(entry, r, a);
  return entry;
}

AsmList::Asm AsmCommands::st(AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "ST");
  AsmList::Asm entry(currentLine);
  fillStore(entry, r, a);
  return entry;
}

void AsmCommands::ld(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "LD");
  fillLoad(into.appendEmpty(currentLine), r, a);
}

void AsmCommands::st(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "ST");
  fillStore(into.appendEmpty(currentLine), r, a);
}

AsmList::Asm AsmCommands::ldio(AsmRegister r) const {
  requireRegisters({r}, "LDIO");
  return ld(r, address(Reg::dio));
}

AsmList::Asm AsmCommands::sdio(AsmRegister r) const {
  requireRegisters({r}, "SDIO");
  return st(r, address(Reg::dio));
}

AsmList::Asm AsmCommands::luser(AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "LUSER");
  return ld(r, a);
}

AsmList::Asm AsmCommands::suser(AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "SUSER");
  return st(r, a);
}

void AsmCommands::luser(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "LUSER");
  ld(into, r, a);
}

void AsmCommands::suser(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const {
  requireRegisters({r}, "SUSER");
  st(into, r, a);
}

AsmList::Asm AsmCommands::ltrig(AsmRegister r) const {
  requireRegisters({r}, "LTRIG");
  return ld(r, address(Reg::trigger));
}

AsmList::Asm AsmCommands::strig(AsmRegister r) const {
  requireRegisters({r}, "STRIG");
  return st(r, address(Reg::trigger));
}

AsmList::Asm AsmCommands::sid(AsmRegister r) const {
  requireRegisters({r}, "SDI");
  return st(r, address(Reg::id));
}

AsmList::Asm AsmCommands::lcnt(AsmRegister r, AddressImpl<unsigned int> n) const {
  requireRegisters({r}, "LCNT");
  return ld(r, address(n + Reg::counterBase));
}

AsmList::Asm AsmCommands::ldiotrig(AsmRegister r) const {
  requireRegisters({r}, "LDIOTRIG");
  return impl->ldiotrig(r, currentLine);
}

// --- Triggers, mapping and control ------------------------------------------

AsmList::Asm AsmCommands::wtrig(AsmRegister a, AsmRegister b) const {
  requireRegisters({a, b}, "WTRIG");
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, Assembler::WTRIG).acc(a).src(b);
  return entry;
}

AsmList::Asm AsmCommands::wtrigi(int v) const {
  AsmList::Asm entry(currentLine);
  AsmCommandsEntry(entry, Assembler::WTRIGI).imm(v);
  return entry;
}

AsmList AsmCommands::smap(AsmRegister a, AsmRegister b, int v) const {
  requireRegisters({a, b}, "SMAP");
  AsmList list = addi(a, R0, v);
  list.append(st(a, address(Reg::map0)));
  list.append(st(b, address(Reg::map1)));
  return list;
}

AsmList::Asm AsmCommands::trap() const {
  return AsmCommandsEntry::bare(Assembler::TRAP, currentLine);
}

void AsmCommands::trap(AsmList& into) const {
  AsmCommandsEntry(into.appendEmpty(currentLine), Assembler::TRAP);
}

AsmList::Asm AsmCommands::irpt() const {
  return AsmCommandsEntry::bare(Assembler::IRPT, currentLine);
}

AsmList::Asm AsmCommands::end() const {
  return AsmCommandsEntry::bare(Assembler::END, currentLine);
}

AsmList::Asm AsmCommands::nop() const {
  return AsmCommandsEntry::bare(Assembler::NOP, currentLine);
}

AsmList::Asm AsmCommands::asmZero(AsmRegister r) const {
  AsmList::Asm entry(currentLine);
  fillConstant(entry, r, 0);
  return entry;
}

AsmList::Asm AsmCommands::asmOne(AsmRegister r) const {
  AsmList::Asm entry(currentLine);
  fillConstant(entry, r, 1);
  return entry;
}

void AsmCommands::asmZero(AsmList& into, AsmRegister r) const {
  fillConstant(into.appendEmpty(currentLine), r, 0);
}

void AsmCommands::asmOne(AsmList& into, AsmRegister r) const {
  fillConstant(into.appendEmpty(currentLine), r, 1);
}

AsmList::Asm AsmCommands::asmLabel(const std::string& name) const {
  AsmList::Asm entry(kLabelLine);
  fillLabel(entry, name);
  return entry;
}

void AsmCommands::asmLabel(AsmList& into, const std::string& name) const {
  fillLabel(into.appendEmpty(kLabelLine), name);
}

void AsmCommands::asmLabel(AsmList& into, std::string&& name) const {
  fillLabel(into.appendEmpty(kLabelLine), std::move(name));
}

AsmList::Asm AsmCommands::asmLabel(std::string&& name) const {
  AsmList::Asm entry(kLabelLine);
  fillLabel(entry, std::move(name));
  return entry;
}

AsmList::Asm AsmCommands::asmMessage(const std::string& text, bool isError) const {
  return RecordBuilder(isError ? Assembler::ERR : Assembler::MSG).imm(Immediate(text)).at(0);
}

// --- Placeholders -----------------------------------------------------------

AsmList::Asm AsmCommands::placeholder(Node::NodeType type) const {
  AsmList::Asm entry(currentLine);
  placeholder(entry, type);
  return entry;
}

// The node of an entry made empty, numbered with the entry.
Node& AsmCommands::placeholder(AsmList::Asm& entry, Node::NodeType type) const {
  entry.node = Node::make(type, entry.id, deviceCount);
  return *entry.node;
}

// Names wave `w` in slot `deviceIndex` of the entry's node. A missing wave
// or a slot the node does not have is refused rather than dereferenced.
void AsmCommands::nameWave(AsmList::Asm& entry, const std::shared_ptr<WaveformFront>& w,
                           int deviceIndex) const {
  Node& node = *entry.node;
  if (!w) {
    VX_THROW(ResourcesException(errMsg[ErrorMessageT::uninitializedWaveform]));
  }
  requireSlot(node, deviceIndex);
  node.wavesPerDev.set(static_cast<std::size_t>(deviceIndex), w->name);
  node.deviceIndex = deviceIndex;
}

// As nameWave, and marks the wave for loading.
void AsmCommands::putWave(AsmList::Asm& entry, const std::shared_ptr<WaveformFront>& w,
                          int deviceIndex) const {
  nameWave(entry, w, deviceIndex);
  w->load = true;
}

AsmList::Asm AsmCommands::asmLoadPlaceholder() const { return placeholder(Node::NodeType::load); }

AsmList::Asm AsmCommands::asmBranchNode() const { return placeholder(Node::NodeType::branch); }

AsmList::Asm AsmCommands::asmLoopNode() const { return placeholder(Node::NodeType::loop); }

AsmList::Asm AsmCommands::asmSetVarPlaceholder(AsmRegister r) const {
  AsmList::Asm entry = placeholder(Node::NodeType::setvar);
  entry.node->indexOffsetReg = r;
  return entry;
}

const std::shared_ptr<Node>& AsmCommands::asmBranchNode(AsmList& into) const {
  AsmList::Asm& entry = into.appendEmpty(currentLine);
  placeholder(entry, Node::NodeType::branch);
  return entry.node;
}

const std::shared_ptr<Node>& AsmCommands::asmSetVarPlaceholder(AsmList& into, AsmRegister r) const {
  AsmList::Asm& entry = into.appendEmpty(currentLine);
  placeholder(entry, Node::NodeType::setvar).indexOffsetReg = r;
  return entry.node;
}

AsmList::Asm AsmCommands::asmRate(int rate) const {
  AsmList::Asm entry = placeholder(Node::NodeType::rate);
  entry.node->globalRate = rate;
  return entry;
}

AsmList::Asm AsmCommands::asmLockPlaceholder(std::shared_ptr<WaveformFront> w, int i) const {
  AsmList::Asm entry = placeholder(Node::NodeType::lock);
  nameWave(entry, w, i);
  return entry;
}

AsmList::Asm AsmCommands::asmUnlockPlaceholder(std::shared_ptr<WaveformFront> w, int i) const {
  AsmList::Asm entry = placeholder(Node::NodeType::unlock);
  nameWave(entry, w, i);
  return entry;
}

AsmList::Asm AsmCommands::asmSyncPlaceholderDoravi() const {
  return placeholder(Node::NodeType::sync_doravi);
}

AsmList::Asm AsmCommands::asmDummyPlay() const { return placeholder(Node::NodeType::dummyplay); }

AsmList::Asm AsmCommands::asmSetPrecompFlags(unsigned flags) const {
  AsmList::Asm entry = placeholder(Node::NodeType::setprecomp);
  entry.node->defaultPrecompFlags = flags;
  return entry;
}

AsmList::Asm AsmCommands::asmTable(int tableIndex, std::shared_ptr<WaveformFront> w,
                                   int deviceIndex, bool secondChannel, bool now, int rate,
                                   unsigned suppress, bool is4Channel,
                                   AsmRegister indexOffsetReg, int length) const {
  AsmList::Asm entry = placeholder(Node::NodeType::table);
  Node& node = *entry.node;
  node.config =
      genPlayConfig(w, secondChannel, false, now, false, rate, suppress, is4Channel, 0);
  node.indexOffsetReg = indexOffsetReg;
  node.length = length;
  if (w) putWave(entry, w, deviceIndex);
  node.tableIndex = tableIndex;
  return entry;
}

AsmList::Asm AsmCommands::asmPrefetch(std::shared_ptr<WaveformFront> w, int deviceIndex,
                                      int reg, int length) const {
  AsmList::Asm entry = placeholder(Node::NodeType::plainload);
  entry.node->indexOffsetReg = AsmRegister(reg);
  entry.node->length = length;
  if (w) putWave(entry, w, deviceIndex);
  return entry;
}

// The wave named in the play node's own slot, as the wavetable holds it;
// null for a negative device index or an empty slot. A slot the node does
// not have, and a name the wavetable does not know, are refused: the
// planner could find neither.
std::shared_ptr<WaveformFront> AsmCommands::playedWave(const Node& node) const {
  if (node.deviceIndex < 0) return nullptr;
  requireSlot(node, node.deviceIndex);
  const std::optional<std::string>& name =
      node.wavesPerDev[static_cast<std::size_t>(node.deviceIndex)];
  if (!name) return nullptr;
  std::shared_ptr<WaveformFront> w = wavetable ? wavetable->getWaveformByName(name) : nullptr;
  if (!w) {
    VX_THROW(ResourcesException(ErrorMessages::format(ErrorMessageT::noWaveformNamed, *name)));
  }
  return w;
}

AsmList::Asm AsmCommands::asmPlay(std::vector<std::shared_ptr<WaveformFront>> waves,
                                  int deviceIndex, bool secondChannel, bool now, bool hold,
                                  int rate, unsigned suppress, bool is4Channel,
                                  AsmRegister indexOffsetReg, int length,
                                  AsmRegister lengthReg, unsigned trigger) const {
  AsmList::Asm entry = placeholder(Node::NodeType::play);
  Node& node = *entry.node;
  if (!waves.empty()) nameSlots(node.wavesPerDev, waves);
  node.deviceIndex = deviceIndex;
  const std::shared_ptr<WaveformFront> w = playedWave(node);
  node.config =
      genPlayConfig(w, secondChannel, !w, now, hold, rate, suppress, is4Channel, trigger);
  node.indexOffsetReg = indexOffsetReg;
  node.length = length;
  node.lengthReg = lengthReg;
  if (w) {
    w->load = true;
    // A wave with an explicit index has its word set by the wave-index call.
    if (w->waveIndex < 0) w->playConfig = static_cast<int32_t>(node.config.toWord());
  }
  return entry;
}

PlayConfig AsmCommands::genPlayConfig(const std::shared_ptr<WaveformFront>& w,
                                      bool secondChannel, bool dummy, bool now, bool hold,
                                      int rate, unsigned suppress, bool is4Channel,
                                      unsigned trigger) const {
  PlayConfig config;
  config.channelMask = w ? playChannelMask(w->signal.channels, secondChannel) : 0;
  config.markerBits = w && impl->isCWVFRSupported()
                          ? markerBitField(w->signal.markerBits, w->signal.channels, secondChannel)
                          : 0;
  config.rate = rate;
  config.suppress = suppress;
  config.is4Channel = is4Channel;
  config.trigger = trigger;
  config.precompFlags = 0;
  config.now = now;
  config.hold = hold;
  config.dummy = w ? false : dummy;
  return config;
}

// --- Synchronisation --------------------------------------------------------

// The leader raises the first sync register, waits for the others, and
// clears it; the other cores wait for the leader and answer on the second.
// The 0x400000 and 0x800000 trigger masks are loaded as split constants.
AsmList AsmCommands::syncDoravi(AsmRegister a, AsmRegister b, bool leader) const {
  AsmList list;
  auto add = [&list](const AsmList& part) {
    for (const AsmList::Asm& entry : part) list.append(entry);
  };
  add(addi(b, R0, 0x400000));
  if (leader) {
    add(addi(a, R0, 1));
    list.append(suser(a, address(Reg::syncDoravi0)));
    add(addi(a, R0, 0x800000));
    list.append(wtrig(a, a));
    list.append(suser(R0, address(Reg::syncDoravi0)));
    list.append(wtrig(b, b));
    list.append(suser(R0, address(Reg::syncDoravi0)));
  } else {
    add(addi(a, R0, 0x800000));
    list.append(wtrig(a, a));
    add(addi(a, R0, 1));
    list.append(suser(a, address(Reg::syncDoravi1)));
    list.append(wtrig(b, b));
    list.append(suser(R0, address(Reg::syncDoravi1)));
  }
  return list;
}

AsmList AsmCommands::unsyncDoravi() const {
  return AsmList{storeZero(Reg::syncDoravi0, currentLine),
                 storeZero(Reg::syncDoravi1, currentLine)};
}

AsmList::Asm AsmCommands::asmSyncKaltor() const { return suser(R0, address(Reg::syncKaltor)); }

// The address is added in 32 bits with wrap-around, so no source number can
// overflow the sum.
AsmList::Asm AsmCommands::asmWtrigLSPlaceholder(int n) const {
  return storeZero(Reg::triggerWaitBase + static_cast<uint32_t>(n), currentLine);
}

}  // namespace vexor
