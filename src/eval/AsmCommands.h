#pragma once
// The instruction emitter of one compilation: one operation per instruction
// of the sequencer core, each returning ready list entries stamped with
// `currentLine`. It keeps records encodable: register operands are tested for
// presence, immediates that do not fit one instruction are split, and
// compile-time values are narrowed to 32 bits. Instructions whose form
// depends on the core generation go to the encoder of the target; plays,
// loads and control-flow markers leave placeholder entries owning a
// program-flow node for the wave memory planner.

#include "eval/AsmCommandsImpl.h"
#include "foundation/AddressImpl.h"
#include "frontend/Value.h"
#include "ir/AsmList.h"
#include "ir/Assembler.h"
#include "ir/Node.h"
#include "ir/PlayConfig.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
class WavetableFront;
class WaveformFront;

// Only a compile-time value itself selects the value forms of the immediate
// ALU emitters; numbers, addresses and names stay immediates.
template <typename T>
concept CompileTimeValue = std::same_as<std::remove_cvref_t<T>, Value>;

class AsmCommands {
 public:
  using MessageCallback = std::function<void(const std::string&)>;

  AsmCommands(const AWGCompilerConfig& config, std::shared_ptr<WavetableFront> wavetable,
              MessageCallback messageCallback);
  ~AsmCommands();
  AsmCommands(const AsmCommands&) = delete;
  AsmCommands& operator=(const AsmCommands&) = delete;

