#pragma once
// Directory creation with a writability check, the writability probe, and the
// quoted form in which paths are written into messages.

#include <boost/filesystem/path.hpp>

#include <string>

namespace vexor {

// The path between double quotes, with '&' escaping each embedded '"' and '&'.
std::string quotedPath(const boost::filesystem::path& path);

// Whether a file can be created in the directory. The probe file has a name no
// user file has, is created exclusively and removed again; nothing that was
// already there is touched.
bool isDirectoryWriteable(const boost::filesystem::path& dir);

// Creates the directory with its missing parents (an existing one is fine)
// and checks that files can be created in it; throws Exception (result code
// 0x8011) otherwise.
void makeDirectories(const boost::filesystem::path& dir);

namespace utils::filesystem {

// Whether the file can be created for writing. A file that does not exist is
// created exclusively and removed again (a failure to remove it throws the
// file-system error). An existing file is never opened: the answer is whether
// it is a regular file the process may write.
bool canCreateFileForWriting(const boost::filesystem::path& file);

}  // namespace utils::filesystem
}  // namespace vexor
