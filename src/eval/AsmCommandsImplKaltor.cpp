/*
 * Second-generation encoder: each method builds one entry through AsmCommandsEntry stamped with
 * the given line, or throws for WVFI, which this core lacks. Register 0 selects shorter forms
 * here: plays from it become WVFE and zero-branches on it become JMP.
 */
#include "eval/AsmCommandsImplKaltor.h"

#include "device/DeviceConstants.h"
#include "eval/AsmCommandsEntry.h"

namespace vexor {

namespace {

// Used to pick the short play and jump forms and as the fixed shift source.
const AsmRegister R0(0);

}  // namespace

bool AsmCommandsImplKaltor::isCWVFRSupported() const { return true; }

AsmList::Asm AsmCommandsImplKaltor::wwvfq(int line) const {
  return AsmCommandsEntry::bare(Assembler::WWVFQ, line);
}

// This generation has no wait for prefetches: nothing is emitted.
AsmList::Asm AsmCommandsImplKaltor::wprf(int line) const { return AsmList::Asm(line); }

// A play from register 0 takes the short form with the wave register alone.
AsmList::Asm AsmCommandsImplKaltor::wvf(AsmRegister a, AsmRegister b, int v, int line) const {
  if (b == R0) {
    AsmList::Asm entry(line);
    // The wave register moves to the source slot; no accumulator operand is written.
    AsmCommandsEntry(entry, Assembler::WVFE).src(a).imm(v);
    return entry;
  }
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::WVF).acc(a).src(b).imm(v);
  return entry;
}

AsmList::Asm AsmCommandsImplKaltor::wvfi(AsmRegister, AsmRegister, int, int) const {
  // The indexed play is refused outright, whatever the operands.
  refuseOpcode("WVFI");
}

AsmList::Asm AsmCommandsImplKaltor::wvfs(Assembler::PlayDummyType d, AsmRegister r, int v,
                                         int line) const {
  AsmList::Asm entry(line);
  // Any non-zero dummy type is encoded as lead 1, so distinct non-zero types are not told apart
  // here.
  AsmCommandsEntry(entry, Assembler::WVFS).lead(d != 0 ? 1 : 0).src(r).imm(v);
  return entry;
}

AsmList::Asm AsmCommandsImplKaltor::wvft(AsmRegister r, int v, int line) const {
  AsmList::Asm entry(line);
  // The wvft request is written with the WVFET opcode, the register as source and v as immediate.
  AsmCommandsEntry(entry, Assembler::WVFET).src(r).imm(v);
  return entry;
}

// A branch on register 0 is always taken: a plain jump.
void AsmCommandsImplKaltor::fillBrz(AsmList::Asm& entry, AsmRegister r, const std::string& label,
                                   bool noOpt) const {
  if (r == R0) {
    AsmCommandsEntry(entry, Assembler::JMP).label(label);
  } else {
    AsmCommandsEntry(entry, Assembler::BRZ).src(r).label(label);
  }
  // Applied to both the jump and the branch form.
  entry.optDisabled = noOpt;
}

AsmList::Asm AsmCommandsImplKaltor::ssl(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  // Register 0 is the source here, where the first generation repeats the shifted register.
  AsmCommandsEntry(entry, Assembler::SSL).acc(r).src(R0);
  return entry;
}

AsmList::Asm AsmCommandsImplKaltor::ssr(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::SSR).acc(r).src(R0);
  return entry;
}

AsmList::Asm AsmCommandsImplKaltor::ldiotrig(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::LD)
      .dst(r)
      .imm(static_cast<int>(DeviceConstants::Register::ioTriggerKaltor));
  return entry;
}

}  // namespace vexor
