/*
 * Tests the isCancelled helper on weak pointers to CancelCallback, and the base ProgressCallback.
 * FixedCancel returns a constant answer, so only the pointer's lifetime decides the result.
 */
#include "foundation/HostCallbacks.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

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
  // owner has expired here, so the callback that answered true no longer counts as cancelled.
  EXPECT_FALSE(isCancelled(released));
  auto no = std::make_shared<FixedCancel>(false);
  EXPECT_FALSE(isCancelled(no));
}

TEST(HostCallbacksTest, DefaultProgressCallbackIgnoresProgress) {
  ProgressCallback progress;
  progress.setProgress(0.5);  // the base ignores it
}

}  // namespace
}  // namespace vexor
