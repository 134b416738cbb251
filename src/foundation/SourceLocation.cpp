#include "foundation/SourceLocation.h"

namespace vexor::logging {
namespace {

// Each ".." of the name strips one trailing component of the build folder;
// what follows the last ".." is appended.
std::string makeFromTessoraBinaryDir(const std::string& name, const std::string& folder) {
  std::string::size_type pos = folder.size();
  std::string::size_type i = 0;
  std::string::size_type lastDots = 0;  // the leading ".." when no other is found
  for (;;) {
    pos = pos == 0 ? std::string::npos : folder.rfind('/', pos - 1);
    if (pos == std::string::npos || i >= name.size()) break;
    auto next = name.find("..", i + 1);
    if (next == std::string::npos) break;
    lastDots = next;
    i = next;
  }
  std::string head = pos == std::string::npos ? std::string() : folder.substr(0, pos);
  std::string::size_type tail = lastDots + 2;
  return head + (tail <= name.size() ? name.substr(tail) : std::string());
}

}  // namespace

std::string makeCanonicalSourceFileName(const std::string& name, const std::string& buildFolder) {
  if (!name.empty() && (name[0] == '/' || (name.size() >= 2 && name[1] == ':'))) return name;
  // A name without a leading ".." lies inside the build folder itself.
  if (name.compare(0, 2, "..") != 0) return name.empty() ? buildFolder : buildFolder + "/" + name;
  return makeFromTessoraBinaryDir(name, buildFolder);
}

std::string makeCanonicalSourceFileName(const std::string& name) {
  static const std::string buildFolder = KADL_BUILD_FOLDER;
  return makeCanonicalSourceFileName(name, buildFolder);
}

}  // namespace vexor::logging
