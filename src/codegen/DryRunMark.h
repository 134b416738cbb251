#pragma once
// Sets or clears a scope's dry-run mark for as long as it lives and then puts
// back the mark it found, exceptions included: a dry run nested in another
// must leave the outer one dry.

#include "eval/Resources.h"
#include "foundation/ScopedValue.h"

namespace vexor {

class DryRunMark : public ScopedValue<bool> {
 public:
  DryRunMark(Resources& scope, bool dryRun) : ScopedValue(scope.dryRun, dryRun) {}
};

}  // namespace vexor
