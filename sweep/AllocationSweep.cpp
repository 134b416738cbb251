// The allocation-failure sweep: every program of a corpus is compiled through
// the native entry again and again, each time with one more of the heap
// blocks the compile asks for refused, as the memory limit refuses a block
// (HeapCounter::FailureTrial). Memory runs out at any allocation, so each is
// a place where an exception leaves the code that asked; a structure left
// half-updated there crashes the process at the next program that runs out
// at the same place. Each run must end with the compile's memory error, or,
// where the refused block was past the compile's last, with the program's
// own outcome; it must give back every byte it held; and the next compile in
// the same process must end as a fresh one did.
//
//   allocation_sweep [--points N] [--jobs J] [--seed S] [--timeout SECONDS]
//                    PROGRAM_OR_FOLDER...
//   allocation_sweep [--points N] --seed S --k K PROGRAM
//       the sweep of one program in this process, up to the point K, with
//       the stack of the block refused there
//
// A program with no more blocks than N is tried at every block; a larger
// one at N points spread evenly with a random offset (the seed is printed,
// so that a run can be repeated). Each program runs in a process of its own,
// J at once, so that a crash, a sanitizer's report or a leak that the leak
// checker finds at the process's exit is the program's, and the others go
// on.
//
// A program is a Kadl text whose first lines may say how it is compiled:
//   // device KIRURB4
//   // options MF\nPC        (\n stands for the line feed between options)
//   // index 0
//   // settings {"samplerate": 2.0e9}    ($WAVES: the folder `waves` beside
//                                        the corpus folder)

#include "driver/CompileKadl.h"
#include "foundation/HeapCounter.h"
#include "ir/AsmList.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define KADL_STACK_TRACE() __sanitizer_print_stack_trace()
#else
#include <execinfo.h>
// Without the sanitizers, the return addresses (a debugger or addr2line
// names them).
#define KADL_STACK_TRACE()                     \
  do {                                         \
    void* frames[64];                          \
    const int count = ::backtrace(frames, 64); \
    ::backtrace_symbols_fd(frames, count, 2);  \
  } while (false)
#endif

namespace fs = std::filesystem;
using vexor::HeapCounter;

namespace {

struct Options {
  std::uint64_t points = 2000;
  unsigned jobs = 0;
  std::uint64_t seed = 0;
  unsigned timeoutSeconds = 3600;
  std::optional<std::uint64_t> onlyPoint;
  std::vector<fs::path> programs;
};

struct Program {
  fs::path path;
  std::string text;
  std::string device;
  std::string options;
  std::size_t index = 0;
  std::string settings = "{}";
};

// How one compile ended: its image and report, or its failure's text.
struct Outcome {
  bool compiled = false;
  std::string image;
  std::string text;

