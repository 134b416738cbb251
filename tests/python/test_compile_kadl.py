"""compile_kadl as Python sees it: arguments, keyword refusals, the result
and the failures of the module _kadl_compiler."""

import os
import pathlib
import re
import shutil
import tempfile
import threading
import unittest

import _kadl_compiler
from _kadl_compiler import compile_kadl

SOURCE_ROOT = pathlib.Path(__file__).resolve().parents[2]
BELTA = {"samplerate": 2.4e9}
_home = None


def setUpModule():
    # A home of our own: no default wave folder of the machine is read.
    global _home
    _home = tempfile.mkdtemp(prefix="kadl-python-test-")
    os.environ["HOME"] = _home


def tearDownModule():
    shutil.rmtree(_home, ignore_errors=True)


class ModuleTest(unittest.TestCase):
    def test_version_attributes(self):
        self.assertEqual(_kadl_compiler.__doc__, "Vexor Tessora Kadl Compiler.")
        version = (SOURCE_ROOT / "VERSION").read_text().strip()
        self.assertEqual(_kadl_compiler.__version__, version)
        self.assertRegex(_kadl_compiler.__commit_hash__, r"^[0-9a-f]{40}$")

    def test_docstring(self):
        doc = compile_kadl.__doc__
        self.assertIn("Compile the sequencer code.\n\nThis function is a purely static", doc)
        self.assertIn("Returns:\n    Tuple (elf, extra) of binary ELF data for sequencer and extra\n"
                      "    dictionary with compiler output.\n", doc)
        self.assertNotIn("Note:", doc)


class ResultTest(unittest.TestCase):
    def test_result_shape(self):
        result = compile_kadl("var a;", "OSKADV")
        self.assertIsInstance(result, tuple)
        image, extra = result
        self.assertIsInstance(image, bytes)
        self.assertEqual(image[:4], b"\x7fELF")
        self.assertEqual(list(extra.keys()), ["messages", "maxelfsize"])
        self.assertEqual(extra["messages"], "")
        self.assertIsInstance(extra["maxelfsize"], int)
        self.assertGreater(extra["maxelfsize"], 0)

    def test_image_is_padded_to_whole_words(self):
        sizes = set()
        for name in ["a", "ab", "abc", "abcd", "abcde", "abcdef"]:
            image, _ = compile_kadl("var a;", "OSKADV", filename=name)
            self.assertEqual(len(image) % 4, 0, name)
            self.assertIn(name.encode(), image)
            sizes.add(len(image))
        self.assertGreater(len(sizes), 1)

    def test_bytes_are_accepted_as_text(self):
        self.assertEqual(compile_kadl(b"var a;", b"OSKADV")[0], compile_kadl("var a;", "OSKADV")[0])

    def test_info_messages_and_a_cut_character(self):
        # "%.1s" keeps the first byte of a two-byte character.
        _, extra = compile_kadl('info("%.1s|", "\u00e9");\ninfo("plain");', "BELTA8", **BELTA)
        self.assertIn("\ufffd|", extra["messages"])
        self.assertIn("plain", extra["messages"])

    def test_failing_program_reports(self):
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;\nvar a;", "OSKADV")
        self.assertRegex(str(caught.exception), r"^Compilation failed: Compiler Error \(line: 2\): .+\n$")

    def test_failure_with_a_cut_character(self):
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl('error("%.1s", "\u00e9");', "OSKADV")
        self.assertTrue(str(caught.exception).startswith("Compilation failed: "))
        self.assertIn("\ufffd", str(caught.exception))


class OptionsTest(unittest.TestCase):
    """The options reach the device: option ME enlarges BELTA's largest image."""

    def max_elf_size(self, options):
        return compile_kadl("var a;", "BELTA8", options, **BELTA)[1]["maxelfsize"]

    def test_text_and_iterables(self):
        plain = self.max_elf_size("")
        with_me = self.max_elf_size("pc\nme")
        self.assertNotEqual(plain, with_me)
        for options in (["PC", "ME"], ("pc", "me"), ["ME"], iter(["me"])):
            self.assertEqual(self.max_elf_size(options), with_me, options)
        self.assertEqual(self.max_elf_size([]), plain)

    def test_array_like_objects_are_iterated(self):
        class Array:
            def __init__(self, ndim, items):
                self.ndim = ndim
                self.items = items

            def __iter__(self):
                return iter(self.items)

        with_me = self.max_elf_size("ME")
        self.assertEqual(self.max_elf_size(Array(1, ["ME"])), with_me)

        class TextArray(str):
            ndim = 1

        # A text with a non-zero ndim is iterated, character by character.
        self.assertNotEqual(self.max_elf_size(TextArray("ME")), with_me)
        with self.assertRaises(RuntimeError):
            self.max_elf_size(Array("one", ["ME"]))

    def test_refused_options(self):
        with self.assertRaises(TypeError):
            compile_kadl("var a;", "OSKADV", None)
        with self.assertRaises(TypeError):
            compile_kadl("var a;", "OSKADV", 5)
        with self.assertRaises(RuntimeError):
            compile_kadl("var a;", "OSKADV", ["ME", 5])


