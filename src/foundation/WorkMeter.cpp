#include "foundation/WorkMeter.h"

namespace vexor {

thread_local WorkMeter* WorkMeter::current = nullptr;
thread_local std::uint64_t WorkMeter::takenSinceLook = 0;
thread_local std::array<std::int64_t, static_cast<std::size_t>(WorkMeter::Memory::count)> WorkMeter::held{};

}  // namespace vexor