  bool operator==(const Outcome&) const = default;
};

// The texts a compile refused memory ends with: the memory limit's, the
// syntax tree's while it is parsed, and the system's (which an evaluation
// words as its own).
constexpr std::string_view memoryRefusals[] = {
    "compilation stopped: the program holds more than ",
    "compilation stopped: the program's syntax tree takes more than ",
    "compilation stopped: the system had no more memory to give",
    "out of memory: the program needs more memory than the compiler can take",
};

bool isMemoryError(const Outcome& outcome) {
  if (outcome.compiled || outcome.text.rfind("Compilation failed: ", 0) != 0) return false;
  return std::any_of(std::begin(memoryRefusals), std::end(memoryRefusals),
                     [&](std::string_view refusal) { return outcome.text.find(refusal) != std::string::npos; });
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Program readProgram(const fs::path& path) {
  Program program{path, readFile(path), "", "", 0, "{}"};
  const fs::path waves = fs::absolute(path.parent_path().parent_path() / "waves");
  std::istringstream lines(program.text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("// ", 0) != 0) break;
    const std::size_t space = line.find(' ', 3);
    if (space == std::string::npos) break;
    const std::string key = line.substr(3, space - 3);
    const std::string value = line.substr(space + 1);
    if (key == "device") {
      program.device = value;
    } else if (key == "options") {
      program.options = replaceAll(value, "\\n", "\n");
    } else if (key == "index") {
      program.index = std::stoul(value);
    } else if (key == "settings") {
      program.settings = replaceAll(value, "$WAVES", waves.string());
    } else {
      break;
    }
  }
  if (program.device.empty()) throw std::runtime_error(path.string() + " names no device (// device NAME)");
  return program;
}

// A failure trial around the compile alone: what the sweep itself takes to
// note the outcome is never refused.
struct Trial {
  std::uint64_t failing = 0;
  void (*onRefusal)() = nullptr;
};

Outcome compile(const Program& program, std::optional<Trial> trial = std::nullopt) {
  Outcome outcome;
  std::optional<HeapCounter::FailureTrial> running;
  try {
    if (trial) running.emplace(trial->failing, trial->onRefusal);
    auto [image, result] = vexor::compileKadl(program.text, program.device, program.options, program.index,
                                               program.settings);
    running.reset();
    outcome.compiled = true;
    outcome.image = std::move(image);
    outcome.text = std::move(result);
  } catch (const std::exception& e) {
    running.reset();
    outcome.text = e.what();
  }
  return outcome;
}

std::string summary(const Outcome& outcome) {
  std::string text = outcome.compiled ? "image of " + std::to_string(outcome.image.size()) + " bytes, " : "";
  text += outcome.text.substr(0, 400);
  if (outcome.text.size() > 400) text += "...";
  std::replace(text.begin(), text.end(), '\n', '|');
  return text;
}

// The failure points of a program of `blocks` blocks, and one past them.
std::vector<std::uint64_t> failurePoints(std::uint64_t blocks, std::uint64_t points, std::mt19937_64& random) {
  std::vector<std::uint64_t> chosen;
  if (blocks <= points) {
    for (std::uint64_t k = 1; k <= blocks; ++k) chosen.push_back(k);
  } else {
    const double step = static_cast<double>(blocks) / static_cast<double>(points);
    const double offset = std::uniform_real_distribution<double>(0, step)(random);
    for (std::uint64_t i = 0; i < points; ++i) {
      const auto k = 1 + static_cast<std::uint64_t>(offset + static_cast<double>(i) * step);
      if (chosen.empty() || chosen.back() != k) chosen.push_back(std::min(k, blocks));
    }
  }
  chosen.push_back(blocks + 1);
  return chosen;
}

class ProgramSweep {
 public:
  ProgramSweep(Program program, const Options& options) : program(std::move(program)), options(options) {}

  // Returns the faults found.
  std::uint64_t run() {
    // The first compile of the process makes the tables every compile
    // shares, and the first failure what failures share; the compile after
    // them shows what a compile holds when it is done.
    fresh = compile(program);
    (void)compile(program, Trial{1});
    if (compile(program) != fresh) fault(0, "a later compile ended otherwise than the first", compile(program));
    held = HeapCounter::bytesHeld();
    std::uint64_t blocks = 0;
    {
      const Outcome counted = compile(program, Trial{0});
      blocks = HeapCounter::FailureTrial::blocksAsked();
      if (counted != fresh) fault(0, "a compile that counted its blocks ended otherwise", counted);
    }
    checkHeld(0);
    std::mt19937_64 random(options.seed ^ std::hash<std::string>()(program.path.filename().string()));
    const std::vector<std::uint64_t> points = failurePoints(blocks, options.points, random);
    held = HeapCounter::bytesHeld();  // the list of points counts too
    for (std::uint64_t k : points) {
      // A point replayed: the points before it ran as in the sweep, so
      // that the thread's caches stand as they stood there.
      const bool replayed = options.onlyPoint == k;
      tryPoint(k, replayed);
      if (replayed) break;
    }
    std::printf("RESULT %s blocks=%llu points=%zu faults=%llu outcome=%s\n", program.path.filename().c_str(),
                static_cast<unsigned long long>(blocks), points.size(), static_cast<unsigned long long>(faults),
                fresh.compiled ? "image" : "error");
    return faults;
  }

