#pragma once
// The keyword arguments of a call as the JSON text the native entry reads.
//
// The text is the one json.dumps makes of the settings made small: json.dumps
// writes a list once for each time it is named, so that a list that holds
// one list twice at each of 20 levels, a kilobyte in memory, is a text of
// gigabytes. The native entry only asks of a list or a dictionary that it is
// not a text, and of a value at a key it ignores nothing but that the whole
// text parses; so each such value is walked here once for each object it
// holds (what json.dumps would raise on the way is raised, by handing
// json.dumps a few objects that raise it the same way) and written as a
// list that parses the same: nested as deep, and holding a NaN or a lone
// surrogate when the value held one. A text at such a key is written empty,
// or as a lone surrogate when it holds one.
//
// The text is written here, setting by setting, byte for byte as json.dumps
// writes those settings (its separators, its escapes of every character
// past ASCII, the interpreter's own forms of numbers), and not by json.dumps
// itself: json.dumps writes a dictionary in one call that nothing stops,
// while here each setting is charged before it is written (an integer by
// the square of its digits, which its decimal form costs) and the text so
// far compared with the limits, so that many long settings are refused at
// the first one past a limit. What json.dumps raises on a setting is raised
// by json.dumps, handed that setting's value.

#include "driver/CompileKadl.h"
#include "pymodule/KeywordPairs.h"

#include <cstdint>
#include <string>

namespace vexor {

class KeywordSettings {
 public:
  // The JSON text of the settings beside the request's other texts of
  // `sizes`, refused through this thread's meter as it grows. A text of
  // more than `textCap` characters is known to pass a limit, and is not
  // read to its end. Raises what json.dumps raises for the first setting
  // it cannot write; never converts a text whole beyond what it writes.
  static std::string jsonText(const KeywordPairs& settings, RequestTextSizes sizes, std::uint64_t textCap);
};

}  // namespace vexor
