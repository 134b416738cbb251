#include "eval/StaticResources.h"

#include "foundation/ErrorMessages.h"

namespace vexor {

namespace {

const char* const kDeviceSampleRate = "DEVICE_SAMPLE_RATE";
// Legacy readout constants that still work but point users to startQA.
const std::string kDeprecated[] = {"AWG_MONITOR_TRIGGER", "AWG_INTEGRATION_TRIGGER",
                                   "AWG_INTEGRATION_ARM"};

bool isDeprecated(std::string_view name) {
  for (const auto& deprecated : kDeprecated) {
    if (name == deprecated) {
      return true;
    }
  }
  return false;
}

}  // namespace

StaticResources::StaticResources(WarningCallback warningCallback)
    : Resources("static", std::weak_ptr<Resources>()), warningCallback(std::move(warningCallback)) {}

void StaticResources::addPredefined(std::string_view name, double value, VarSubType subType) {
  define(name, VarType::eCONST, Value(value), subType, true);
}

Resources::Variable* StaticResources::getVariable(const std::string& name) {
  Wanted wanted(name);
  return lookUpInRoot(wanted);
}

// The flag is set even when the lookup fails: the program asked for the rate.
Resources::Variable* StaticResources::lookUpInRoot(Wanted& wanted) {
  const std::string_view name = wanted.text;
  if (name == kDeviceSampleRate) {
    deviceSampleRateUsed = true;
  }
  Variable* entry = lookUp(wanted);
  if (entry && isDeprecated(name)) {
    warningCallback(
        ErrorMessages::format(ErrorMessageT::deprecatedConstant, std::string(name), "'startQA' function"));
  }
  return entry;
}

}  // namespace vexor
