#pragma once
// Test helper: runs a function to its end on a thread of its own whose stack
// has the given size, as a host (a Python thread) may start one.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace vexor::test {

inline void runOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
  if (pthread_attr_setstacksize(&attributes, stackBytes) != 0) {
    pthread_attr_destroy(&attributes);
    throw std::runtime_error("pthread_attr_setstacksize failed");
  }
  pthread_t thread;
  auto body = [](void* function) -> void* {
    (*static_cast<const std::function<void()>*>(function))();
    return nullptr;
  };
  const int started = pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (started != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

}  // namespace vexor::test
