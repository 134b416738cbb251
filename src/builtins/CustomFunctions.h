#pragma once
// The table of Kadl's built-in functions for one compilation. The code
// generator creates it with the compilation's emitter and wave tables, hands
// it the static scope at the start of every compilation, and reads back the
// instrument nodes the program wrote.

#include "device/NodeMapItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexor {

struct AWGCompilerConfig;
struct DeviceConstants;
class AsmCommands;
class Resources;
class WaveformGenerator;
class WavetableFront;

// The kind of one access to an instrument node; the numbers are written into
// the image.
enum class AccessMode : int32_t { soft = 0, direct = 1, custom = 2 };

class CustomFunctions {
 public:
  using WarningCallback = std::function<void(const std::string&)>;
  using NodeAccessList = std::vector<NodeMapItem>;
  using NodeAccessModes = std::unordered_map<NodeMapItem, std::set<AccessMode>>;

  CustomFunctions(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                  std::shared_ptr<WavetableFront> wavetableFront,
                  std::shared_ptr<WaveformGenerator> waveformGenerator,
                  std::shared_ptr<AsmCommands> asmCommands, WarningCallback warningCallback);
  ~CustomFunctions();
  CustomFunctions(const CustomFunctions&) = delete;
  CustomFunctions& operator=(const CustomFunctions&) = delete;

  // The root scope with the predefined constants of the compilation being
  // run; replaced at the start of every compilation.
  void setStaticResources(std::shared_ptr<Resources> scope) { staticResources = std::move(scope); }
  const std::shared_ptr<Resources>& getStaticResources() const { return staticResources; }

  // Each node the program wrote, once, in the order of its first access, and
  // the kinds of access recorded for it.
  const NodeAccessList& getNodeAccessList() const { return nodeAccessList; }
  const NodeAccessModes& getNodeAccessModes() const { return nodeAccessModes; }

 private:
  const AWGCompilerConfig& config;
  const DeviceConstants& deviceConstants;
  std::shared_ptr<Resources> staticResources;
  std::shared_ptr<WavetableFront> wavetableFront;
  std::shared_ptr<WaveformGenerator> waveformGenerator;
  std::shared_ptr<AsmCommands> asmCommands;
  NodeAccessModes nodeAccessModes;
  NodeAccessList nodeAccessList;
  WarningCallback warningCallback;
};

}  // namespace vexor
