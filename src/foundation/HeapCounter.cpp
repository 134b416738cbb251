#include "foundation/HeapCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <new>
#include <string_view>

namespace vexor {

namespace {

constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// A block aligned as asked; null when the C library has none.
void* reserve(std::size_t size, std::size_t alignment) noexcept {
  if (alignment <= plain) return std::malloc(size);
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

// The standard operator's loop, for a block admitted: the new-handler may
// free memory and try again, and without one the allocation fails with
// bad_alloc.
[[gnu::always_inline]] inline void* take(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = reserve(size, alignment)) {
      if (alignment <= plain) {
        HeapCounter::taken(block, size);
      } else {
        HeapCounter::takenAligned(block);
      }
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      HeapCounter::refusedBySystem();
      throw std::bad_alloc();
    }
    handler();
  }
}

void* allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;  // every block is distinct
  HeapCounter::admit(size);
  return take(size, alignment);
}

// A block past the ceiling is not taken, and not refused either: whoever
// asks for memory that may be missing has a way without it (a sort's
// buffer), and the compile goes on.
void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  if (!HeapCounter::admitsWithoutThrowing(size)) return nullptr;
  try {
    return take(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

// The addresses of the code of the object (the program, or the module)
// that holds these operators.
struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;

  bool holds(const void* address) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    return at >= begin && at < end;
  }
};

CodeRange findOwnCode() noexcept {
  struct Search {
    std::uintptr_t marker;
    CodeRange found;
  } search{reinterpret_cast<std::uintptr_t>(&reserve), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& search = *static_cast<Search*>(data);
        CodeRange range;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
          const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
          range.begin = range.begin == 0 ? begin : std::min(range.begin, begin);
          range.end = std::max<std::uintptr_t>(range.end, begin + header.p_memsz);
        }
        if (!range.holds(reinterpret_cast<const void*>(search.marker))) return 0;
        search.found = range;
        return 1;
      },
      &search);
  return search.found;
}

CodeRange ownCode() noexcept {
  static const CodeRange range = findOwnCode();
  return range;
}

// Whether the block being refused was asked for by one of the libraries the
// compiler calls into, the C++ library's or Boost's compiled code: the
// nearest of its callers outside this object lies in one. Among the callers
// in this object may be the standard library's code instantiated here,
// which such a library calls too (a text of Boost's paths grown here). The
// program or interpreter that called the compiler (its test harness, the
// C library that started it) asks for no block of the compiler's. A block
// of the compiler's own asked for right under a library's callback counts
// as the library's: it is then refused as the system would, which the
// compiler handles as well.
bool askedByLibrary() noexcept {
  constexpr int nearestFrames = 16;
  void* frames[nearestFrames];
  const int count = ::backtrace(frames, nearestFrames);
  const CodeRange own = ownCode();
  const auto named = [](std::string_view name, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [name](std::string_view part) {
      return name.find(part) != std::string_view::npos;
    });
  };
  for (int i = 0; i < count; ++i) {
    Dl_info object{};
    if (own.holds(frames[i]) || dladdr(frames[i], &object) == 0 || object.dli_fname == nullptr) continue;
    // A sanitizer's runtime stands between the callers (its own stack walk
    // among them), and asks for nothing itself.
    if (named(object.dli_fname, {"libasan", "libubsan", "libtsan", "liblsan"})) continue;
    return named(object.dli_fname, {"libstdc++", "libboost"});
  }
  return false;
}

void deallocate(void* block) noexcept {
  if (block == nullptr) return;
  HeapCounter::freed(block);
  std::free(block);
}

void deallocate(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  HeapCounter::freed(block, size == 0 ? 1 : size);
  std::free(block);
}

void deallocateAligned(void* block) noexcept {
  if (block == nullptr) return;
  HeapCounter::freedAligned(block);
  std::free(block);
}

}  // namespace

constinit thread_local HeapCounter::State HeapCounter::state;

std::int64_t HeapCounter::usableSize(const void* block) noexcept {
  return static_cast<std::int64_t>(malloc_usable_size(const_cast<void*>(block)));
}

void HeapCounter::admitPastFits(std::size_t size) {
  if (state.trial.armed && trialRefuses(true)) {
    if (state.handler == nullptr || askedByLibrary()) {
      refusedBySystem();
      throw std::bad_alloc();
    }
    state.handler(state.context, size);
    // A handler that lets the block be taken is not how memory runs out.
    throw std::bad_alloc();
  }
  if (!fitsCeilingSet(size)) state.handler(state.context, size);
}

