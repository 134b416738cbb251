/*
 * Checks how a compilation's static scope answers lookups of predefined names, and that the
 * per-thread counters for registers, labels and random numbers restart with each compilation. Each
 * Compilation initialises a StaticResources for one core kind and stacks a GlobalResources on it.
 * Lookups through the global scope or its sub-scopes record use of the device sample rate and
 * report deprecated constants through the warning callback.
 */
#include "device/AWGCompilerConfig.h"
#include "device/DeviceConstants.h"
#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"

#include "ScopeFixture.h"

#include <latch>
#include <thread>

namespace vexor {
namespace {

using testing::resourcesError;

// The scopes of one compilation for core kind `kind`.
struct Compilation {
  // The lambda captures this, so a Compilation must not be copied or moved: the callback would
  // keep appending to the old object's warnings.
  explicit Compilation(AwgDeviceType kind) {
    AWGCompilerConfig config;
    config.deviceType = kind;
    statics = std::make_shared<StaticResources>(
        [this](const std::string& text) { warnings.push_back(text); });
    statics->init(config, getDeviceConstants(kind));
    global = std::make_shared<GlobalResources>(statics);
  }

  std::vector<std::string> warnings;
  std::shared_ptr<StaticResources> statics;
  std::shared_ptr<GlobalResources> global;
};

TEST(StaticResourcesTest, DeviceSampleRateUseIsRecordedOnLookup) {
  Compilation untouched(AwgDeviceType::Doravi);
  // An existence check and a read of another constant leave deviceSampleRateUsed unset.
  EXPECT_TRUE(untouched.global->variableExists("DEVICE_SAMPLE_RATE"));
  untouched.global->readConst("M_PI", EDirection::eOUT);
  EXPECT_FALSE(untouched.statics->deviceSampleRateUsed);

  Compilation read(AwgDeviceType::Doravi);
  // The lookup starts in a sub-scope and still sets the flag on the shared StaticResources.
  auto inner = read.global->createSubScope("for");
  EXPECT_EQ(inner->readConst("DEVICE_SAMPLE_RATE", EDirection::eOUT).value.toDouble(), 1.8e9);
  EXPECT_TRUE(read.statics->deviceSampleRateUsed);

  // Kaltor without a configured rate: the lookup fails but still counts.
  Compilation missing(AwgDeviceType::Kaltor);
  // The name exists on Kaltor but holds no value, so the error says uninitialized rather than
  // unknown.
  EXPECT_EQ(resourcesError([&] { missing.global->readConst("DEVICE_SAMPLE_RATE", EDirection::eOUT); }),
            "tried to access uninitialized variable 'DEVICE_SAMPLE_RATE'");
  EXPECT_TRUE(missing.statics->deviceSampleRateUsed);
}

TEST(StaticResourcesTest, DeprecatedConstantsWarnOnEveryLookup) {
  Compilation doravi(AwgDeviceType::Doravi);
  // readConst and getVariableType each add one warning, in call order, while variableExists adds
  // none.
  const auto arm = doravi.global->readConst("AWG_INTEGRATION_ARM", EDirection::eOUT);
  EXPECT_EQ(arm.value.toDouble(), 67043328.0);
  doravi.global->getVariableType("AWG_MONITOR_TRIGGER");
  EXPECT_TRUE(doravi.global->variableExists("AWG_INTEGRATION_TRIGGER"));  // no lookup
  EXPECT_EQ(doravi.warnings,
            (std::vector<std::string>{
                "constant 'AWG_INTEGRATION_ARM' is deprecated, please use 'startQA' function",
                "constant 'AWG_MONITOR_TRIGGER' is deprecated, please use 'startQA' function"}));

  // Not predefined on this core kind: an unknown name and no warning.
  Compilation kaltor(AwgDeviceType::Kaltor);
  EXPECT_EQ(resourcesError([&] { kaltor.global->getVariableType("AWG_INTEGRATION_ARM"); }),
            "tried to access unknown variable 'AWG_INTEGRATION_ARM'");
  EXPECT_TRUE(kaltor.warnings.empty());
}

TEST(StaticResourcesTest, DeprecatedLookupWithoutCallbackFails) {
  // A default WarningCallback is an empty std::function, and calling an empty std::function throws
  // std::bad_function_call.
  auto statics = std::make_shared<StaticResources>(StaticResources::WarningCallback());
  statics->addConst("AWG_MONITOR_TRIGGER", 32, VarSubType::eNONE);
  EXPECT_THROW(statics->getVariable("AWG_MONITOR_TRIGGER"), std::bad_function_call);
}

TEST(StaticResourcesTest, PredefinedNamesCannotBeRedefined) {
  Compilation c(AwgDeviceType::MusaroSg);
  // The clash with the predefined "true" is found two sub-scopes below the global scope.
  auto deep = c.global->createSubScope("a")->createSubScope("b");
  EXPECT_EQ(resourcesError([&] { deep->addCvar("true", 0.0, VarSubType::eNONE); }),
            "tried to define 'true' but it is already defined");
}

// What one compilation draws from the per-thread state.
struct Draws {
  std::vector<int> registers;
  std::vector<std::string> labels;
  std::vector<uint64_t> random;
  bool operator==(const Draws&) const = default;
};

// Three rounds interleave the three counters, and kFreshCompilation expects each sequence as if it
// had been drawn alone.
Draws draw() {
  Draws d;
  for (int i = 0; i < 3; ++i) {
    d.registers.push_back(Resources::getRegisterNumber());
    d.labels.push_back(Resources::newLabel("l"));
    d.random.push_back(GlobalResources::randomEngine()());
  }
  return d;
}

// Registers count from 1, labels from 0, and the random values match a std::mt19937_64 seeded with
// 5489, its default seed.
const Draws kFreshCompilation = [] {
  std::mt19937_64 reference(5489);
  Draws d{{1, 2, 3}, {"l0", "l1", "l2"}, {}};
  for (int i = 0; i < 3; ++i) {
    d.random.push_back(reference());
  }
  return d;
}();

TEST(GlobalResourcesTest, EachCompilationRestartsTheCounters) {
  {
    Compilation first(AwgDeviceType::Doravi);
    EXPECT_EQ(draw(), kFreshCompilation);
    // The reseeding is undone by the next Compilation, which starts the engine over.
    GlobalResources::randomEngine().seedRandom();
  }
  Compilation second(AwgDeviceType::Doravi);
  EXPECT_EQ(draw(), kFreshCompilation);
}

// Both threads set up their compilation before either draws; with shared
// counters the two could not both count from 1.
TEST(GlobalResourcesTest, CompilationsOnTwoThreadsAreIndependent) {
  Compilation mine(AwgDeviceType::Doravi);
  EXPECT_EQ(Resources::getRegisterNumber(), 1);

  std::latch ready(2);
  Draws results[2];
  auto compile = [&](int slot) {
    Compilation theirs(AwgDeviceType::MusaroSg);
    // Neither thread draws until both have built their Compilation, so each draw follows the other
    // thread's reset.
    ready.arrive_and_wait();
    results[slot] = draw();
  };
  std::thread a(compile, 0);
  std::thread b(compile, 1);
  a.join();
  b.join();
  EXPECT_EQ(results[0], kFreshCompilation);
  EXPECT_EQ(results[1], kFreshCompilation);
  // The other threads left this thread's compilation alone.
  EXPECT_EQ(Resources::getRegisterNumber(), 2);
  EXPECT_EQ(Resources::newLabel(""), "label0");
}

}  // namespace
}  // namespace vexor