 private:
  // What the compiles leave held is read once their outcomes are gone.
  void tryPoint(std::uint64_t k, bool showStack) {
    std::fprintf(stderr, "point %llu\n", static_cast<unsigned long long>(k));
    {
      const Outcome outcome = compile(program, Trial{k, showStack ? +[] { KADL_STACK_TRACE(); } : nullptr});
      if (!HeapCounter::FailureTrial::refused()) {
        if (outcome != fresh) fault(k, "no block was refused, and the compile ended otherwise", outcome);
      } else if (!isMemoryError(outcome) &&
                 !(HeapCounter::FailureTrial::refusedWithoutThrowing() && outcome == fresh)) {
        fault(k, "a refused block did not end in the memory error", outcome);
      }
    }
    checkHeld(k);
    {
      const Outcome next = compile(program);
      if (next != fresh) fault(k, "the next compile ended otherwise than a fresh one", next);
    }
    checkHeld(k);
  }

  void checkHeld(std::uint64_t k) {
    // No list is left holding entries of the thread's store.
    if (const std::size_t stored = vexor::AsmList::storedEntries(); stored != 0) {
      fault(k, "the compile left " + std::to_string(stored) + " entries taken in the thread's instruction store",
            Outcome{});
    }
    // What the thread keeps between compiles is set aside from the count,
    // but for the slabs the thread cuts program-flow nodes from: the one it
    // cuts from stays, wherever the last compile left off in it, and so
    // does one that a node kept by a cache lies in (a build under the
    // address sanitizer gives each node a block of its own).
    const std::int64_t now = HeapCounter::bytesHeld();
    if (std::abs(now - held) <= keptBetweenCompiles) return;
    fault(k, "the compile left " + std::to_string(now - held) + " bytes held", Outcome{});
    held = now;
  }

  void fault(std::uint64_t k, const std::string& what, const Outcome& outcome) {
    ++faults;
    if (faults > maxFaultsShown) return;
    std::printf("FAULT %s k=%llu: %s\n  got: %s\n  fresh: %s\n", program.path.filename().c_str(),
                static_cast<unsigned long long>(k), what.c_str(), summary(outcome).c_str(), summary(fresh).c_str());
    std::fflush(stdout);
  }

  static constexpr std::int64_t keptBetweenCompiles = HeapCounter::sanitizedHeap ? 0 : 4 * 32 * 1024;
  static constexpr std::uint64_t maxFaultsShown = 20;
  Program program;
  const Options& options;
  Outcome fresh;
  std::int64_t held = 0;
  std::uint64_t faults = 0;
};

std::vector<fs::path> programsIn(const std::vector<fs::path>& paths) {
  std::vector<fs::path> found;
  for (const fs::path& path : paths) {
    if (!fs::is_directory(path)) {
      found.push_back(path);
      continue;
    }
    std::vector<fs::path> inFolder;
    for (const auto& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file() && entry.path().extension() == ".kadl") inFolder.push_back(entry.path());
    }
    std::sort(inFolder.begin(), inFolder.end());
    found.insert(found.end(), inFolder.begin(), inFolder.end());
  }
  return found;
}

// A home of the process's own: the native entry finds the default wave
// folder under it.
void setHome(const fs::path& folder) {
  fs::create_directories(folder / "home");
  ::setenv("HOME", (folder / "home").c_str(), 1);
}

struct Child {
  pid_t pid;
  fs::path program;
  fs::path log;
  std::chrono::steady_clock::time_point started;
};

// Runs one program's sweep in a child whose output goes to `log`; the child
// ends with the number of faults (at most 100) as its status, or as the
// sanitizers end it.
pid_t startChild(const fs::path& program, const fs::path& log, const Options& options) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) std::_Exit(120);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::alarm(options.timeoutSeconds);
  std::uint64_t faults = 0;
  try {
    faults = ProgramSweep(readProgram(program), options).run();
  } catch (const std::exception& e) {
    std::printf("FAULT %s: the sweep failed: %s\n", program.filename().c_str(), e.what());
    faults = 1;
  }
  std::fflush(stdout);
  std::exit(static_cast<int>(std::min<std::uint64_t>(faults, 100)));
}

std::string tail(const fs::path& log, std::size_t lines) {
  const std::string text = readFile(log);
  std::size_t at = text.size();
  for (std::size_t seen = 0; at > 0 && seen <= lines; --at) {
    if (text[at - 1] == '\n') ++seen;
  }
  return text.substr(at);
}

