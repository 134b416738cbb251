#pragma once
// The first-generation encoder (core kinds 1 and 4): no marker bits in play
// configurations, no queued wait, no wvfs or table play, and register-only
// shifts.

#include "eval/AsmCommandsImpl.h"

namespace vexor {

class AsmCommandsImplDoravi : public AsmCommandsImpl {
 public:
  bool isCWVFRSupported() const override;
  AsmList::Asm wwvfq(int line) const override;
  AsmList::Asm wprf(int line) const override;
  AsmList::Asm wvf(AsmRegister a, AsmRegister b, int v, int line) const override;
  AsmList::Asm wvfi(AsmRegister a, AsmRegister b, int v, int line) const override;
  AsmList::Asm wvfs(Assembler::PlayDummyType d, AsmRegister r, int v, int line) const override;
  AsmList::Asm wvft(AsmRegister r, int v, int line) const override;
  void fillBrz(AsmList::Asm& entry, AsmRegister r, const std::string& label,
               bool noOpt) const override;
  AsmList::Asm ssl(AsmRegister r, int line) const override;
  AsmList::Asm ssr(AsmRegister r, int line) const override;
  AsmList::Asm ldiotrig(AsmRegister r, int line) const override;
};

}  // namespace vexor
