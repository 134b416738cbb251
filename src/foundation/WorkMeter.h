#pragma once
// The work and memory of the compilation running on this thread, charged by
// whichever layer does the work, at the place where it iterates: a loop
// whose trip count the program controls (over arguments, samples,
// characters, table entries, messages, file lines) charges its trips at
// their measured price (WorkPrices.h) before it runs them, and whatever
// holds memory whose size the program controls counts it while it holds it.
// A count charged nowhere is work nobody sees, so a layer needs no
// callback from above to charge: the compile entry installs a budget as this
// thread's meter before it reads the caller's request (the code generator's
// own takes over while it compiles, with what the request spent before
// counted in), and the budget refuses (throws) once a limit would be passed.
// Without a compilation running, charges are dropped and memory is only
// counted.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vexor {

class WorkMeter {
 public:
  // The kinds of work a refusal may name as what took the most. Nodes stand
  // for the evaluations and the instruction entries they make.
  enum class Work : std::uint8_t {
    nodes,
    errors,
    names,
    copies,
    samples,
    // Waves made or assigned: their reuse keys built and looked up, their
    // table entries made.
    waves,
    // Message texts formatted and stored, the characters of their
    // arguments.
    messages,
    // The arguments of calls, evaluated and combined (a wave operation over
    // many waves costs their samples, once per argument).
    arguments,
    // The program's text scanned and parsed.
    parsing,
    // Lines and values of wave files read.
    waveFiles,
    // Scopes climbed to find a name, a function or a return value.
    scopes,
    // The caller's options text and keyword settings read.
    requestText,
    // The wave list read: its pieces joined into paths and looked up, the
    // folders they name walked, the files found registered, the warnings
    // about them written.
    waveList,
    count
  };
  // What holds the memory a refusal names.
  enum class Memory : std::uint8_t {
    samples,
    syntaxTree,
    entries,
    strings,
    waveNames,
    messages,
    // The table entries of waves made, their reuse keys and records.
    waveTable,
    // Evaluated arguments of calls, held until the call is made.
    arguments,
    count
  };

  // Charges work to this thread's compilation; throws its refusal once the
  // work limit is passed.
  static void charge(Work kind, std::uint64_t picoseconds) {
    if (current != nullptr) current->addWork(kind, picoseconds);
  }
  // Throws as charge would if that much work were added, without charging:
  // work done in one piece is refused before it starts.
  static void expect(Work kind, std::uint64_t picoseconds) {
    if (current != nullptr) current->expectWork(kind, picoseconds);
  }
  // The samples of a wave made outside the waveform generators (read from a
  // file): charged and counted as every wave's samples are, refused before
  // they are made.
  static void chargeSamples(std::uint64_t samples) {
    if (current != nullptr) current->addSamples(samples);
  }

  // Memory taken and given back. Counted per thread whether a compilation
  // runs or not (what a compilation holds is the rise since it started);
  // taking memory throws the refusal when the compilation's memory limit is
  // passed, giving it back never throws.
  static void hold(Memory kind, std::uint64_t bytes) {
    held[static_cast<std::size_t>(kind)] += static_cast<std::int64_t>(bytes);
    // Small holds are looked at together: the compilation also looks at
    // what is held every few nodes.
    takenSinceLook += bytes;
    if (takenSinceLook >= lookStride && current != nullptr) {
      takenSinceLook = 0;
      current->memoryTaken();
    }
  }
  static void release(Memory kind, std::uint64_t bytes) noexcept {
    held[static_cast<std::size_t>(kind)] -= static_cast<std::int64_t>(bytes);
  }
  static std::int64_t bytesHeld(Memory kind) { return held[static_cast<std::size_t>(kind)]; }

  // One scope passed on the way up a chain of scopes (a name looked up, a
  // function found, a return value stored): too cheap to charge one by one,
  // so only counted, and the compilation charges what was counted every few
  // nodes, each of which climbs at most the nesting depth a few times.
  static void countScopePassed() { ++scopesPassed; }
  static std::uint64_t scopesPassedSoFar() { return scopesPassed; }

  // Saturating arithmetic for charges whose factors come from the program.
  static constexpr std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > ~std::uint64_t{0} / b ? ~std::uint64_t{0} : a * b;
  }
  static constexpr std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
  }

  // Makes a meter this thread's for as long as the session lives.
  class Session {
   public:
    explicit Session(WorkMeter& meter) : previous(current) { current = &meter; }
    ~Session() { current = previous; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    WorkMeter* previous;
  };

 protected:
  WorkMeter() = default;
  ~WorkMeter() = default;
  WorkMeter(const WorkMeter&) = default;
  WorkMeter& operator=(const WorkMeter&) = default;

  virtual void addWork(Work kind, std::uint64_t picoseconds) = 0;
  virtual void expectWork(Work kind, std::uint64_t picoseconds) = 0;
  virtual void addSamples(std::uint64_t samples) = 0;
  virtual void memoryTaken() = 0;

 private:
  static constexpr std::uint64_t lookStride = 64 * 1024;

  static thread_local WorkMeter* current;
  static thread_local std::uint64_t takenSinceLook;
  static inline constinit thread_local std::uint64_t scopesPassed = 0;
  static thread_local std::array<std::int64_t, static_cast<std::size_t>(Memory::count)> held;
};

}  // namespace vexor
