/*
 * First-generation encoder: each method builds one entry through AsmCommandsEntry, stamped with
 * the caller's line, or throws ResourcesException for opcodes this core lacks. Register 0 is the
 * only second operand WVFI accepts, and unlike the second generation it is no special case for
 * branches or shifts.
 */
#include "eval/AsmCommandsImplDoravi.h"

#include "device/DeviceConstants.h"
#include "eval/AsmCommandsEntry.h"
#include "eval/Resources.h"
#include "foundation/ErrorMessages.h"
#include "foundation/Exception.h"

namespace vexor {

namespace {

// Compared by equality and written as the fixed second operand of WVFI.
const AsmRegister R0(0);

}  // namespace

bool AsmCommandsImplDoravi::isCWVFRSupported() const { return false; }

// refuseOpcode never returns, so no entry is built or returned.
AsmList::Asm AsmCommandsImplDoravi::wwvfq(int) const { refuseOpcode("WWVFQ"); }

AsmList::Asm AsmCommandsImplDoravi::wprf(int line) const {
  return AsmCommandsEntry::bare(Assembler::WPRF, line);
}

AsmList::Asm AsmCommandsImplDoravi::wvf(AsmRegister a, AsmRegister b, int v, int line) const {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::WVF).acc(a).src(b).imm(v);
  return entry;
}

// The indexed play exists only with register 0 as its second operand.
AsmList::Asm AsmCommandsImplDoravi::wvfi(AsmRegister a, AsmRegister b, int v, int line) const {
  // A non-zero second register throws instead of being replaced by register 0.
  if (!(b == R0)) {
    VX_THROW(ResourcesException(
        ErrorMessages::format(ErrorMessageT::commandWithoutValidRegister, "WVFI")));
  }
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::WVFI).acc(a).src(R0).imm(v);
  return entry;
}

AsmList::Asm AsmCommandsImplDoravi::wvfs(Assembler::PlayDummyType, AsmRegister, int, int) const {
  refuseOpcode("WVFS");
}

AsmList::Asm AsmCommandsImplDoravi::wvft(AsmRegister, int, int) const { refuseOpcode("WVFT"); }

void AsmCommandsImplDoravi::fillBrz(AsmList::Asm& entry, AsmRegister r, const std::string& label,
                                   bool noOpt) const {
  AsmCommandsEntry(entry, Assembler::BRZ).src(r).label(label);
  // Set after filling because the entry builder leaves entries open to optimisation.
  entry.optDisabled = noOpt;
}

AsmList::Asm AsmCommandsImplDoravi::ssl(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  // The shifted register is both accumulator and source; the second generation uses register 0 as
  // source instead.
  AsmCommandsEntry(entry, Assembler::SSL).acc(r).src(r);
  return entry;
}

AsmList::Asm AsmCommandsImplDoravi::ssr(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::SSR).acc(r).src(r);
  return entry;
}

AsmList::Asm AsmCommandsImplDoravi::ldiotrig(AsmRegister r, int line) const {
  AsmList::Asm entry(line);
  AsmCommandsEntry(entry, Assembler::LD)
      .dst(r)
      .imm(static_cast<int>(DeviceConstants::Register::ioTriggerDoravi));
  return entry;
}

}  // namespace vexor
