#pragma once
// The instructions whose form differs between the two generations of the
// sequencer core: waveform playback, the zero branch, the shifts and the
// I/O-trigger read. AsmCommands owns one encoder, chosen per compilation.

#include "device/AwgDeviceType.h"
#include "ir/AsmList.h"
#include "ir/Assembler.h"

#include <memory>
#include <string>

namespace vexor {

class AsmCommandsImpl {
 public:
  virtual ~AsmCommandsImpl() = default;

  // Whether plays carry marker bits in their play configuration.
  virtual bool isCWVFRSupported() const = 0;
  virtual AsmList::Asm wwvfq(int line) const = 0;
  virtual AsmList::Asm wprf(int line) const = 0;
  virtual AsmList::Asm wvf(AsmRegister a, AsmRegister b, int v, int line) const = 0;
  virtual AsmList::Asm wvfi(AsmRegister a, AsmRegister b, int v, int line) const = 0;
  virtual AsmList::Asm wvfs(Assembler::PlayDummyType d, AsmRegister r, int v, int line) const = 0;
  virtual AsmList::Asm wvft(AsmRegister r, int v, int line) const = 0;
  // The entry's no-optimise flag is `noOpt`.
  AsmList::Asm brz(AsmRegister r, const std::string& label, bool noOpt, int line) const {
    AsmList::Asm entry(line);
    fillBrz(entry, r, label, noOpt);
    return entry;
  }
  // The same branch written into an entry already made, in place in a list.
  virtual void fillBrz(AsmList::Asm& entry, AsmRegister r, const std::string& label,
                       bool noOpt) const = 0;
  virtual AsmList::Asm ssl(AsmRegister r, int line) const = 0;
  virtual AsmList::Asm ssr(AsmRegister r, int line) const = 0;
  virtual AsmList::Asm ldiotrig(AsmRegister r, int line) const = 0;

  // The second generation for core kinds 2, 8, 16 and 32; the first for
  // every other value, unknown ones included.
  static std::unique_ptr<AsmCommandsImpl> getInstance(AwgDeviceType type);

 protected:
  // Refuses an instruction this generation lacks: ResourcesException with
  // "<mnemonic> is not a valid opcode".
  [[noreturn]] static void refuseOpcode(const char* mnemonic);
};

}  // namespace vexor
