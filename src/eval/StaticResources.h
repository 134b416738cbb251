#pragma once
// The root scope of a compilation: it holds the predefined constants of the
// target, is consulted at the end of every lookup chain, records whether the
// program read the device sample rate and warns about deprecated constants.

#include "eval/Resources.h"

#include <functional>
#include <string>
#include <string_view>

namespace vexor {

struct AWGCompilerConfig;
struct DeviceConstants;

class StaticResources : public Resources {
 public:
  using WarningCallback = std::function<void(const std::string&)>;

  explicit StaticResources(WarningCallback warningCallback);

  // Defines the predefined constants of the configuration's core kind. A
  // second call on the same scope fails at its first constant (message 171).
  void init(const AWGCompilerConfig& config, const DeviceConstants& constants);

  Variable* getVariable(const std::string& name) override;

  // A predefined constant, as addConst defines it, from a name without a
  // string made for it first.
  void addPredefined(std::string_view name, double value, VarSubType subType = VarSubType::eNONE);

  bool deviceSampleRateUsed = false;
  WarningCallback warningCallback;

 protected:
  Variable* lookUpInRoot(Wanted& wanted) override;
};

}  // namespace vexor
