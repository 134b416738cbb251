#pragma once
// What each kind of compile-time work costs, in picoseconds of processor
// time on the machines the README's figures come from (8 AMD EPYC cores at
// 2.1 GHz, where `wave w = ones(119000000);` compiles in 2.5 to 4 s, as
// the system grants huge pages or not). A
// compilation adds up what it does at these prices and stops once the sum
// passes its work limit, so each price is the measured cost of its unit:
// priced lower, a program could run past the time the limit stands for;
// priced higher, cheap programs are refused. bench/WorkPricesBench.cpp
// measures each unit beside its price.

#include <cstdint>

namespace vexor::workPrices {

// One evaluated syntax-tree node: a statement, an expression. An unrolled
// pass of a loop costs as much as two nodes beside the ones it evaluates
// (its scope and bookkeeping), a user function call as much as eight (its
// scope, arguments, return label and text).
inline constexpr std::uint64_t node = 45'000;
inline constexpr std::uint64_t nodesPerPass = 2;
inline constexpr std::uint64_t nodesPerCall = 8;
// One instruction entry made, once: handing it up to the parents is a
// splice, whatever the nesting; the price takes in what the later passes
// (planning, optimising, encoding) spend on an instruction.
inline constexpr std::uint64_t entryMade = 100'000;
// One character of a compile-time string copied by a join.
inline constexpr std::uint64_t characterCopied = 20;
// One character of a name, for a node that names it: hashed and compared
// where it is looked up (an increment looks it up twice), and copied into
// the text of what names it; at what a name beyond the processor's caches
// costs.
inline constexpr std::uint64_t nameCharacter = 230;
// One error reported (its text formatted, usually after an exception), and
// each character of its text: the dearest errors (a generator's refused
// argument), since a program that reports errors makes no image anyway.
inline constexpr std::uint64_t error = 12'000'000;
inline constexpr std::uint64_t errorCharacter = 2'500;
// One sample of a wave made at the plain rate (ones, a scaled copy, ...),
// from its generation to its place in the table of waves: mostly the page
// faults of its fresh memory.
inline constexpr std::uint64_t plainSample = 30'000;
// A sine, cosine or logarithm a generator takes for a sample, beyond the
// plain sample, an exponential, and a sine or cosine whose argument is past
// the C library's fast reduction (see TrigonometryCost) instead.
inline constexpr std::uint64_t mathCall = 11'000;
inline constexpr std::uint64_t exponential = 5'000;
inline constexpr std::uint64_t slowTrigonometry = 55'000;
// One multiply-add of a filter: a chain of dependent additions.
inline constexpr std::uint64_t filterMultiplyAdd = 650;

// The work a compilation may do: past it, the compilation is refused. What
// a node costs depends on the node: on the machines of the README, idle,
// the nodes of a program take between 0.85 and 1.2 times their price, so a
// program of 5 s compiles, and none runs past the 10 s this limit serves
// before it is refused.
inline constexpr std::uint64_t workLimit = 6'500'000'000'000;

// The program's text and its wave files. Measured on a machine shared with
// other builds (load 20 on 8 cores), where ones(20M) against ones(80M) took
// 76 ns a sample against the 30 ns of plainSample: each figure below is the
// marginal time measured there (N against 4N units, best of 3, a fresh
// process each), divided by 2.55.
// One character of program text: scanned, whatever it belongs to (a name, a
// comment, white space), and its copy compressed into the image. 20M against
// 80M spaces or comment words: 22 to 24 ns.
inline constexpr std::uint64_t parsedCharacter = 9'000;
// One token the parser takes, with its reductions and the node or list item
// it makes: 4M against 16M empty statements, 208 ns each, less their
// character.
inline constexpr std::uint64_t parsedToken = 72'000;
// One byte of a text wave file, read and passed over by the layout scan and
// the fill: 5M against 20M bytes of comment lines, 0.9 ns.
inline constexpr std::uint64_t waveFileByte = 400;
// One line of a text wave file, found, trimmed and classified in each pass:
// 5M against 20M comment lines of one character, 25 ns.
inline constexpr std::uint64_t waveFileLine = 10'000;
// One number of a text wave file converted (a sample value or a time):
// 5M against 20M lines of one value, 206 ns, less its line, its bytes and
// the plain sample it fills.
inline constexpr std::uint64_t waveFileValue = 38'000;
// One word of a raw wave file read and unpacked, beside its plain sample:
// 5M against 20M words took 69 ns a word, no more than the plain sample.
inline constexpr std::uint64_t rawWaveWord = 2'000;

}  // namespace vexor::workPrices
