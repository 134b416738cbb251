/*
 * Tests the property-tree file helpers. readJson and writeJson round-trip a tree, and a path that
 * cannot be opened raises vexor::Exception naming the path and the direction. readXml passes its
 * flags through to the parser. readXmlCached keeps a process-wide cache: on first use it preloads
 * the XML files of the first request's folder, warns about files that fail to parse, and parses a
 * file again only when its last write time changes.
 */
#include "foundation/PropertyTreeFiles.h"

#include "foundation/DirectoryUtils.h"
#include "foundation/Exception.h"
#include "foundation/LogCapture.h"
#include "foundation/TempFolder.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vexor::utils::filesystem;
using vexor::test::TempFolder;
namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace {

// Only vexor::Exception becomes a string; any other exception escapes and fails the test.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const vexor::Exception& e) {
    return e.what();
  }
  return "no exception";
}

// The padding spaces and the comment give the parser flags something visible to change.
std::string xml(const std::string& value) { return "<root><!-- note --><value>  " + value + "  </value></root>"; }

// Rewrites a file but keeps its last write time, so only a parse shows the
// new content.
void rewriteKeepingTime(const fs::path& file, const std::string& content) {
  const auto time = fs::last_write_time(file);
  TempFolder::write(file, content);
  fs::last_write_time(file, time);
}

void rewriteWithNewTime(const fs::path& file, const std::string& content) {
  const auto time = fs::last_write_time(file);
  TempFolder::write(file, content);
  // The time is moved ten units so the cache sees a change, whatever the file system's time
  // resolution.
  fs::last_write_time(file, time + 10);
}

}  // namespace

TEST(PropertyTreeFilesTest, JsonRoundTrip) {
  TempFolder temp;
  pt::ptree tree;
  tree.put("name", "wave \"one\"");
  tree.put("nested.count", "3");
  writeJson(temp / "a.json", tree);
  const pt::ptree back = readJson(temp / "a.json");
  EXPECT_EQ(back.get<std::string>("name"), "wave \"one\"");
  EXPECT_EQ(back.get<std::string>("nested.count"), "3");
  // An indented line shows that writeJson pretty-prints.
  EXPECT_NE(TempFolder::read(temp / "a.json").find("\n    "), std::string::npos);  // indented

  // The folder "missing" does not exist, so both reading and writing fail to open.
  const fs::path missing = temp / "missing" / "a.json";
  EXPECT_EQ(errorOf([&] { readJson(missing); }), "Failed to open file '" + missing.string() + "' for reading.");
  EXPECT_EQ(errorOf([&] { readXml(missing, 0); }), "Failed to open file '" + missing.string() + "' for reading.");
  EXPECT_EQ(errorOf([&] { writeJson(missing, tree); }), "Failed to open file '" + missing.string() + "' for writing.");
}

TEST(PropertyTreeFilesTest, ReadXmlHonoursTheFlags) {
  TempFolder temp;
  TempFolder::write(temp / "a.xml", xml("x"));
  EXPECT_EQ(readXml(temp / "a.xml", 0).get<std::string>("root.value"), "  x  ");
  // Flag 0 keeps the spaces and the comment node; 6 trims the value and 2 drops the comment, as
  // the assertions show.
  EXPECT_EQ(readXml(temp / "a.xml", 6).get<std::string>("root.value"), "x");
  EXPECT_EQ(readXml(temp / "a.xml", 0).get_child("root").count("<xmlcomment>"), 1u);
  EXPECT_EQ(readXml(temp / "a.xml", 2).get_child("root").count("<xmlcomment>"), 0u);
}

// The cache is process-wide and preloads only on its first use, so the whole
// story is one test. The first request is a bare file name: its folder is
// the working directory.
TEST(PropertyTreeFilesTest, XmlCachePreloadsTheFolderAndNoticesChanges) {
  TempFolder temp;
  TempFolder::write(temp / "a.xml", xml("a"));
  TempFolder::write(temp / "b.xml", xml("b"));
  TempFolder::write(temp / "bad.xml", "<root>");
  TempFolder::write(temp / "c.txt", "not xml");
  // A folder and a FIFO named like XML files, plus a .txt file, must all be passed over by the
  // preload without a warning and without blocking.
  fs::create_directories(temp / "sub.xml");
  ASSERT_EQ(::mkfifo((temp / "pipe.xml").c_str(), 0600), 0);  // would block a reader
  TempFolder other;
  TempFolder::write(other / "x.xml", xml("x"));
  TempFolder::write(other / "y.xml", "<broken");

  vexor::test::WorkingDirectory inside(temp.path());
  vexor::test::LogCapture log;
  // This first request preloads the working directory, and the only warning is the one about
  // bad.xml.
  EXPECT_EQ(readXmlCached("a.xml").get<std::string>("root.value"), "a");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].severity, vexor::logging::Severity::warning);
  EXPECT_EQ(log.records()[0].message.rfind("File '" + vexor::quotedPath("bad.xml") +
                                               "' was not preloaded due to an error: ",
                                           0),
            0u)
      << log.records()[0].message;

  rewriteKeepingTime(temp / "b.xml", xml("changed"));
  // The time is unchanged, so the preloaded tree is returned even though the content differs.
  EXPECT_EQ(readXmlCached("b.xml").get<std::string>("root.value"), "b");  // preloaded, not parsed again
  rewriteWithNewTime(temp / "b.xml", xml("changed"));
  EXPECT_EQ(readXmlCached("b.xml").get<std::string>("root.value"), "changed");

  // A file that failed to preload is parsed on request and throws the parser's own error; after
  // the rewrite it parses.
  EXPECT_THROW(readXmlCached("bad.xml"), pt::xml_parser_error);
  TempFolder::write(temp / "bad.xml", xml("mended"));
  EXPECT_EQ(readXmlCached("bad.xml").get<std::string>("root.value"), "mended");
  // A missing file throws a filesystem_error, not vexor::Exception.
  EXPECT_THROW(readXmlCached("missing.xml"), fs::filesystem_error);

  // A path in another folder is read on its own; only the first request's folder was preloaded.
  EXPECT_EQ(readXmlCached(other / "x.xml").get<std::string>("root.value"), "x");
  EXPECT_EQ(log.records().size(), 1u);  // the other folder was not preloaded: no word about y.xml
}
