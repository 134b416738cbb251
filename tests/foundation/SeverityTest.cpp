/*
 * Tests the Severity scale and its text forms. forEachSeverity visits the seven levels from trace
 * to fatal with their names. toString and operator<< give that name, and nothing for a value
 * outside 0 to 6. operator>> reads a name or a single digit, skipping surrounding whitespace. On
 * bad input it sets failbit, leaves the target unchanged and never throws, even from a stream set
 * to throw.
 */
#include "foundation/ForEachSeverity.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace vexor::logging;

TEST(SeverityTest, NamesInOrder) {
  std::vector<std::pair<Severity, std::string>> seen;
  forEachSeverity([&seen](Severity s, std::string_view name) { seen.emplace_back(s, std::string(name)); });
  const std::vector<std::pair<Severity, std::string>> expected = {
      {Severity::trace, "trace"},     {Severity::debug, "debug"}, {Severity::info, "info"},
      {Severity::status, "status"},   {Severity::warning, "warning"}, {Severity::error, "error"},
      {Severity::fatal, "fatal"}};
  EXPECT_EQ(seen, expected);
  for (const auto& [severity, name] : expected) {
    EXPECT_EQ(toString(severity), name);
    std::ostringstream out;
    out << severity;
    EXPECT_EQ(out.str(), name);
  }
  // An empty callback throws bad_function_call, so forEachSeverity calls it without checking it
  // first.
  EXPECT_THROW(forEachSeverity({}), std::bad_function_call);
}

TEST(SeverityTest, ValuesOutsideTheScaleHaveNoName) {
  for (int value : {7, -1}) {
    EXPECT_EQ(toString(static_cast<Severity>(value)), "");
    std::ostringstream out;
    out << static_cast<Severity>(value);
    EXPECT_EQ(out.str(), "");
  }
}

TEST(SeverityTest, Parsing) {
  const std::pair<const char*, Severity> good[] = {
      {"warning", Severity::warning}, {"4", Severity::warning}, {"0", Severity::trace}, {"  fatal ", Severity::fatal}};
  for (auto [text, expected] : good) {
    std::istringstream in(text);
    Severity severity = Severity::info;
    in >> severity;
    EXPECT_FALSE(in.fail()) << text;
    EXPECT_EQ(severity, expected) << text;
  }
  // Refused: "7" beyond fatal, the two digits of "10", a capitalised name, an empty text and a
  // lone sign.
  for (const char* text : {"7", "x", "10", "Warning", "", "-"}) {
    std::istringstream in(text);
    Severity severity = Severity::info;
    in >> severity;
    EXPECT_TRUE(in.fail()) << text;
    EXPECT_EQ(severity, Severity::info) << text;
  }
}

TEST(SeverityTest, ParsingNeverThrowsEvenFromAThrowingStream) {
  std::istringstream in("nonsense");
  // Failbit is set to throw here, yet the extraction must swallow that and report failure through
  // the stream state only.
  in.exceptions(std::ios_base::failbit);
  Severity severity = Severity::debug;
  EXPECT_NO_THROW(in >> severity);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(severity, Severity::debug);
}

TEST(SeverityTest, ParsesSeveralWordsInARow) {
  // Names and digits may be mixed in one stream; 2 reads as info.
  std::istringstream in("error 2 trace");
  Severity a{}, b{}, c{};
  in >> a >> b >> c;
  EXPECT_EQ(a, Severity::error);
  EXPECT_EQ(b, Severity::info);
  EXPECT_EQ(c, Severity::trace);
}
