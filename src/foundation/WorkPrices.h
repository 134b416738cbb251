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

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vexor::workPrices {

// One evaluated syntax-tree node: a statement, an expression. An unrolled
// pass of a loop costs as much as two nodes beside the ones it evaluates
// (its scope and bookkeeping), a user function call as much as eight (its
// scope, arguments, return label and text).
inline constexpr std::uint64_t node = 65'000;
inline constexpr std::uint64_t nodesPerPass = 2;
inline constexpr std::uint64_t nodesPerCall = 8;
// A call of a built-in or a math function: its dispatch by name, its
// argument list handed over and its result, beside the nodes of its
// arguments. `x = abs(i);` against `x = i;` in loops of 5,000 and 20,000
// passes: 1,770 instructions more a pass, 1,150 of them beyond the call's
// node, as many as 1.9 nodes; priced at 2.3, for the argument list's fresh
// blocks.
inline constexpr std::uint64_t builtinCall = 150'000;
// One pass of a repeat the compiler unrolls, beside the nodes its body
// evaluates: its scope and bookkeeping. A repeat's trial of its body (a
// scope, a dry run) and its own scope, counter and text cost as much each.
// A pass runs 683 instructions, as many as 1.1 nodes of the loops the node
// price was set from; `repeat (1000) { repeat (K) { } }` for K of 2,500 and
// 10,000, on a machine shared with other builds where a for loop's empty
// pass took 1.25 to 1.4 times its price: 63 to 75 ns a pass. Priced
// between.
inline constexpr std::uint64_t repeatPass = 85'000;
// One clause of a switch, beside the nodes of its label and its body: its
// result, its label kept and compared, its dry run. 876 instructions, as
// many as 1.5 nodes (a switch of six clauses against one of three, beside
// the same statements without the switch, in loops of 10,000 and 40,000
// passes).
inline constexpr std::uint64_t switchClause = 95'000;
// A switch decided at compile time, beside its clauses: its clauses' dry-run
// marks, their results gathered and compared with the value, the selected
// one's code taken. `switch (c) { case 1: z = 2; }` against `z = 1;` in
// loops of 1,048,576 passes, idle, on a machine that runs the reference
// compile 1.55 times as fast as the one the prices are set against: 417 ns
// a pass more, 650 there, of which its clause and nodes are charged 300.
inline constexpr std::uint64_t compileTimeSwitch = 350'000;
// One play evaluated, beside its call's nodes and entries: its arguments
// parsed into waves per device, its wave merged or found again, its
// suppression mask and its wait. `playWave(w)` in a branch not taken,
// against `z = 2;`, in loops of 1,048,576 passes, idle, on the machine
// above: 423 ns a pass more, 650 there, of which 145 are charged; four
// plays a pass, 380 ns each, 580 there, 310 charged.
inline constexpr std::uint64_t playEvaluated = 400'000;
// The two scopes of an if-else decided at compile time, one for each body,
// the untaken one's dry run. `if (0) { } else { }` beside a loop's
// statement, in loops of 5,000 and 20,000 passes: 2,630 instructions more a
// pass, but at a third of the loops' rate (its scopes are made, filled and
// freed): the four plays of an untaken branch over millions of passes were
// charged 0.7 of their time at 300 ns; priced so that the untaken rows of
// the price audit come out between 0.8 and 1.3.
inline constexpr std::uint64_t compileTimeBranches = 450'000;
// A compile-time value narrowed to the 32 bits of an instruction, with a
// warning: the conversion's exception caught and the warning's text
// formatted, beside the message recorded. 34,500 instructions; setDIO(i *
// 70000) past 2^32 against setDIO(i * 7), in loops of 10,000 and 40,000
// passes: 3.7 us more a pass, of which the message is charged 1.1 us.
// Priced between.
inline constexpr std::uint64_t narrowingWarning = 3'000'000;
// One `randomSeed()`: eight bytes of the system's random source and the
// generator's state seeded from them, beside its call's nodes; 131,072
// calls in a loop, idle: 2.4 us each.
inline constexpr std::uint64_t randomSeed = 2'300'000;
// One instruction entry made, once: handing it up to the parents is a
// splice, whatever the nesting. And each entry of the program's code once
// it is evaluated, for what the later passes (optimising, planning,
// encoding, the listing) spend on it: charged then, so that the entries of
// dropped trials pay only for being made. The one price an entry had
// (160 ns), split by the instructions: `setUserReg(0, 1)` in an untaken
// branch and in a taken one, in loops of 5,000 and 20,000 passes, runs
// 3,800 instructions a pass made and dropped, some 3,000 of them its nodes
// and its dispatch, and 2,100 more kept, for the later passes.
inline constexpr std::uint64_t entryMade = 60'000;
inline constexpr std::uint64_t entryKept = 100'000;
// Planning the wave memory after the evaluation, charged when it starts
// (the plays of code that was dropped are not planned): per play or table
// entry, a load made and placed, a size, a cache slot, its instructions
// written and passed over by the optimiser and the encoder; and per load
// that stays with its play where not all waves fit in the cache, the load
// optimisation, a slot of its own and its instructions. Their price grows
// with their count, as the tree outgrows the processor's caches: between
// the counts below, linear in the logarithm of the count, and beyond the
// last, the last. From `playWave(w)` 2,048 to 2,000,000 times in unrolled
// loops (load 8 to 10 on 8 cores, best of 3), from the start of planning to
// the end of the compile: 0.6 to 0.7 us a play up to 8,192 plays, 0.8 us at
// 32,768, 1.4 to 1.5 us from 65,536 on. Plays of 100 waves in turn take up
// to twice as long, mostly in the optimiser, which splits each play's
// constant wave address anew. `playWave` of 20 waves of 8,192 samples in
// turn, on a core whose cache holds few of them: 1.8 us a play at 8,192
// plays, 3.8 to 4.3 us from 32,768 on.
struct PlanningPrice {
  std::uint64_t count;
  std::uint64_t play;
  std::uint64_t keptLoad;
};
inline constexpr PlanningPrice planningPrices[] = {
    {8'192, 700'000, 600'000}, {32'768, 850'000, 2'000'000}, {65'536, 1'500'000, 2'200'000}};
// The price of each of `count` plays or kept loads (`part`).
inline std::uint64_t planningPrice(std::uint64_t count, std::uint64_t PlanningPrice::*part) {
  const PlanningPrice* upper = std::begin(planningPrices);
  while (upper != std::end(planningPrices) && upper->count < count) ++upper;
  if (upper == std::begin(planningPrices)) return upper->*part;
  if (upper == std::end(planningPrices)) return (upper - 1)->*part;
  const PlanningPrice& lower = *(upper - 1);
  const double share = std::log2(static_cast<double>(count) / static_cast<double>(lower.count)) /
                       std::log2(static_cast<double>(upper->count) / static_cast<double>(lower.count));
  const double low = static_cast<double>(lower.*part);
  return static_cast<std::uint64_t>(low + share * (static_cast<double>(upper->*part) - low));
}
// One node of the tree walked from a lock to the next play of its wave: each
// lock walks its region anew, to the end of the program where no unlock
// ends it. A walk costs little a node while the nodes it visits stay in the
// processor's caches, and a miss a node once they outgrow them: locks
// without unlocks, idle, on a machine that runs the reference compile 1.53
// times as fast as the one the prices are set against, walks of up to
// 60,000 nodes 16 ns a node, of 90,000 27 ns, of 120,000 42 ns, of 150,000
// to 200,000 49 to 60 ns. The price of each node of a lock's region of
// `visited` nodes: the near one up to lockedWalkNear nodes, the far one
// from lockedWalkFar on, linear in between.
inline constexpr std::uint64_t lockedRegionNode = 25'000;
inline constexpr std::uint64_t lockedRegionNodeFar = 85'000;
inline constexpr std::uint64_t lockedWalkNear = 65'536;
inline constexpr std::uint64_t lockedWalkFar = 131'072;
constexpr std::uint64_t lockedRegionNodePrice(std::uint64_t visited) {
  if (visited <= lockedWalkNear) return lockedRegionNode;
  if (visited >= lockedWalkFar) return lockedRegionNodeFar;
  return lockedRegionNode +
         (lockedRegionNodeFar - lockedRegionNode) * (visited - lockedWalkNear) / (lockedWalkFar - lockedWalkNear);
}
// One character of a compile-time string copied: by a join, or as a long
// literal's text. Joins of strings of 4 KiB and 64 KiB, and a literal of
// 100,000 characters assigned a million times, idle: 25 to 35 ps, of
// which the copy's memory traffic, the part that grows with the text, is
// 15 (the rest is the construct's, charged by its nodes).
inline constexpr std::uint64_t characterCopied = 15;
// One character a join of compile-time strings copied: into a fresh text,
// onto the end of its left one, or with that text where its buffer moves
// to grow, mostly into memory the processor's caches do not hold yet.
// `t = s + s + ... + s` of 2 to 8 operands of 4 to 64 KiB in loops, on a
// machine shared with other builds: 25 to 75 ps a character copied, some
// 45 ps where plain statements took 1.25 times their price.
inline constexpr std::uint64_t characterJoined = 35;
// The same for the text of a construct whose block of memory lies up to
// this far past a multiple of 4 KiB, as far as an equal block made after it
// (see EvaluationBudget::textCopyPrice): literals of 4,096, 16,384, 65,536 and
// 131,072 characters assigned in loops, against 4,000, 16,000, 65,000 and
// 100,000: several times the copy of the others, priced at the dearest of
// them.
inline constexpr std::uint64_t aliasedCharacterCopied = 200;
inline constexpr std::size_t aliasedCopyReach = 256;
// One character of a name, for a node that names it: hashed and compared
// where it is looked up (an increment looks it up twice), and copied into
// the text of what names it; at what a name beyond the processor's caches
// costs.
inline constexpr std::uint64_t nameCharacter = 170;
// A name past the 15 characters a string holds in place, beside its
// characters: each copy of it (into a scope's key, a result, a text) takes
// a block of the heap. `n = n + n + n + n;` on a cvar in loops of 4,096
// passes: 1,000 instructions a pass more for a name of 16 characters than
// for one of 15, 2,100 more for one of 63 than for one of a character; so
// priced, the same loops with names of 1 to 1,024 characters are charged
// 0.8 to 1.05 times their time, as alike as the load lets them.
inline constexpr std::uint64_t longNameUse = 25'000;
// One error reported (its text formatted, usually after an exception), and
// each character of its text: the dearest errors (a generator's refused
// argument), since a program that reports errors makes no image anyway.
inline constexpr std::uint64_t error = 6'500'000;
inline constexpr std::uint64_t errorCharacter = 2'500;
// One sample of a wave made at the plain rate (ones, a scaled copy, ...),
// from its generation to its place in the table of waves: mostly the page
// faults of its fresh memory.
inline constexpr std::uint64_t plainSample = 10'000;
// A sine, cosine or logarithm a generator takes for a sample, beyond the
// plain sample, an exponential, and a sine or cosine whose argument is past
// the C library's fast reduction (see TrigonometryCost) instead.
inline constexpr std::uint64_t mathCall = 6'000;
inline constexpr std::uint64_t exponential = 3'000;
inline constexpr std::uint64_t slowTrigonometry = 55'000;
// One scope climbed to find a name (a weak reference checked, the scope's
// table searched), beyond the few each evaluated node climbs, which its
// price takes in. `info("m%1% %2%", j, i)` in loops of 160,000 passes inside
// 490 and 10 constant ifs: 4.6 ns a scope more on this machine, whose
// processor takes twice as long for such a walk as the one where
// `ones(119000000)` takes 3.5 s, against which the prices are set.
inline constexpr std::uint64_t scopePassed = 3'000;
inline constexpr std::uint64_t scopesPerNode = 8;
// A walk up more than longWalk scopes reads more than the processor's
// caches hold: beside scopePassed, each scope it passed, each it searched
// name by name (a few names: their bits, and now and then the names) and
// each it searched through its index (more names).
inline constexpr std::uint64_t longWalk = 16;
// A scope with no names passed on a long walk costs little more than
// scopePassed: the 490 constant ifs above, each a scope of its own, take
// 3 to 5 ns a scope in all.
inline constexpr std::uint64_t scopePassedFar = 1'000;
// `x = x + g` in loops under 16 to 400 nested blocks of 1, 16 and 100 names
// each (the audit's scope family), idle, on a machine that runs the
// reference compile 1.55 times as fast as the one the prices are set
// against: a scope of a few names searched 2 to 4 ns beside the above, one
// of a hundred found through its index 12 to 17 ns.
inline constexpr std::uint64_t scopeSearchedFar = 4'000;
inline constexpr std::uint64_t scopeIndexedFar = 16'000;
// One byte of memory the compilation holds beyond what it held before,
// once it holds more than the heap keeps at hand from earlier compiles and
// the module's start: its page faulted in (2 MiB pages cleared, on a
// virtual machine). A loop of 131,072 run-time additions holds 180 MB, and
// spends a third of its time in page faults: 2.5 ns a byte.
inline constexpr std::uint64_t freshByte = 2'500;
inline constexpr std::uint64_t memoryAtHand = std::uint64_t{128} << 20;
// One multiply-add of a filter: a chain of dependent additions.
inline constexpr std::uint64_t filterMultiplyAdd = 650;

// The work a compilation may do: past it, the compilation is refused. What
// a node costs depends on the node: on the machines of the README, idle,
// the nodes of a program take between 0.85 and 1.2 times their price, so a
// program of 5 s compiles, and none runs past the 10 s this limit serves
// before it is refused.
inline constexpr std::uint64_t workLimit = 6'500'000'000'000;

// Waves and the arguments of calls. Each price is the difference of the
// processor times of two programs of N and 4N units (each in a fresh
// process, best of 3), divided by the difference of units, less what the
// nodes around the unit are charged.
// One wave entered into the table of waves (a declaration's empty wave, a
// generated wave, a copy): its record, unique name and index entries, and
// what the later passes spend on it (its copy in the table the image is
// planned from, its place in wave memory). From `wave w = ones(32);` in
// loops unrolled 131,072 and 524,288 times: 4.4 to 5.3 us a pass, of which
// the pass's nodes and its call's look-up take 1.2 us.
inline constexpr std::uint64_t waveEntered = 800'000;
// One call of a waveform generator looked up among the waves made before:
// its reuse keys built, hashed and looked up, the earlier wave compared and
// handed out. From `w = ones(32);` in loops unrolled 262,144 and 1,048,576
// times: 1.1 us a pass, of which its nodes take 0.35 us.
inline constexpr std::uint64_t waveLookedUp = 450'000;
// One byte of a reuse key (ten for an argument, a text its length more),
// built, hashed and compared. From `w = vect(0.25, ...)` of 1,000 arguments
// in loops unrolled 1,000 and 4,000 times (183 ns an argument, with its
// node and its argument), and `r = add(v, ...)` of 100 waves reused (133 ns
// an argument): set so that both stay within their time.
inline constexpr std::uint64_t reuseKeyByte = 250;
// Each probe key of a call past its first (a double near the edge of its
// cell doubles them, up to 64), beside its bytes at reuseKeyByte: copied,
// hashed and looked up.
inline constexpr std::uint64_t reuseProbe = 40'000;
// One earlier wave compared with a call to reuse it, and each argument of
// the call it may be compared by: at what a table of waves past the
// processor's caches costs, a miss or two a wave (`w = vect(...)` of seven
// doubles at cell edges and the counter, compared with every wave made
// before: 28 s for 6.5 s charged at 36 ns a wave on a machine shared with
// other builds (load 9), 3.5 s at 132 ns; idle, on a machine that runs the
// reference compile 1.55 times as fast as the one the prices are set
// against, 2.2 s for 6.5 s charged at 50 ns: 26 ns there). Priced for an
// idle machine: what a loaded one spends beyond, the ceiling on processor
// time bounds.
inline constexpr std::uint64_t waveCompared = 30'000;
inline constexpr std::uint64_t argumentCompared = 3'000;
// One user function declared, beside the nodes of its body's check: its
// record, its scope, its parameters, the copy of its body and what the
// later passes spend on its code. One-line functions declared 2,000 and
// 8,000 times: 78,000 instructions each; 10,000 of them, 14 us each.
inline constexpr std::uint64_t functionDeclared = 10'000'000;
// One character of the parameter kinds of a function compared with those
// of a declaration or a call of another overload of its name, and the
// characters a comparison costs beside them.
inline constexpr std::uint64_t overloadCharacter = 3'000;
inline constexpr std::uint64_t overloadCharacters = 8;
// One argument of a call evaluated and handed to the call (its item, value
// and text), beside the node that evaluates it; from the same two programs.
// A list of millions of waves costs up to ten times as much an argument
// (its lists no longer fit the caches); the memory limit bounds it.
inline constexpr std::uint64_t argument = 100'000;
// One sample of one wave added or multiplied into a sum or product of
// waves; from `add(w, w, ...)` of 200 and 800 waves of 10^6 samples.
inline constexpr std::uint64_t combinedSample = 670;

// Messages and their formats. Each measured as the difference of two
// programs compiled through compile_kadl, N and 4N units, each in a fresh
// process, best of 3 (on a shared machine: load about 15 on 8 cores).
// One call of `info` or `error` formatting its text, and each argument fed
// to it: a formatter and its stream made, the text and each argument run
// through them. `info("m")` and `info("m%1% %2%", j, i)` 100,000 and
// 400,000 times, idle: 1.3 and 2.8 us a call beyond its nodes, entries and
// characters.
inline constexpr std::uint64_t formatCall = 650'000;
inline constexpr std::uint64_t formatArgument = 400'000;
// One character of an `info` or `error` format text: scanned for its
// directives, parsed by Boost.Format, written out, and copied into its
// instruction entry (`info(t)` of 768 Ki characters 75 and 300 times:
// 5.3 ns a character with the lookup below).
inline constexpr std::uint64_t formatCharacter = 2'500;
// A format checked rather than formatted, in a call evaluated only to be
// checked (a branch not taken, a trial), and each character of its text:
// the directives scanned, Boost's parse, each argument's type and
// conversion checked, the text copied out of its value. The same untaken
// calls checked and not checked, in the same batch: `info("pass %d", i)`
// 800,000 times, 0.41 us a call; `info(t)` of 64 Ki characters 2,000 and
// 8,000 times, 1.05 ns a character, and 0.37 ns for its copy.
inline constexpr std::uint64_t formatChecked = 400'000;
inline constexpr std::uint64_t formatCharacterChecked = 800;
// A "%%" of a format text, beside its two characters, formatted or
// checked: Boost appends the piece before it to its text one escape at a
// time. `info(t)` of 16 Ki characters of "%%" against one of letters, 1,000
// and 4,000 times: 30 ns more an escape on a machine shared with other
// builds, where the letters took 1.4 times their price.
inline constexpr std::uint64_t formatEscape = 20'000;
// One character of a string argument of a format: copied into the
// formatter's stream and out of it, whatever precision cuts it to
// (`info("%.0s%d", s, i)` with `s` of 512 Ki characters, 16,384 and 65,536
// times: 100 ps).
inline constexpr std::uint64_t formatArgumentCharacter = 300;
// One character of a message recorded: hashed, and compared with a stored
// message of the same hash (texts of 768 Ki characters: 220 ps).
inline constexpr std::uint64_t messageCharacterLookedUp = 250;
// One character of a message stored, beyond its lookup: copied into the
// list, made into the report line by line, made valid UTF-8 and read by
// Python into its result, on fresh memory for each (`info(t + "%d", j)` of
// 768 Ki characters 75 and 300 times: 22 ns a character, less the format's;
// the cost grows with the memory taken: 313 such messages refused, their
// report in the exception's text, took 36 ns a character). Priced between.
inline constexpr std::uint64_t messageCharacterStored = 12'000;

// The program's text and its wave files. Measured on a machine shared with
// other builds (load 20 on 8 cores), where ones(20M) against ones(80M) took
// 76 ns a sample against the 30 ns of plainSample: each figure below is the
// marginal time measured there (N against 4N units, best of 3, a fresh
// process each), divided by 2.55.
// One character of program text: scanned, whatever it belongs to (a name, a
// comment, white space), and its copy compressed into the image. 20M against
// 80M spaces or comment words: 22 to 24 ns.
inline constexpr std::uint64_t parsedCharacter = 3'000;
// One token the parser takes, with its reductions and the node or list item
// it makes: 4M against 16M empty statements, 208 ns each, less their
// character.
inline constexpr std::uint64_t parsedToken = 30'000;
// One byte of a text wave file, read and passed over by the layout scan and
// the fill: 5M against 20M bytes of comment lines, 0.9 ns.
inline constexpr std::uint64_t waveFileByte = 400;
// One line of a text wave file, found, trimmed and classified in each pass:
// 5M against 20M comment lines of one character, 25 ns.
inline constexpr std::uint64_t waveFileLine = 50'000;
// One number of a text wave file converted (a sample value or a time):
// 5M against 20M lines of one value, 206 ns, less its line, its bytes and
// the plain sample it fills.
inline constexpr std::uint64_t waveFileValue = 40'000;
// One word of a raw wave file read and unpacked, beside its plain sample:
// 5M against 20M words took 69 ns a word, no more than the plain sample.
inline constexpr std::uint64_t rawWaveWord = 2'000;

// The caller's request: its texts, its wave list and the folders it names.
// Each measured through compile_kadl as the difference of two requests of
// N and 4N units (each in a fresh process, best of 3, processor time of the
// call, on a machine shared with other builds where ones(20M) against
// ones(80M) took 8 ns a sample), divided by the difference of units; the
// figures take in what the Python binding spends on the same texts. A text
// of megabytes is copied into memory fresh from the system at each copy,
// which costs two to four times what the copy of a short one costs.
// One character of the options text or the device type: copied, upper-cased
// and split (80M against 20M characters of one line: 5.1 ns), and one of
// the keyword settings: turned into JSON, parsed and copied (11.7 ns).
inline constexpr std::uint64_t optionCharacter = 1'600;
inline constexpr std::uint64_t keywordCharacter = 11'700;
// One character of a setting the request keeps, the image's name or the
// wave folder: copied into the request and the image's sections beside the
// record of the request (a name of 64M against 16M characters: 24 ns, less
// its keyword character and its record character).
inline constexpr std::uint64_t settingCharacter = 7'000;
// One line of the options text, split and looked up among the option
// names: 16M against 4M lines of five letters, 48 ns, less its characters.
inline constexpr std::uint64_t optionLine = 18'000;
// One element of options given as an iterator that is no list or tuple,
// asked for, checked and converted as it is walked, beside its line: 4M
// against 1M empty texts of a generator, 103 to 109 ns an element on a
// machine that ran the reference compile 1.3 times as long as the audit's,
// less its line and character.
inline constexpr std::uint64_t optionIterated = 60'000;
// The caller's objects walked by the module, measured the same way through
// compile_kadl, each request's objects made before the call, N against 4N
// units, best of 5 calls in a process and of 2 processes, on a machine
// that ran the reference compile of the price audit in 0.64 s against the
// audit's 0.92 (each figure below scaled by 1.44), beside what the
// request's characters and lines are charged already:
// One element of options given as a list or a tuple, read and checked as
// it is walked: 4M against 1M empty texts, 54 ns, less its line and
// character.
inline constexpr std::uint64_t optionListed = 35'000;
// One character of a text of the caller's that is not ASCII, for each byte
// a character of its kind takes: read for its UTF-8 length, its surrogates
// and its newlines, then encoded (texts of 8M against 2M characters of one
// byte, of two, and 4M against 1M of four, less their UTF-8 bytes: 1.1,
// 1.8 to 2.2 and 3.1 ns a character).
inline constexpr std::uint64_t wideCharacterRead = 1'000;
// One keyword setting written into the settings' JSON text, its key and a
// short value, and read back by the native entry beside its characters:
// 1M against 250,000 settings of an integer, 0.82 us, less their 14 bytes.
inline constexpr std::uint64_t settingWritten = 650'000;
// One object inside a setting's list, tuple or dictionary, read (a list of
// 8M against 2M times the same integer: 9.3 ns), and one that the walk
// knows by its identity from then on, a container entered or a text of two
// or four bytes a character (4M against 1M distinct empty lists, 98 ns,
// and short texts of two bytes a character, 130 ns, less the object read).
inline constexpr std::uint64_t settingElement = 10'000;
inline constexpr std::uint64_t settingObjectKnown = 100'000;
// One character of a text of two or four bytes a character that the
// request drops, scanned for a surrogate that no other pairs with: a text
// of 80M against 20M characters, 0.7 ns.
inline constexpr std::uint64_t surrogateScanned = 700;
// An integer of d decimal digits written in decimal. Up to 1,000 digits of
// 30 bits (9,030 decimal digits) the interpreter's conversion takes time
// that grows with d squared: 2,000 against 500 settings of 4,300 digits,
// 363 us a setting, of which 0.33 ms is d squared at 18 ps, beside the
// setting and its digits (1,000 and 2,000 digits: 18 and 76 us, charged
// 31 and 84). Past them its module _pylong converts it in near-linear
// time, 206 ns a digit at 20,000 digits, 233 at 100,000, 366 at 400,000,
// 310 at a million and 412 at 3 million (repr timed alone): priced at 200
// ns a digit, an eighth more each time the digits double past 20,000.
inline constexpr std::uint64_t decimalDigitSquared = 18;
inline constexpr std::uint64_t largeDecimalDigit = 200'000;
inline constexpr std::uint64_t largeDecimalDigitsPriced = 20'000;
// One piece of the wave list joined to the wave folder into a path, and
// each character of the path: made, kept and hashed where it is looked up.
// A folder of 45 and of 4,000 characters named 250,000 against 1M and
// 20,000 against 80,000 times: 0.35 and 19 us a piece, of which the record
// of the image (below) takes 3 ns a character.
inline constexpr std::uint64_t wavePiece = 130'000;
inline constexpr std::uint64_t pathCharacter = 450;
// One byte of the record of the request in the image (its name, the list of
// waves): escaped and written, 3 to 4 ns.
inline constexpr std::uint64_t recordCharacter = 3'500;
// One entry of the list looked up in the file system the first time it is
// named (existing files named one by one, 80,000 against 20,000: 6.5 us,
// less the piece, its files taken and registered).
inline constexpr std::uint64_t entryLookedUp = 3'000'000;
// One warning written to standard error, and each of its bytes: distinct
// missing entries of 55 characters, and a missing entry of 3,900 characters
// named again and again (6.3 and 34 us a piece, less the piece and the
// look-up), written to a file: 3.6 ns a byte; missing entries of 1M
// characters cost no more. Past longWarning bytes every copy of the entry
// (its path, its warning, its record) takes memory fresh from the system:
// one missing entry of 64M against 16M characters took 19 ns a character
// with its piece and record, charged to its warning.
inline constexpr std::uint64_t warningWritten = 1'900'000;
inline constexpr std::uint64_t warningByte = 800;
inline constexpr std::uint64_t longWarning = std::uint64_t{32} << 20;
inline constexpr std::uint64_t longWarningByte = 13'000;
// One entry of a folder read: walked, its status read, its path kept and
// sorted (a folder of files no loader takes, 80,000 against 20,000: 6.4 us,
// less the file taken).
inline constexpr std::uint64_t folderEntry = 5'200'000;
// One file of an entry taken for registration (its path hashed, looked up
// among the files taken before and kept): the same folder named twice
// against once, 1 us a file more.
inline constexpr std::uint64_t fileTaken = 1'000'000;
// One file registered with the front wavetable, beside the waveEntered
// price its table entry is charged: a folder of csv files against one of
// files no loader takes, 2.3 us a file more.
inline constexpr std::uint64_t fileRegistered = 500'000;

}  // namespace vexor::workPrices