class ArgumentTest(unittest.TestCase):
    def test_type_errors(self):
        cases = [
            lambda: compile_kadl(5, "OSKADV"),
            lambda: compile_kadl("var a;", None),
            lambda: compile_kadl(""),
            lambda: compile_kadl("var a;", "OSKADV", "", -1),
            lambda: compile_kadl("var a;", "OSKADV", "", 1.0),
            lambda: compile_kadl("var a;", "OSKADV", "", 2**64),
            lambda: compile_kadl("var a;", "OSKADV", sequencer={"qa"}),  # json cannot encode a set
        ]
        for i, case in enumerate(cases):
            with self.subTest(case=i), self.assertRaises(TypeError):
                case()

    def test_index_narrowing(self):
        compile_kadl("var a;", "OSKADV", "", 2**31 - 1)
        compile_kadl("var a;", "OSKADV", index=3)
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;", "OSKADV", "", 2**31)
        self.assertEqual(str(caught.exception), "narrowing_error")


class KeywordTest(unittest.TestCase):
    def refusal(self, devtype, **kwargs):
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;", devtype, **kwargs)
        return str(caught.exception)

    def test_refusal_texts(self):
        sequencer = "'sequencer' must be one of 'qa', 'sg', or 'auto'."
        rate_range = "'samplerate' must be a positive floating point value within the single-precision range."
        rows = [
            ("BELTA8", {"samplerate": float("nan")}, "Sequencer keyword arguments must be a valid JSON object."),
            ("BELTA8", {"samplerate": float("inf")}, "Sequencer keyword arguments must be a valid JSON object."),
            ("OSKADV", {"sequencer": "q a"}, sequencer),
            ("OSKADV", {"sequencer": ""}, sequencer),
            ("OSKADV", {"sequencer": None}, sequencer),
            ("BELTA8", {}, "'samplerate' is mandatory for BELTA."),
            ("BELTA8", {"samplerate": 2400000000}, "'samplerate' must be a floating point value."),
            ("BELTA8", {"samplerate": 0.0}, rate_range),
            ("BELTA8", {"samplerate": -2.4e9}, rate_range),
            ("BELTA8", {"samplerate": 1e39}, rate_range),
            ("OSKATR", {"samplerate": 2.4e9}, "'samplerate' is relevant for BELTA only."),
            ("OSKADV", {"filename": 1}, "'filename' must be a valid string."),
            ("OSKADV", {"wavepath": None}, "'wavepath' must be a string."),
            ("OSKADV", {"waveforms": ["a.csv"]}, "'waveforms' must be a string."),
            ("KIRUNX", {}, "Unsupported device or sequencer type (KIRUNX, sequencer: auto)."),
            ("KIRUNX", {"sequencer": "auto"}, "Unsupported device or sequencer type (KIRUNX, sequencer: auto)."),
            ("BELTA", BELTA, "Unsupported device or sequencer type (BELTA, sequencer: auto)."),
            ("NOSUCH", {}, "Unsupported device or sequencer type (unknown, sequencer: auto)."),
        ]
        for devtype, kwargs, text in rows:
            with self.subTest(devtype=devtype, kwargs=kwargs):
                self.assertEqual(self.refusal(devtype, **kwargs), text)

    def test_accepted_settings(self):
        rows = [
            ("belta4", BELTA),
            ("BELTA8", {"samplerate": 2400000000.0}),
            ("OSKATR", {"samplerate": None}),
            ("KIRUNX", {"sequencer": "Qa"}),
            ("KIRUNX", {"sequencer": "SG"}),
            ("OSKADV", {"sequencer": "auto", "unknown": [1, 2]}),
            ("OSKADV", {"waveforms": "", "wavepath": "/no/such/folder", "filename": "x"}),
        ]
        for devtype, kwargs in rows:
            with self.subTest(devtype=devtype, kwargs=kwargs):
                self.assertEqual(len(compile_kadl("var a;", devtype, **kwargs)), 2)


