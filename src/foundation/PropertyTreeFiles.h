#pragma once
// JSON and XML files as property trees, and a process-wide cache of parsed
// XML files that notices when a file changes.

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

namespace vexor::utils::filesystem {

// Parses the file; throws Exception "Failed to open file '<path>' for
// reading." when it cannot be opened, and the parser's error when it is no
// valid JSON.
boost::property_tree::ptree readJson(const boost::filesystem::path& file);

// Writes the tree as indented JSON, replacing the file's content; throws
// Exception "Failed to open file '<path>' for writing." when it cannot be
// opened.
void writeJson(const boost::filesystem::path& file, const boost::property_tree::ptree& tree);

// Parses the file with the XML reader's flags (1 keep text nodes apart,
// 2 drop comments, 4 trim white space); fails as readJson does.
boost::property_tree::ptree readXml(const boost::filesystem::path& file, int flags);

// The parsed tree of an XML file (comments dropped, white space trimmed),
// parsed again only when its last write time changes. The first call
// preloads every regular file of the same extension in the file's folder;
// one that fails is skipped with a warning record. Errors about the
// requested file itself propagate. The reference stays valid until the
// process ends; not for concurrent use.
const boost::property_tree::ptree& readXmlCached(const boost::filesystem::path& file);

}  // namespace vexor::utils::filesystem
