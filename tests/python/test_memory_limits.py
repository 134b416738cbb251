"""Valid programs near the compile's limits compile to the images they had
before the limits counted memory alive and work at its price: code that is
dropped (the branch a compile-time condition does not take, the code of
compile-time calls) no longer counts, a long text of constant declarations
fits, and cheap work (empty passes, strings copied, string literals, an rrc
whose arguments stay in the fast range, many messages) is not refused.

Each row gives the digest of image and report (see
test_image_stability.outcome) from the compiler before those limits."""

import os
import unittest

from test_image_stability import outcome


def untaken_debug_branch():
    # 4,000 unrolled passes, each with 50 run-time statements in a branch
    # that a constant turns off.
    statements = []
    for i in range(12):
        statements += [f"var r{i} = getUserReg({i % 8});", f"setUserReg({(i + 1) % 8}, r{i} + 1);",
                       "wait(10);", f"setTrigger({i % 2});"]
    statements += ["wait(3);", "setTrigger(0);"]
    return ("const DEBUG = 0;\ncvar acc = 0;\ncvar k;\nfor (k = 0; k < 4000; k++) {\n  if (DEBUG) { "
            + " ".join(statements) + " } else { acc = acc + k; }\n}\nsetUserReg(0, acc);\n")


def const_function_search():
    # 600 x 600 passes, two calls of a compile-time function each: near the
    # evaluation step limit, and every call's code is dropped.
    return ("const amp(const x) { return x * 0.5; }\ncvar best = 0;\ncvar i;\ncvar j;\n"
            "for (i = 0; i < 600; i++) { for (j = 0; j < 600; j++) { best = max(best, amp(i) * amp(j)); } }\n"
            "setUserReg(0, best * 1000);\n")


def const_declarations(count):
    # A text of 14 MB whose syntax tree takes some 320 MB.
    return "".join(f"const c{i} = {i};\n" for i in range(count)) + "setUserReg(0, c1);\n"


def info_passes(loops):
    # 131,072 messages a loop, each an instruction entry with its text, all
    # kept until the report.
    return "cvar i;\n" + 'for (i = 0; i < 131072; i++) { info("pass %1%", i); }\n' * loops + "setUserReg(0, 1);\n"


def repeats_in_for():
    # 14.9 million empty passes: a second of work.
    return "cvar i; for (i = 0; i < 1000; i++) { repeat (14900) { } }"


def prepended_text():
    # 2.5 G characters copied, a text of 1 MB at the end.
    return 'string s = ""; cvar i; for (i = 0; i < 5000; i++) { s = "' + "long text " * 20 + '" + s; } info("%d", 1);'


def info_of_long_text():
    return 'string s = "' + "m" * 1600 + '"; cvar i; for (i = 0; i < 131072; i++) { info(s); }'


def long_literal_in_loop():
    return ('string s = ""; cvar i; for (i = 0; i < 131072; i++) { s = "' + "abcdefghij" * 500
            + '"; } setUserReg(0, 1);')


CASES = {
    "untaken_debug_branch": (untaken_debug_branch, "KIRURB8",
                             "8204f6f48f3a98f6f283d03dc6cebee7cec3eae5148168d2d377af114f3bdccf"),
    "const_function_search": (const_function_search, "KIRURB8",
                              "2ee20bb665d75fdb7c2fddcf479e7103a9740177cd3f6164b3555ca0152a1a1f"),
    "const_declarations_600000": (lambda: const_declarations(600000), "KIRURB8",
                                  "5dbc9fedd9abab2211ef24fd9765a4a257aafed57e6cf7486940d8ad09335d28"),
    "info_passes_3": (lambda: info_passes(3), "KIRURB8",
                      "be61ee19dd210245c8c6ddf21509534c358910c41cae9f13fd8e1ddbc1359467"),
    "repeats_in_for": (repeats_in_for, "OSKA",
                       "ef49687416075a3205b729fafd6b3ef5e7202fefcd90031c121e36776b380af4"),
    "prepended_text": (prepended_text, "OSKA",
                       "9b0cf8b577d75923c4ce0a722ae4047063a55668f72c8827a1f563fe58eace3e"),
    "rrc_20M": (lambda: "wave w = rrc(20000000, 0.25, 16, 0.5, 3); playWave(w);", "OSKA",
                "367c8e119ee12bacf810394d570e182f9ea5d118d0056bbc9a3159e9b54b3d79"),
    "info_of_long_text": (info_of_long_text, "OSKA",
                          "ae7e1e016913f23001277e04821c5df388227d482c0e93335933cd9f05148a72"),
    "long_literal_in_loop": (long_literal_in_loop, "KIRURB8",
                             "0fa6f5ba015591b01dede9169c77b2c87f08cdb862460b7a0271aaac9ed72ca3"),
}


class MemoryLimitsTest(unittest.TestCase):
    # One thread, and minutes under ThreadSanitizer, which has no race to
    # find here: scripts/tsan.sh leaves it to the release run.
    @unittest.skipIf(os.environ.get("KADL_TSAN") == "1", "single-threaded, run by the release build")
    def test_valid_programs_near_the_limits_compile_as_before(self):
        for name, (program, devtype, digest) in CASES.items():
            with self.subTest(case=name):
                got = outcome(program(), devtype, "", 0, {})
                self.assertFalse(got.startswith("error:"), name)
                self.assertEqual(got, digest)


if __name__ == "__main__":
    unittest.main()