class RequestBudgetTest(unittest.TestCase):
    """Reading the request counts against the compile's limits: a long folder
    joined to each of many pieces of the wave list would make a list of
    gigabytes, and is refused before it is made, as a compilation fails."""

    def test_a_wave_list_too_long_to_read_is_refused(self):
        folder = os.path.join(_home, "d" * 262144)
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;", "OSKADV", wavepath=folder, waveforms=";" * 100000)
        self.assertRegex(str(caught.exception), r"^Compilation failed: compilation stopped: the program would take "
                         r"more than 6\.5 s of processor time to compile, most of it reading the wave list")


def doubled(levels, leaf):
    """A list holding one list twice at each level: small in memory, a text
    of 2**levels leaves written out."""
    value = [leaf]
    for _ in range(levels):
        value = [value, value]
    return value


def nested(levels):
    value = []
    for _ in range(levels):
        value = [value]
    return value


class ArgumentCheckTest(unittest.TestCase):
    """The arguments are checked before they are converted: an argument that
    json.dumps or str() would write out as gigabytes gets the answer a small
    one of its kind gets."""

    def outcome(self, devtype, options, kwargs):
        try:
            compile_kadl("var a;", devtype, options, **kwargs)
            return "compiled"
        except Exception as e:
            return f"{type(e).__name__}: {e}"

    def test_nested_values_get_their_answers(self):
        big = doubled(24, "\x01" * 1000)  # 2**24 kilobytes written out
        cycle = []
        cycle.append(cycle)
        valid = "RuntimeError: Sequencer keyword arguments must be a valid JSON object."
        rows = [
            ("OSKADV", "", {"waveforms": big}, "RuntimeError: 'waveforms' must be a string."),
            ("OSKADV", "", {"unknown": big, "wavepath": big}, "RuntimeError: 'wavepath' must be a string."),
            ("OSKADV", "", {"sequencer": {"a": big}, "waveforms": big},
             "RuntimeError: 'sequencer' must be one of 'qa', 'sg', or 'auto'."),
            ("BELTA8", "", {"samplerate": (big,)}, "RuntimeError: 'samplerate' must be a floating point value."),
            ("KIRUNX", "", {"waveforms": big}, "RuntimeError: Unsupported device or sequencer type (KIRUNX, sequencer: auto)."),
            ("OSKADV", "", {"unknown": big}, "compiled"),
            # What the parser refuses, wherever it stands.
            ("OSKADV", "", {"unknown": [big, [float("nan")]]}, valid),
            ("OSKADV", "", {"unknown": {"k": [big, "\ud800"]}}, valid),
            ("OSKADV", "", {"unknown": "\udc00" * 10}, valid),
            ("OSKADV", "", {"unknown": "\ud83d\ude00"}, "compiled"),  # a pair
            ("OSKADV", "", {"waveforms": nested(30)}, "RuntimeError: 'waveforms' must be a string."),
            ("OSKADV", "", {"waveforms": nested(31)}, valid),
            # What json.dumps raises, where it raises it.
            ("OSKADV", "", {"unknown": [big, [1, {2}]], "sequencer": 1}, "TypeError: Object of type set is not JSON serializable"),
            ("OSKADV", "", {"unknown": {"a": big, (1,): 2}},
             "TypeError: keys must be str, int, float, bool or None, not tuple"),
            ("OSKADV", "", {"unknown": [big, cycle]}, "ValueError: Circular reference detected"),
            ("OSKADV", "", {"unknown": [big, nested(5000)]},
             "RecursionError: maximum recursion depth exceeded while encoding a JSON object"),
            # The options: a text, or texts each ended by a newline.
            ("OSKADV", big, {}, "RuntimeError: Unable to cast Python instance to C++ type "
             "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"),
            ("OSKADV", ["ME", big], {"unknown": {1}}, "RuntimeError: Unable to cast Python instance to C++ type "
             "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"),
            ("OSKADV", "ME\ud800" + "x" * 100, {}, "RuntimeError: Unable to cast Python instance to C++ type "
             "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"),
        ]
        for devtype, options, kwargs, expected in rows:
            with self.subTest(devtype=devtype, kwargs=list(kwargs)):
                self.assertEqual(self.outcome(devtype, options, kwargs), expected)

    def test_the_string_forms_are_cut(self):
        # The trace attributes take str() of the arguments, cut: a list of a
        # million elements asks no more of them than the cut holds.
        asked = []

        class Counted:
            def __repr__(self):
                asked.append(1)
                return "Counted()"

        options = [Counted()] * 1_000_000
        with self.assertRaises(RuntimeError):
            compile_kadl("var a;", "OSKADV", options)
        with self.assertRaises(TypeError):
            compile_kadl("var a;", "OSKADV", unknown=options)
        self.assertLess(len(asked), 2 * 4096)

    def test_a_text_past_the_limit_is_refused_before_it_is_converted(self):
        # Each control character is six in json.dumps' text: 600 million.
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;", "OSKADV", filename="\x01" * 100_000_000)
        self.assertRegex(str(caught.exception), r"^Compilation failed: compilation stopped: the program would take "
                         r"more than 6\.5 s of processor time to compile, most of it reading the options and settings")


