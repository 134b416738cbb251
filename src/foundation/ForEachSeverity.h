#pragma once
// Enumerates the severity scale, kept apart from Severity.h so that log
// records need not pull in <functional>.

#include "foundation/Severity.h"

#include <functional>
#include <string_view>

namespace vexor::logging {

// Calls the function once per severity, in ascending order, with its name. An
// empty function throws std::bad_function_call before the first call.
void forEachSeverity(const std::function<void(Severity, std::string_view)>& function);

}  // namespace vexor::logging
