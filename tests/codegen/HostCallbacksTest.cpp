/*
 * Checks the host helpers. isCancelled on a weak_ptr answers false when the pointer is empty or
 * its owner is gone, and otherwise returns the callback's answer; the value types start from fixed
 * defaults.
 */
#include "codegen/CompilerException.h"
#include "codegen/EvalResultValue.h"
#include "codegen/HostCallbacks.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// Returns the answer fixed at construction, so each check controls what isCancelled sees.
class FixedCancel : public CancelCallback {
 public:
  explicit FixedCancel(bool answer) : answer_(answer) {}
  bool isCancelled() override { return answer_; }

 private:
  bool answer_;
};

TEST(HostCallbacksTest, AbsentOrReleasedCancelCallbackNeverCancels) {
  EXPECT_FALSE(isCancelled(std::weak_ptr<CancelCallback>()));
  std::weak_ptr<CancelCallback> released;
  {
    auto owner = std::make_shared<FixedCancel>(true);
    released = owner;
    EXPECT_TRUE(isCancelled(released));
  }
  // The owner has gone out of scope, so the expired pointer gives false even though the callback
  // would answer true.
  EXPECT_FALSE(isCancelled(released));
  auto no = std::make_shared<FixedCancel>(false);
  // The shared_ptr converts to a weak_ptr, and the callback's false is passed through.
  EXPECT_FALSE(isCancelled(no));
}

TEST(HostCallbacksTest, DefaultsOfTheValueTypes) {
  ProgressCallback progress;
  progress.setProgress(0.5);  // the base ignores it
  const EvalResultValue item;
  EXPECT_EQ(item.varType, VarType::eNOTYPE);
  EXPECT_TRUE(item.value.isUnset());
  EXPECT_FALSE(item.reg.isValid());
  EXPECT_STREQ(CompilerException().what(), "Compiler Exception");
  EXPECT_STREQ(CompilerException("stop").what(), "stop");
}

}  // namespace
}  // namespace vexor
