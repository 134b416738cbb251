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
// A compile sets a ceiling on the count: a block that would carry the count
// past it is handed to the compile's handler before it is taken, which
// refuses it (throws) or lets it be taken. So memory the compile may not
// hold is never taken, whoever asks for it. Without a ceiling the
// operators only count.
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
  static std::int64_t bytesHeld() noexcept { return state.held; }

  // Handed a block of `size` bytes that would carry the count past the
  // ceiling, before it is taken: throws to refuse it, or returns to let it
  // be taken.
  using OverCeiling = void (*)(void* context, std::size_t size);
  struct Ceiling {
    std::int64_t bytes = noCeiling;
    OverCeiling handler = nullptr;
    void* context = nullptr;
  };
  static constexpr std::int64_t noCeiling = INT64_MAX;
  static Ceiling ceiling() noexcept { return {state.ceilingSet, state.handler, state.context}; }
  static void setCeiling(const Ceiling& ceiling) noexcept {
    state.ceilingSet = ceiling.handler != nullptr ? ceiling.bytes : noCeiling;
    state.handler = ceiling.handler;
    state.context = ceiling.context;
    if (!state.trial.armed) state.ceiling = state.ceilingSet;
  }
  // Whether a block of `size` bytes may be taken at once: it keeps the
  // count within the ceiling, and no trial of failures counts it. Inline:
  // it is asked at every allocation.
  static bool fits(std::size_t size) noexcept {
    // In unsigned arithmetic: the count may be below zero, the ceiling the
    // largest count.
    return state.held < state.ceiling &&
           size <= static_cast<std::uint64_t>(state.ceiling) - static_cast<std::uint64_t>(state.held);
  }
  // Before a block of `size` bytes is taken: a block past the ceiling goes
  // to the handler, which may throw.
  static void admit(std::size_t size) {
    if (!fits(size)) admitPastFits(size);
  }
  // The same for a block whose taker can do without it (operator new's
  // nothrow forms): false where it is not to be taken. Never throws.
  static bool admitsWithoutThrowing(std::size_t size) noexcept { return fits(size) || admitsPastFits(size); }

  // How many blocks the system refused this thread since it started
  // (std::bad_alloc on the way; a nothrow form's block left untaken does
  // not count). The refusal may be caught where it cannot be told apart (a
  // stream's write only marks the stream bad): a compile that was refused a
  // block fails for it, whoever caught the refusal. (A block past the
  // ceiling leaves its compile's budget refused, which says so.)
  static std::uint64_t systemRefusals() noexcept { return state.systemRefusals; }
  static void refusedBySystem() noexcept { ++state.systemRefusals; }

  // A trial of the compiler's failure paths, for tests and tools only (no
  // request can start one): while it runs, the blocks this thread asks for
  // are counted, and the `failing`-th of them from its start is refused as
  // a block past the ceiling is, by the ceiling's handler, or with
  // std::bad_alloc, as the system refuses memory, where no handler is set
  // (a block of a nothrow form is not taken). With `failing` 0 the blocks
  // are only counted. Every other block is admitted as without the trial.
  // One trial at a time on a thread; the count stays readable after it.
  //
  // In the Python module the operators serve the module's own code alone:
  // the shared libraries it loads (the C++ library's compiled part, Boost)
  // take their blocks from the system, which refuses them with
  // std::bad_alloc only. A program's operators serve those libraries too:
  // a block one of them asked for (the nearest caller outside the object
  // that holds the operators lies in one) is refused as the system refuses
  // it. `onRefusal`, where given, is called right before the refusal (a
  // tool prints where the block was asked for).
  class FailureTrial {
   public:
    explicit FailureTrial(std::uint64_t failing, void (*onRefusal)() = nullptr) noexcept;
    ~FailureTrial();
    FailureTrial(const FailureTrial&) = delete;
    FailureTrial& operator=(const FailureTrial&) = delete;

    // The blocks asked for since the trial started.
    static std::uint64_t blocksAsked() noexcept { return state.trial.asked; }
    // Whether the trial's block was refused, and whether it was asked for
    // by a nothrow form.
    static bool refused() noexcept { return state.trial.refused; }
    static bool refusedWithoutThrowing() noexcept { return state.trial.refusedQuietly; }
  };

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
  static void setAside(std::int64_t bytes) noexcept { state.held -= bytes; }
  static void takeBack(std::int64_t bytes) noexcept { state.held += bytes; }

  // The operators' own: a block of operator new(size) taken or freed, and a
  // block freed without its size.
  static void taken(const void* block, std::size_t size) noexcept { state.held += bytesOf(block, size); }
  static void freed(const void* block, std::size_t size) noexcept { state.held -= bytesOf(block, size); }
  static void freed(const void* block) noexcept { state.held -= usableSize(block); }
  // The same for a block of an alignment beyond the default, which the C
  // library may place in a larger one.
  static void takenAligned(const void* block) noexcept { state.held += usableSize(block); }
  static void freedAligned(const void* block) noexcept { state.held -= usableSize(block); }

  // Whether a sanitizer's allocator serves the operators (it reserves the
  // size asked for): a build under the address or thread sanitizer, which
  // also runs everything several times slower.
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

 private:
  static std::int64_t usableSize(const void* block) noexcept;
  // The slow ways of admit and admitsWithoutThrowing: a block past the
  // ceiling, or any block while a trial counts.
  static void admitPastFits(std::size_t size);
  static bool admitsPastFits(std::size_t size) noexcept;
  // Whether the trial running refuses this block (counting it).
  static bool trialRefuses(bool throwing) noexcept;
  static bool fitsCeilingSet(std::size_t size) noexcept {
    return state.held < state.ceilingSet &&
           size <= static_cast<std::uint64_t>(state.ceilingSet) - static_cast<std::uint64_t>(state.held);
  }

  struct Trial {
    bool armed = false;
    bool refused = false;
    bool refusedQuietly = false;
    std::uint64_t failing = 0;
    std::uint64_t asked = 0;
    void (*onRefusal)() = nullptr;
  };
  // The count and its ceiling side by side, reached through one address.
  // Constant-initialised: no guard to check on the way of each allocation.
  // Defined beside the operators, so that whoever reads the count links
  // them, ahead of any other operator new the program is linked with (a
  // sanitizer's runtime comes first on the line). `ceiling` is what every
  // allocation compares with: the ceiling set, or, while a trial counts, the
  // lowest count, which sends every block the slow way.
  struct State {
    std::int64_t held = 0;
    std::int64_t ceiling = noCeiling;
    OverCeiling handler = nullptr;
    void* context = nullptr;
    std::int64_t ceilingSet = noCeiling;
    std::uint64_t systemRefusals = 0;
    Trial trial;
  };
  static constinit thread_local State state;
};

}  // namespace vexor