class ThreadTest(unittest.TestCase):
    """Compilations on several threads at once give the bytes of one after
    the other: each owns its native state."""

    PROGRAMS = [
        ("var n;\nsine(64, 1.0, 0, 2);\ninfo(\"%d\", 64);\n", "OSKADV", {}),
        ("var b;\ngauss(128, 0.5, 64, 16);\nramp(128, 0, 1);\n", "BELTA8", BELTA),
        ("var c;\nwave w;\ninfo(\"%f\", sqrt(2.0));\n", "KIRUNX", {"sequencer": "sg"}),
        ("var a;\nvar a;\n", "OSKADV", {}),  # a failing one among them
    ]

    @staticmethod
    def run_one(program):
        code, devtype, kwargs = program
        try:
            return compile_kadl(code, devtype, **kwargs)
        except RuntimeError as e:
            return str(e)

    def test_parallel_equals_sequential(self):
        expected = [self.run_one(p) for p in self.PROGRAMS]
        rounds = 6
        results = {}
        barrier = threading.Barrier(len(self.PROGRAMS) * 2)

        def worker(slot):
            program = self.PROGRAMS[slot % len(self.PROGRAMS)]
            barrier.wait()
            results[slot] = [self.run_one(program) for _ in range(rounds)]

        threads = [threading.Thread(target=worker, args=(slot,)) for slot in range(len(self.PROGRAMS) * 2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for slot, outcomes in results.items():
            for outcome in outcomes:
                self.assertEqual(outcome, expected[slot % len(self.PROGRAMS)], slot)
        self.assertEqual(len(results), len(threads))


class SmallStackTest(unittest.TestCase):
    """A compile on a thread with a small stack refuses nesting too deep for
    that stack; the process lives on. Where the stack, not the depth limit,
    was the bound, the refusal says so."""

    DEPTH_LIMIT = "Recursion depth limit (500) exceeded during program evaluation"
    STACK_LIMIT = "the stack of the compiling thread is too small for the program's nesting ("
    PROGRAMS = [
        "var f(var n) {\n  return f(n + 1);\n}\nf(0);",
        "var x = 1;\nvar s = x" + " + x" * 999 + ";",
        "var y = 1;\nvar z = " + "-(" * 3000 + "y" + ")" * 3000 + ";",
    ]

    @staticmethod
    def outcomes_on_stack(size, programs):
        outcomes = []

        def worker():
            for program in programs:
                try:
                    compile_kadl(program, "OSKADV")
                    outcomes.append("accepted")
                except RuntimeError as e:
                    outcomes.append(str(e))

        previous = threading.stack_size(size)
        try:
            thread = threading.Thread(target=worker)
            thread.start()
        finally:
            threading.stack_size(previous)
        thread.join()
        return outcomes

    def test_deep_nesting_is_refused(self):
        outcomes = self.outcomes_on_stack(512 * 1024, self.PROGRAMS)
        self.assertEqual(len(outcomes), len(self.PROGRAMS))
        for program, outcome in zip(self.PROGRAMS, outcomes):
            self.assertTrue(self.DEPTH_LIMIT in outcome or self.STACK_LIMIT in outcome, (program[:40], outcome))

    def test_the_stack_is_named_below_the_depth_limit(self):
        program = "var y = 1;\nvar z = " + "-(" * 450 + "y" + ")" * 450 + ";"
        (outcome,) = self.outcomes_on_stack(192 * 1024, [program])
        self.assertIn(self.STACK_LIMIT, outcome)


class WaveFolderTest(unittest.TestCase):
    def test_waveforms_from_the_default_folder(self):
        folder = pathlib.Path(os.environ["HOME"]) / "Vexor/Tessora/WebServer/awg/waves"
        program = 'join("ramp4", "ramp4");'
        with self.assertRaises(RuntimeError):
            compile_kadl(program, "OSKADV", waveforms=None)
        folder.mkdir(parents=True, exist_ok=True)
        try:
            (folder / "ramp4.csv").write_text("0.0\n0.25\n0.5\n0.75\n")
            self.assertEqual(compile_kadl(program, "OSKADV", waveforms=None)[1]["messages"], "")
            self.assertEqual(compile_kadl(program, "OSKADV", waveforms="ramp4.csv")[1]["messages"], "")
        finally:
            shutil.rmtree(pathlib.Path(os.environ["HOME"]) / "Vexor")


if __name__ == "__main__":
    unittest.main()
