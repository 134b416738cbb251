#pragma once

#include <string>

namespace vexor::logging {

// Turns a source-file name recorded at a throw site into an absolute path:
// absolute names (and names with a drive letter) are kept; a name that begins
// with ".." is resolved against the build folder, each ".." removing one
// trailing component of it; any other relative name lies inside the build
// folder (the empty name is the build folder itself).
std::string makeCanonicalSourceFileName(const std::string& name);

// The same resolution against a given build folder.
std::string makeCanonicalSourceFileName(const std::string& name, const std::string& buildFolder);

}  // namespace vexor::logging
