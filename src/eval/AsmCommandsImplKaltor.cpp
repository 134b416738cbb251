#include "eval/AsmCommandsImplKaltor.h"

#include "device/DeviceConstants.h"
#include "ir/RecordBuilder.h"

namespace vexor {

namespace {

const AsmRegister R0(0);

}  // namespace

bool AsmCommandsImplKaltor::isCWVFRSupported() const { return true; }

AsmList::Asm AsmCommandsImplKaltor::wwvfq(int line) const {
  return RecordBuilder(Assembler::WWVFQ).at(line);
}

// This generation has no wait for prefetches: nothing is emitted.
AsmList::Asm AsmCommandsImplKaltor::wprf(int line) const { return AsmList::Asm(line); }

// A play from register 0 takes the short form with the wave register alone.
AsmList::Asm AsmCommandsImplKaltor::wvf(AsmRegister a, AsmRegister b, int v, int line) const {
  if (b == R0) {
    return RecordBuilder(Assembler::WVFE).src(a).imm(v).at(line);
  }
  return RecordBuilder(Assembler::WVF).acc(a).src(b).imm(v).at(line);
}

AsmList::Asm AsmCommandsImplKaltor::wvfi(AsmRegister, AsmRegister, int, int) const {
  refuseOpcode("WVFI");
}

AsmList::Asm AsmCommandsImplKaltor::wvfs(Assembler::PlayDummyType d, AsmRegister r, int v,
                                         int line) const {
  return RecordBuilder(Assembler::WVFS).lead(d != 0 ? 1 : 0).src(r).imm(v).at(line);
}

AsmList::Asm AsmCommandsImplKaltor::wvft(AsmRegister r, int v, int line) const {
  return RecordBuilder(Assembler::WVFET).src(r).imm(v).at(line);
}

// A branch on register 0 is always taken: a plain jump.
AsmList::Asm AsmCommandsImplKaltor::brz(AsmRegister r, const std::string& label, bool noOpt,
                                        int line) const {
  AsmList::Asm entry = r == R0 ? RecordBuilder(Assembler::JMP).label(label).at(line)
                               : RecordBuilder(Assembler::BRZ).src(r).label(label).at(line);
  entry.optDisabled = noOpt;
  return entry;
}

AsmList::Asm AsmCommandsImplKaltor::ssl(AsmRegister r, int line) const {
  return RecordBuilder(Assembler::SSL).acc(r).src(R0).at(line);
}

AsmList::Asm AsmCommandsImplKaltor::ssr(AsmRegister r, int line) const {
  return RecordBuilder(Assembler::SSR).acc(r).src(R0).at(line);
}

AsmList::Asm AsmCommandsImplKaltor::ldiotrig(AsmRegister r, int line) const {
  return RecordBuilder(Assembler::LD)
      .dst(r)
      .imm(static_cast<int>(DeviceConstants::Register::ioTriggerKaltor))
      .at(line);
}

}  // namespace vexor
