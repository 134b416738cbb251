#pragma once
// Appends a built-in's instructions to its result, in the order they run and
// in the terms the handlers think in: load a register, store it to an address
// of the core, take a fresh register.

#include "eval/AsmCommands.h"
#include "eval/EvalResults.h"
#include "eval/Resources.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vexor {

class BuiltinEmitter {
 public:
  BuiltinEmitter(const AsmCommands& commands, EvalResults& result)
      : commands(commands), result(result) {}

  // The next register of the compilation.
  static AsmRegister fresh() { return AsmRegister(Resources::getRegisterNumber()); }
  // Register 0, which reads zero.
  static AsmRegister zero() { return AsmRegister(0); }

  // r ← v, as an integer immediate (split when it does not fit one).
  void load(AsmRegister r, int32_t v) { commands.addi(result.asmList, r, zero(), v); }
  // r ← v for a compile-time value, narrowed to 32 bits (a warning beyond).
  void load(AsmRegister r, const Value& v) { commands.addi(result.asmList, r, zero(), v); }
  // st r → address, made in place at the end of the list.
  void store(AsmRegister r, uint32_t address) { commands.st(result.asmList, r, address); }
  // ld r ← address, made in place at the end of the list.
  void fetch(AsmRegister r, uint32_t address) { commands.ld(result.asmList, r, address); }

  // The emitters hand over new entries: they are moved in, never copied.
  void add(AsmList::Asm entry) { result.asmList.append(std::move(entry)); }
  void add(AsmList list) { result.asmList.splice(std::move(list)); }

  // Takes room for the entries the built-in is about to emit at once, so
  // that its entries are not moved again each time the list grows.
  void expect(std::size_t entries) { result.asmList.reserve(entries); }

  const AsmCommands& asmCommands() const { return commands; }

 private:
  const AsmCommands& commands;
  EvalResults& result;
};

}  // namespace vexor