bool HeapCounter::admitsPastFits(std::size_t size) noexcept {
  if (state.trial.armed && trialRefuses(false)) return false;
  return fitsCeilingSet(size);
}

// The trial ends at its refusal: what follows (the failure's way out) is
// admitted as without it.
bool HeapCounter::trialRefuses(bool throwing) noexcept {
  Trial& trial = state.trial;
  ++trial.asked;
  if (trial.failing == 0 || trial.asked != trial.failing) return false;
  trial.armed = false;
  trial.refused = true;
  trial.refusedQuietly = !throwing;
  state.ceiling = state.ceilingSet;
  if (trial.onRefusal != nullptr) trial.onRefusal();
  return true;
}

HeapCounter::FailureTrial::FailureTrial(std::uint64_t failing, void (*onRefusal)()) noexcept {
  // What the refusal asks is made now: it runs inside operator new.
  (void)ownCode();
  void* frame = nullptr;
  ::backtrace(&frame, 1);
  state.trial = Trial{true, false, false, failing, 0, onRefusal};
  state.ceiling = std::numeric_limits<std::int64_t>::min();
}

HeapCounter::FailureTrial::~FailureTrial() {
  state.trial.armed = false;
  state.ceiling = state.ceilingSet;
}

}  // namespace vexor

// Every replaceable form, so that none falls back on another allocator's
// operator (whose blocks this count would not have taken). Weak: a program
// that replaces the operators itself (a test that makes allocations fail, a
// benchmark that counts them) keeps its own. But clang links its address
// sanitizer's runtime into the program whole, weak operators with it, which
// come first on the line: there these must be strong to serve the program.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KADL_COUNTING_OPERATOR
#endif
#endif
#ifndef KADL_COUNTING_OPERATOR
#define KADL_COUNTING_OPERATOR [[gnu::weak]]
#endif
KADL_COUNTING_OPERATOR void* operator new(std::size_t size) { return vexor::allocate(size, vexor::plain); }
KADL_COUNTING_OPERATOR void* operator new[](std::size_t size) { return vexor::allocate(size, vexor::plain); }
KADL_COUNTING_OPERATOR void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return vexor::allocateOrNull(size, vexor::plain);
}
KADL_COUNTING_OPERATOR void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return vexor::allocateOrNull(size, vexor::plain);
}
KADL_COUNTING_OPERATOR void* operator new(std::size_t size, std::align_val_t alignment) {
  return vexor::allocate(size, static_cast<std::size_t>(alignment));
}
KADL_COUNTING_OPERATOR void* operator new[](std::size_t size, std::align_val_t alignment) {
  return vexor::allocate(size, static_cast<std::size_t>(alignment));
}
KADL_COUNTING_OPERATOR void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return vexor::allocateOrNull(size, static_cast<std::size_t>(alignment));
}
KADL_COUNTING_OPERATOR void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return vexor::allocateOrNull(size, static_cast<std::size_t>(alignment));
}

KADL_COUNTING_OPERATOR void operator delete(void* block) noexcept { vexor::deallocate(block); }
KADL_COUNTING_OPERATOR void operator delete[](void* block) noexcept { vexor::deallocate(block); }
KADL_COUNTING_OPERATOR void operator delete(void* block, std::size_t size) noexcept { vexor::deallocate(block, size); }
KADL_COUNTING_OPERATOR void operator delete[](void* block, std::size_t size) noexcept { vexor::deallocate(block, size); }
KADL_COUNTING_OPERATOR void operator delete(void* block, const std::nothrow_t&) noexcept { vexor::deallocate(block); }
KADL_COUNTING_OPERATOR void operator delete[](void* block, const std::nothrow_t&) noexcept { vexor::deallocate(block); }
KADL_COUNTING_OPERATOR void operator delete(void* block, std::align_val_t) noexcept { vexor::deallocateAligned(block); }
KADL_COUNTING_OPERATOR void operator delete[](void* block, std::align_val_t) noexcept { vexor::deallocateAligned(block); }
KADL_COUNTING_OPERATOR void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  vexor::deallocateAligned(block);
}
KADL_COUNTING_OPERATOR void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  vexor::deallocateAligned(block);
}
KADL_COUNTING_OPERATOR void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  vexor::deallocateAligned(block);
}
KADL_COUNTING_OPERATOR void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  vexor::deallocateAligned(block);
}
