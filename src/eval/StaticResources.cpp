#include "eval/StaticResources.h"

#include "foundation/ErrorMessages.h"

namespace vexor {

namespace {

const char* const kDeviceSampleRate = "DEVICE_SAMPLE_RATE";
// Legacy readout constants that still work but point users to startQA.
const std::string kDeprecated[] = {"AWG_MONITOR_TRIGGER", "AWG_INTEGRATION_TRIGGER",
                                   "AWG_INTEGRATION_ARM"};

bool isDeprecated(const std::string& name) {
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

// The flag is set even when the lookup fails: the program asked for the rate.
Resources::Variable* StaticResources::getVariable(const std::string& wanted) {
  if (wanted == kDeviceSampleRate) {
    deviceSampleRateUsed = true;
  }
  Variable* entry = Resources::getVariable(wanted);
  if (entry && isDeprecated(wanted)) {
    warningCallback(
        ErrorMessages::format(ErrorMessageT::deprecatedConstant, wanted, "'startQA' function"));
  }
  return entry;
}

}  // namespace vexor
