#pragma once
// Sets or clears a scope's dry-run mark for as long as it lives and then puts
// back the mark it found, exceptions included: a dry run nested in another
// must leave the outer one dry.

#include "eval/Resources.h"

namespace vexor {

class DryRunMark {
 public:
  DryRunMark(Resources& scope, bool dryRun) : scope(scope), previous(scope.dryRun) {
    scope.dryRun = dryRun;
  }
  ~DryRunMark() { scope.dryRun = previous; }
  DryRunMark(const DryRunMark&) = delete;
  DryRunMark& operator=(const DryRunMark&) = delete;

 private:
  Resources& scope;
  bool previous;
};

}  // namespace vexor
