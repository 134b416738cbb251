#pragma once
// A static scope with one predefined constant and a global scope over it, as
// a compilation sets them up, collecting the static scope's warnings.

#include "eval/GlobalResources.h"
#include "eval/StaticResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexor::testing {

class ScopeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    statics = std::make_shared<StaticResources>(
        [this](const std::string& text) { warnings.push_back(text); });
    statics->addConst("PREDEF", 7.0, VarSubType::eNONE);
    global = std::make_shared<GlobalResources>(statics);
  }

  std::vector<std::string> warnings;
  std::shared_ptr<StaticResources> statics;
  std::shared_ptr<GlobalResources> global;
};

// The text of the ResourcesException that f throws.
template <typename F>
std::string resourcesError(F&& f) {
  try {
    f();
  } catch (const ResourcesException& e) {
    return e.what();
  }
  return "<no exception>";
}

}  // namespace vexor::testing
