#pragma once
// The work of the compilation running on this thread, charged by whichever
// layer does the work, at the place where it iterates: a loop whose trip
// count the program controls (over arguments, samples, characters, table
// entries, messages, file lines) charges its trips at their measured price
// (WorkPrices.h) before it runs them. A count charged nowhere is work nobody
// sees, so a layer needs no callback from above to charge: the compile entry
// installs a budget as this thread's meter before it reads the caller's
// request (the code generator's own takes over while it compiles, with what
// the request spent before counted in), and the budget refuses (throws) once
// a limit would be passed. Without a compilation running, charges are
// dropped.
//
// Memory needs no charge: every heap block the compiler's code takes is
// counted as it is taken (HeapCounter), and the budget looks at that count
// as work is charged; the meter of the thread sets the count's ceiling, so
// that a block past it is refused before it is taken.
//
// Prices can miss: the budget also reads the thread's processor clock at its
// checks, from the request's entry on (see Entry), and stops a compile that
// used more than a ceiling of processor time, whatever was charged.

#include "foundation/HeapCounter.h"
#include "foundation/ThreadClock.h"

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
    // Plays planned in wave memory after the evaluation: their loads made
    // and placed, their instructions written and passed over again.
    planning,
    count
  };
  // What memory about to be taken in one piece is for, for a refusal to
  // name: the image is the caller's buffer, which no heap count sees; the
  // request's texts are the caller's arguments about to be converted; the
  // program's text is made of the caller's and held while the program is
  // compiled.
  enum class Memory : std::uint8_t { samples, messages, waveFileText, planning, image, requestText, programText };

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
  // Throws the compilation's refusal when `bytes` more, about to be taken in
  // one piece, would pass its memory limit: a size that a program or a file
  // gives is refused before it is allocated.
  static void expectMemory(Memory kind, std::uint64_t bytes) {
    if (current != nullptr) current->expectBytes(kind, bytes);
  }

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

  // Makes a meter this thread's for as long as the session lives; the
  // meter sets the heap count's ceiling while it is.
  class Session {
   public:
    explicit Session(WorkMeter& meter) : previous(current), previousCeiling(HeapCounter::ceiling()) {
      current = &meter;
      meter.becameCurrent();
    }
    ~Session() {
      current = previous;
      HeapCounter::setCeiling(previousCeiling);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    WorkMeter* previous;
    HeapCounter::Ceiling previousCeiling;
  };

  // Marks where the request a thread serves started, before the caller's
  // arguments are read and converted: what the budgets of the request count
  // from, its processor time and its heap count, so that the conversion
  // counts too. The outermost entry of a thread holds.
  class Entry {
   public:
    Entry() : outermost(!entered) {
      if (!outermost) return;
      entered = true;
      clockAtEntry = ThreadClock::processorNanoseconds();
      heapAtEntry = HeapCounter::bytesHeld();
    }
    ~Entry() {
      if (outermost) entered = false;
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Where the request started, or now without an entry.
    static std::uint64_t processorNanoseconds() {
      return entered ? clockAtEntry : ThreadClock::processorNanoseconds();
    }
    static std::int64_t bytesHeld() { return entered ? heapAtEntry : HeapCounter::bytesHeld(); }

   private:
    bool outermost;
    static inline constinit thread_local bool entered = false;
    static inline constinit thread_local std::uint64_t clockAtEntry = 0;
    static inline constinit thread_local std::int64_t heapAtEntry = 0;
  };

 protected:
  WorkMeter() = default;
  ~WorkMeter() = default;
  WorkMeter(const WorkMeter&) = default;
  WorkMeter& operator=(const WorkMeter&) = default;

  virtual void addWork(Work kind, std::uint64_t picoseconds) = 0;
  virtual void expectWork(Work kind, std::uint64_t picoseconds) = 0;
  virtual void addSamples(std::uint64_t samples) = 0;
  virtual void expectBytes(Memory kind, std::uint64_t bytes) = 0;
  // The meter was made the thread's: it sets the heap count's ceiling (by
  // default none).
  virtual void becameCurrent() { HeapCounter::setCeiling({}); }
  bool isCurrent() const { return current == this; }

 private:
  static thread_local WorkMeter* current;
  static inline constinit thread_local std::uint64_t scopesPassed = 0;
};

}  // namespace vexor
