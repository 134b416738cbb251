// One interpreter for the whole test program, which every test of the module
// runs in: an interpreter started again after it was finalised may not run
// every module.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <memory>

namespace {

class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override {
    // Every object on the C library's heap, where the sanitizers see a read
    // of one that was freed; the interpreter's own allocator hides it.
    setenv("PYTHONMALLOC", "malloc", 0);
    interpreter_ = std::make_unique<pybind11::scoped_interpreter>();
  }
  void TearDown() override { interpreter_.reset(); }

 private:
  std::unique_ptr<pybind11::scoped_interpreter> interpreter_;
};
[[maybe_unused]] ::testing::Environment* const interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

}  // namespace