  // Waveform playback and configuration.
  AsmList::Asm prf(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wprf() const;
  AsmList::Asm wwvfq() const;
  AsmList::Asm sync() const;
  AsmList::Asm wwvf() const;
  AsmList::Asm cwvf(int v) const;
  AsmList::Asm cwvfr(AsmRegister r) const;
  AsmList::Asm wvf(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wvfi(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm wvfs(Assembler::PlayDummyType d, AsmRegister r, int v) const;
  AsmList::Asm wvft(AsmRegister r, int v) const;

  // Branches; `noOpt` becomes the entry's no-optimise flag.
  AsmList::Asm br(const std::string& label, bool noOpt = false) const;
  AsmList::Asm brz(AsmRegister r, const std::string& label, bool noOpt = false) const;
  AsmList::Asm brnz(AsmRegister r, const std::string& label, bool noOpt = false) const;
  AsmList::Asm brgz(AsmRegister r, const std::string& label, bool noOpt = false) const;

  // Register ALU: a = a op b.
  AsmList::Asm alur(Assembler::Command c, AsmRegister a, AsmRegister b) const;
  AsmList::Asm addr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm subr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm andr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm orr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm xnorr(AsmRegister a, AsmRegister b) const;
  AsmList::Asm ssl(AsmRegister r) const;
  AsmList::Asm ssr(AsmRegister r) const;

  // Immediate ALU on the upper bits: the immediate is taken as it is.
  AsmList::Asm aluiu(Assembler::Command c, AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm addiu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm andiu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm oriu(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList::Asm xnoriu(AsmRegister d, AsmRegister s, Immediate v) const;

  // Immediate ALU: d = s op v, split into several instructions when v does
  // not fit one. The forms taking `into` append the instructions to that
  // list: nearly every constant fits one instruction, and a list of its own
  // for it would cost an allocation per instruction.
  void alui(AsmList& into, Assembler::Command c, AsmRegister d, AsmRegister s, Immediate v) const;
  void addi(AsmList& into, AsmRegister d, AsmRegister s, Immediate v) const;
  // The same for an integer, which most callers have: no operand is built
  // for it until the record's own.
  void addi(AsmList& into, AsmRegister d, AsmRegister s, int v) const;
  AsmList alui(Assembler::Command c, AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList addi(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList andi(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList ori(AsmRegister d, AsmRegister s, Immediate v) const;
  AsmList xnori(AsmRegister d, AsmRegister s, Immediate v) const;
  // Always the two-instruction form, never optimised.
  AsmList addi32(AsmRegister d, AsmRegister s, Immediate v) const;

  // The value forms: the value narrowed by toInt32, as an integer immediate.
  template <CompileTimeValue V>
  void addi(AsmList& into, AsmRegister d, AsmRegister s, const V& v) const {
    addi(into, d, s, toInt32(v));
  }
  template <CompileTimeValue V>
  AsmList addi(AsmRegister d, AsmRegister s, const V& v) const {
    return addi(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList andi(AsmRegister d, AsmRegister s, const V& v) const {
    return andi(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList ori(AsmRegister d, AsmRegister s, const V& v) const {
    return ori(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList xnori(AsmRegister d, AsmRegister s, const V& v) const {
    return xnori(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList::Asm addiu(AsmRegister d, AsmRegister s, const V& v) const {
    return addiu(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList::Asm andiu(AsmRegister d, AsmRegister s, const V& v) const {
    return andiu(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList::Asm oriu(AsmRegister d, AsmRegister s, const V& v) const {
    return oriu(d, s, Immediate(toInt32(v)));
  }
  template <CompileTimeValue V>
  AsmList::Asm xnoriu(AsmRegister d, AsmRegister s, const V& v) const {
    return xnoriu(d, s, Immediate(toInt32(v)));
  }

  // Loads and stores of I/O and user registers.
  AsmList::Asm ld(AsmRegister r, AddressImpl<unsigned int> a) const;
  AsmList::Asm st(AsmRegister r, AddressImpl<unsigned int> a) const;
  AsmList::Asm ldio(AsmRegister r) const;
  AsmList::Asm sdio(AsmRegister r) const;
  AsmList::Asm luser(AsmRegister r, AddressImpl<unsigned int> a) const;
  AsmList::Asm suser(AsmRegister r, AddressImpl<unsigned int> a) const;
  AsmList::Asm ltrig(AsmRegister r) const;
  AsmList::Asm strig(AsmRegister r) const;
  AsmList::Asm sid(AsmRegister r) const;
  AsmList::Asm lcnt(AsmRegister r, AddressImpl<unsigned int> n) const;
  AsmList::Asm ldiotrig(AsmRegister r) const;

  // Triggers, mapping and control.
  AsmList::Asm wtrig(AsmRegister a, AsmRegister b) const;
  AsmList::Asm wtrigi(int v) const;
  AsmList smap(AsmRegister a, AsmRegister b, int v) const;
  AsmList::Asm trap() const;
  AsmList::Asm irpt() const;
  AsmList::Asm end() const;
  AsmList::Asm nop() const;
  AsmList::Asm asmZero(AsmRegister r) const;
  AsmList::Asm asmOne(AsmRegister r) const;

  // Pseudo entries, stamped with line 0.
  AsmList::Asm asmLabel(const std::string& name) const;
  AsmList::Asm asmMessage(const std::string& text, bool isError) const;

  // The emitters most programs call for most of their entries, the entry
  // made in place at the end of `into`: an entry made apart pays a move into
  // the list and the destructor of the one left behind. Each makes the same
  // entry, with the same number, as its form above.
  void br(AsmList& into, const std::string& label, bool noOpt = false) const;
  void brz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt = false) const;
  void brnz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt = false) const;
  void brgz(AsmList& into, AsmRegister r, const std::string& label, bool noOpt = false) const;
  void ld(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const;
  void st(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const;
  void luser(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const;
  void suser(AsmList& into, AsmRegister r, AddressImpl<unsigned int> a) const;
  void trap(AsmList& into) const;
  void asmZero(AsmList& into, AsmRegister r) const;
  void asmOne(AsmList& into, AsmRegister r) const;
  void asmLabel(AsmList& into, const std::string& name) const;
  // A label whose text the caller reads no more: it moves into the record.
  void asmLabel(AsmList& into, std::string&& name) const;
  AsmList::Asm asmLabel(std::string&& name) const;
  // The placeholders made for most statements, in place at the end of
  // `into`; each answers with its new node, good until the list changes.
  const std::shared_ptr<Node>& asmBranchNode(AsmList& into) const;
  const std::shared_ptr<Node>& asmSetVarPlaceholder(AsmList& into, AsmRegister r) const;

  // The value as a 32-bit integer. Beyond the signed 32-bit range the
  // message callback is told and the result saturates.
  int toInt32(const Value& v) const;

  // Placeholders: an empty entry owning a new program-flow node made for it.
  AsmList::Asm asmLoadPlaceholder() const;
  AsmList::Asm asmBranchNode() const;
  AsmList::Asm asmLoopNode() const;
  AsmList::Asm asmSetVarPlaceholder(AsmRegister r) const;
  AsmList::Asm asmRate(int rate) const;
  AsmList::Asm asmLockPlaceholder(std::shared_ptr<WaveformFront> w, int i) const;
  AsmList::Asm asmUnlockPlaceholder(std::shared_ptr<WaveformFront> w, int i) const;
  AsmList::Asm asmSyncPlaceholderDoravi() const;
  AsmList::Asm asmDummyPlay() const;
  AsmList::Asm asmSetPrecompFlags(unsigned flags) const;
  AsmList::Asm asmTable(int tableIndex, std::shared_ptr<WaveformFront> w, int deviceIndex,
                        bool secondChannel, bool now, int rate, unsigned suppress,
                        bool is4Channel, AsmRegister indexOffsetReg, int length) const;
  AsmList::Asm asmPrefetch(std::shared_ptr<WaveformFront> w, int deviceIndex, int reg,
                           int length) const;
  // A play: `waves` holds one element per device of the group (null where a
  // device plays nothing; empty leaves every slot empty). The wave of slot
  // `deviceIndex` is looked up by name in the wavetable, marked for loading
  // and, without an explicit wave index, given the play's packed word. A
  // negative `deviceIndex` or an empty slot makes a dummy play.
  AsmList::Asm asmPlay(std::vector<std::shared_ptr<WaveformFront>> waves, int deviceIndex,
                       bool secondChannel, bool now, bool hold, int rate, unsigned suppress,
                       bool is4Channel, AsmRegister indexOffsetReg, int length,
                       AsmRegister lengthReg, unsigned trigger) const;

  // The play configuration of wave `w` (null: a play without a wave).
  PlayConfig genPlayConfig(const std::shared_ptr<WaveformFront>& w, bool secondChannel,
                           bool dummy, bool now, bool hold, int rate, unsigned suppress,
                           bool is4Channel, unsigned trigger) const;

  // Synchronisation of several cores running one program.
  AsmList syncDoravi(AsmRegister a, AsmRegister b, bool leader) const;
  AsmList unsyncDoravi() const;
  AsmList::Asm asmSyncKaltor() const;
  // A real store: clears the wait register of trigger source n.
  AsmList::Asm asmWtrigLSPlaceholder(int n) const;

  // The number the first node made after this emitter would get: every
  // node of its compilation is numbered from there on.
  int32_t firstNodeId() const { return firstNodeId_; }

  // The source line stamped on the entries built next.
  int currentLine = 0;

 private:
  void splitLogic(AsmList& into, Assembler::Command combine, AsmRegister d, AsmRegister s,
                  int n) const;
  AsmList::Asm placeholder(Node::NodeType type) const;
  Node& placeholder(AsmList::Asm& entry, Node::NodeType type) const;
  void nameWave(AsmList::Asm& entry, const std::shared_ptr<WaveformFront>& w,
                int deviceIndex) const;
  void putWave(AsmList::Asm& entry, const std::shared_ptr<WaveformFront>& w, int deviceIndex) const;
  std::shared_ptr<WaveformFront> playedWave(const Node& node) const;
  void report(const std::string& text) const;

  std::shared_ptr<WavetableFront> wavetable;
  std::unique_ptr<AsmCommandsImpl> impl;
  MessageCallback messageCallback;
  int deviceCount;
  int32_t firstNodeId_ = Node::idCounter_;
};

// The two-bit marker selection of each channel (bit 0 for the first marker,
// both bits for the second) at bit 2i for channel i, ORed over the channels.
// With `secondChannel` a field below 4 moves to channel 1.
uint32_t markerBitField(const std::vector<uint8_t>& markerBitsPerChannel, uint32_t channels,
                        bool secondChannel);

// The channels a wave of `channels` channels plays on: the low bits, or the
// second channel alone for a one-channel wave with `secondChannel`.
uint32_t playChannelMask(uint32_t channels, bool secondChannel);

}  // namespace vexor
