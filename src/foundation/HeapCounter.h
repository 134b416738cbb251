#pragma once
// The heap memory this thread holds, counted by the compiler's own
// `operator new` and `operator delete` (HeapCounter.cpp), through which every
// allocation of the compiler's code goes: its containers, strings, syntax
// tree, instruction lists, waves and messages alike. A compile's budget reads
// the count against its memory limit, so no holder of memory can be left
// out of it, whatever grows with the program.
//
// Each block counts what the C library reserves for it (its usable size),
// taken when it is allocated and given back when it is freed, so the count is
// the same for the same program on every run and every machine. A block
// freed by another thread than the one that took it is given back to the
// count of the thread that frees it; a compile runs on one thread, so its
// own count is exact.
//
// The operators only count: they never refuse. Whoever reads the count
// decides, at a place where refusing is safe.
//
// In the Python module the operators are bound inside the module (it exports
// nothing but its entry), so they count the module's allocations and nobody
// else's. In a program (the tests, benchmarks and fuzz targets) they replace
// the program's operators, unless it brings its own.

#include <cstddef>
#include <cstdint>

namespace vexor {

class HeapCounter {
 public:
  // What this thread took from the heap through operator new and has not
  // given back, in bytes since the thread started; it goes below zero on a
  // thread that frees more than it took (what other threads made). What a
  // compile holds is the rise since it started.
  static std::int64_t bytesHeld() noexcept { return held; }

  // What a block of operator new(size) counts.
  static std::int64_t bytesOf(const void* block, std::size_t size) noexcept {
    return size < smallestMapped ? bytesOfSmall(size) : usableSize(block);
  }
  // The same for a block below smallestMapped, wherever it lies: its size
  // with the C library's 8-byte header, rounded up to 16 bytes and at least
  // 32, less the header (its usable size). An allocator of a sanitizer
  // reserves the size itself.
  static constexpr std::int64_t bytesOfSmall(std::size_t size) noexcept {
    if (sanitizedHeap) return static_cast<std::int64_t>(size);
    const std::size_t chunk = (size + 8 + 15) & ~std::size_t{15};
    return static_cast<std::int64_t>((chunk < 32 ? 32 : chunk) - 8);
  }
  // Blocks below this size come from the C library's heap, never from a
  // mapping of their own, and their usable size follows from their size.
  static constexpr std::size_t smallestMapped = 64 * 1024;

  // A block a cache of this thread keeps for later, unused, between
  // compiles: set aside, it does not count, so that a compile counts the
  // same whether its blocks come from the cache or from the heap. Taken
  // back when the cache hands it out again, and before it is deleted.
  static void setAside(std::int64_t bytes) noexcept { held -= bytes; }
  static void takeBack(std::int64_t bytes) noexcept { held += bytes; }

  // The operators' own: a block of operator new(size) taken or freed, and a
  // block freed without its size.
  static void taken(const void* block, std::size_t size) noexcept { held += bytesOf(block, size); }
  static void freed(const void* block, std::size_t size) noexcept { held -= bytesOf(block, size); }
  static void freed(const void* block) noexcept { held -= usableSize(block); }
  // The same for a block of an alignment beyond the default, which the C
  // library may place in a larger one.
  static void takenAligned(const void* block) noexcept { held += usableSize(block); }
  static void freedAligned(const void* block) noexcept { held -= usableSize(block); }

 private:
  static std::int64_t usableSize(const void* block) noexcept;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool sanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  static constexpr bool sanitizedHeap = true;
#else
  static constexpr bool sanitizedHeap = false;
#endif
#else
  static constexpr bool sanitizedHeap = false;
#endif

  // Constant-initialised: no guard to check on the way of each allocation.
  // Defined beside the operators, so that whoever reads the count links
  // them, ahead of any other operator new the program is linked with (a
  // sanitizer's runtime comes first on the line).
  static constinit thread_local std::int64_t held;
};

}  // namespace vexor