// What the child's log says: its RESULT and FAULT lines, or, where it
// ended otherwise, the log's end.
bool report(const Child& child, int status) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
  const std::string log = readFile(child.log);
  std::istringstream lines(log);
  std::string line;
  bool sawResult = false;
  while (std::getline(lines, line)) {
    if (line.rfind("RESULT ", 0) == 0) {
      sawResult = true;
      std::printf("%s (%.1f s)\n", line.c_str() + 7, seconds);
    } else if (line.rfind("FAULT ", 0) == 0 || line.rfind("  got: ", 0) == 0 || line.rfind("  fresh: ", 0) == 0) {
      std::printf("%s\n", line.c_str());
    }
  }
  const bool ended = WIFEXITED(status) && sawResult;
  if (!ended) {
    std::printf("DIED %s: %s %d after %.1f s; the log ends:\n%s\n", child.program.filename().c_str(),
                WIFSIGNALED(status) ? "signal" : "status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status),
                seconds, tail(child.log, 40).c_str());
  }
  std::fflush(stdout);
  return ended && WEXITSTATUS(status) == 0;
}

int sweepAll(const Options& options) {
  const std::vector<fs::path> programs = programsIn(options.programs);
  const fs::path folder = fs::temp_directory_path() / ("allocation_sweep." + std::to_string(::getpid()));
  fs::create_directories(folder);
  setHome(folder);
  std::printf("allocation sweep: %zu programs, up to %llu points each, seed %llu, %u jobs\n", programs.size(),
              static_cast<unsigned long long>(options.points), static_cast<unsigned long long>(options.seed),
              options.jobs);
  std::map<pid_t, Child> running;
  std::size_t next = 0;
  std::size_t failed = 0;
  while (next < programs.size() || !running.empty()) {
    while (next < programs.size() && running.size() < options.jobs) {
      const fs::path log = folder / (programs[next].filename().string() + ".log");
      const pid_t pid = startChild(programs[next], log, options);
      if (pid < 0) throw std::runtime_error("fork failed");
      running.emplace(pid, Child{pid, programs[next], log, std::chrono::steady_clock::now()});
      ++next;
    }
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, 0);
    if (done < 0) throw std::runtime_error("waitpid failed");
    const auto found = running.find(done);
    if (found == running.end()) continue;
    if (!report(found->second, status)) ++failed;
    running.erase(found);
  }
  std::printf("%zu of %zu programs ended with faults\n", failed, programs.size());
  fs::remove_all(folder);
  return failed == 0 ? 0 : 1;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  options.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--points") {
      options.points = std::stoull(value());
    } else if (argument == "--jobs") {
      options.jobs = static_cast<unsigned>(std::stoul(value()));
    } else if (argument == "--seed") {
      options.seed = std::stoull(value());
    } else if (argument == "--timeout") {
      options.timeoutSeconds = static_cast<unsigned>(std::stoul(value()));
    } else if (argument == "--k") {
      options.onlyPoint = std::stoull(value());
    } else if (argument.rfind("--", 0) == 0) {
      throw std::runtime_error("unknown option " + argument);
    } else {
      options.programs.emplace_back(argument);
    }
  }
  if (options.programs.empty()) throw std::runtime_error("no program named");
  if (options.points == 0) throw std::runtime_error("--points must be at least 1");
  if (options.jobs == 0) options.jobs = std::max(1u, static_cast<unsigned>(::sysconf(_SC_NPROCESSORS_ONLN)));
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parseOptions(argc, argv);
    if (options.onlyPoint) {
      // In this process, up to that point: a debugger can follow it.
      const fs::path folder = fs::temp_directory_path() / ("allocation_sweep." + std::to_string(::getpid()));
      setHome(folder);
      const std::uint64_t faults = ProgramSweep(readProgram(options.programs.front()), options).run();
      fs::remove_all(folder);
      return faults == 0 ? 0 : 1;
    }
    return sweepAll(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "allocation_sweep: %s\n", e.what());
    return 2;
  }
}
