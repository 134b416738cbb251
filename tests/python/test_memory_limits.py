"""Valid programs near the compile's limits compile to the images they had
before the limits counted memory alive: code that is dropped (the branch a
compile-time condition does not take, the code of compile-time calls) no
longer counts, and a long text of constant declarations fits.

Each row gives the digest of image and report (see
test_image_stability.outcome) from the compiler before those limits."""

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


CASES = {
    "untaken_debug_branch": (untaken_debug_branch, "KIRURB8",
                             "8204f6f48f3a98f6f283d03dc6cebee7cec3eae5148168d2d377af114f3bdccf"),
    "const_function_search": (const_function_search, "KIRURB8",
                              "2ee20bb665d75fdb7c2fddcf479e7103a9740177cd3f6164b3555ca0152a1a1f"),
    "const_declarations_600000": (lambda: const_declarations(600000), "KIRURB8",
                                  "5dbc9fedd9abab2211ef24fd9765a4a257aafed57e6cf7486940d8ad09335d28"),
    "info_passes_3": (lambda: info_passes(3), "KIRURB8",
                      "be61ee19dd210245c8c6ddf21509534c358910c41cae9f13fd8e1ddbc1359467"),
}


class MemoryLimitsTest(unittest.TestCase):
    def test_valid_programs_near_the_limits_compile_as_before(self):
        for name, (program, devtype, digest) in CASES.items():
            with self.subTest(case=name):
                got = outcome(program(), devtype, "", 0, {})
                self.assertFalse(got.startswith("error:"), name)
                self.assertEqual(got, digest)


if __name__ == "__main__":
    unittest.main()
