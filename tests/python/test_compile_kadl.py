"""compile_kadl as Python sees it: arguments, keyword refusals, the result
and the failures of the module _kadl_compiler."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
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

    def test_texts_of_every_kind_compile_as_their_utf8_bytes(self):
        # The program's text is in the image: a text is encoded from its
        # characters as its UTF-8 bytes are, whatever width it stores them in.
        programs = [
            'var a; // \u00e9t\u00e9\ninfo("\u00ff");',
            'var a; // \u0100\u07ff\u0800\uffff\ninfo("\u4e2d");',
            'var a; // \U0001F600\U0010FFFF \u00e9\ninfo("\U0001F600\u0800\u00e9");',
        ]
        for program in programs:
            with self.subTest(program=program):
                expected = compile_kadl(program.encode(), b"OSKADV")
                self.assertIn(program.encode()[:12], expected[0])
                for code, devtype in [(program, "OSKADV"), (bytearray(program.encode()), bytearray(b"oskadv"))]:
                    self.assertEqual(compile_kadl(code, devtype), expected)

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
            lambda: compile_kadl("var a; // \ud800", "OSKADV"),  # no UTF-8 for a surrogate
            lambda: compile_kadl("var a;", "OSKA\udfff"),
            lambda: compile_kadl(memoryview(b"var a;"), "OSKADV"),
        ]
        for i, case in enumerate(cases):
            with self.subTest(case=i), self.assertRaises(TypeError):
                case()

    def test_texts_that_do_not_convert_are_refused_by_the_binding_layer(self):
        signature = ("compile_kadl(): incompatible function arguments. The following argument types are supported:\n"
                     "    1. (code: str, devtype: str, options: object = '', index: int = 0, **kwargs) -> tuple\n")
        for code, devtype in [(5, "OSKADV"), ("var a;", None), ("\U0001F600\udc00", "OSKADV"),
                              ("var a;", "\ud83d\ude00")]:
            with self.subTest(code=code, devtype=devtype), self.assertRaises(TypeError) as caught:
                compile_kadl(code, devtype)
            self.assertTrue(str(caught.exception).startswith(signature), str(caught.exception))

    def test_index_narrowing(self):
        compile_kadl("var a;", "OSKADV", "", 2**31 - 1)
        compile_kadl("var a;", "OSKADV", index=3)
        with self.assertRaises(RuntimeError) as caught:
            compile_kadl("var a;", "OSKADV", "", 2**31)
        self.assertEqual(str(caught.exception), "narrowing_error")


class RefusedCallTest(unittest.TestCase):
    """A call that does not bind to the parameters is refused with the
    binding layer's TypeError, in its words; the arguments it quotes are cut,
    so that huge ones neither take the memory of many copies nor end the
    process."""

    INCOMPATIBLE = ("compile_kadl(): incompatible function arguments. The following argument types are supported:\n"
                    "    1. (code: str, devtype: str, options: object = '', index: int = 0, **kwargs) -> tuple\n"
                    "\n"
                    "Invoked with: ")
    HEADER_NOTE = ("\n\nDid you forget to `#include <pybind11/stl.h>`? Or <pybind11/complex.h>,\n"
                   "<pybind11/functional.h>, <pybind11/chrono.h>, etc. Some automatic\n"
                   "conversions are optional and require extra headers to be included\n"
                   "when compiling your pybind11 module.")
    DOC = ("compile_kadl(code: str, devtype: str, options: object = '', index: int = 0, **kwargs) -> tuple\n"
           "\n"
           "Compile the sequencer code.\n"
           "\n"
           "This function is a purely static function that does not require an\n"
           "active connection to a Morvane.\n"
           "\n"
           ".. versionadded:: 22.08\n"
           "\n"
           "Args:\n"
           "    code: Kadl input\n"
           "    devtype: target device type, e.g., BELTA8, KIRUNX\n"
           "    options: list of device options, or string of\n"
           "        options separated by newlines as returned by node\n"
           "        /dev.../features/options.\n"
           "    index: index of the AWG core\n"
           "    samplerate: target sample rate of the sequencer\n"
           "        Mandatory and only respected for BELTA. Should match the\n"
           "        value set on the device:\n"
           "        `/dev.../system/clocks/sampleclock/freq`.\n"
           "    sequencer: one of 'qa', 'sg', or 'auto'.\n"
           "        Mandatory for KIRUNX.\n"
           "    wavepath: path to directory with waveforms. Defaults to\n"
           "        path used by Tessora UI or Calvette.\n"
           "    waveforms: list of CSV waveform files separated by ';'.\n"
           "        Defaults to an empty list. Set to `None` to include\n"
           "        all CSV files in `wavepath`.\n"
           "    filename: name of embedded ELF filename.\n"
           "\n"
           "Returns:\n"
           "    Tuple (elf, extra) of binary ELF data for sequencer and extra\n"
           "    dictionary with compiler output.\n"
           "\n")

    def refusal(self, *args, **kwargs):
        with self.assertRaises(TypeError) as caught:
            compile_kadl(*args, **kwargs)
        return str(caught.exception)

    def test_docstring_begins_with_the_signature_line(self):
        self.assertEqual(compile_kadl.__doc__, self.DOC)

    def test_texts_of_small_arguments(self):
        anything = object()
        rows = [
            (("var a;", "OSKADV", "", -1), {}, "'var a;', 'OSKADV', '', -1"),
            (("var a;", "OSKADV", "", 1.5), {}, "'var a;', 'OSKADV', '', 1.5"),
            (("var a;", "OSKADV", "", 2**64), {}, "'var a;', 'OSKADV', '', 18446744073709551616"),
            ((1, "OSKADV"), {}, "1, 'OSKADV'"),
            (("var a;", None), {}, "'var a;', None"),
            (("var a;", str), {}, "'var a;', <class 'str'>"),
            (("var a;", "OSKA\udfff"), {}, "'var a;', 'OSKA\\udfff'"),
            (("var a;",), {}, "'var a;'"),  # no devtype
            ((), {}, ""),
            (("var a;", "OSKADV", "", 0, 5), {}, "'var a;', 'OSKADV', '', 0, 5"),  # one too many
            (("var a;", "OSKADV"), {"code": "var b;"}, "'var a;', 'OSKADV'; kwargs: code='var b;'"),  # code twice
            (("var a;", "OSKADV", "", 0), {"index": 1}, "'var a;', 'OSKADV', '', 0; kwargs: index=1"),
            # Keywords in the order given, those bound to parameters too.
            (("var a;", "OSKADV"), {"index": -1, "samplerate": 1.0, "sequencer": "qa"},
             "'var a;', 'OSKADV'; kwargs: index=-1, samplerate=1.0, sequencer='qa'"),
            ((), {"code": "var a;", "devtype": "OSKADV", "index": -1},
             "kwargs: code='var a;', devtype='OSKADV', index=-1"),
            ((), {"devtype": "OSKADV", "\u00e9": 1}, "kwargs: devtype='OSKADV', \u00e9=1"),
            # The forms repr gives.
            ((bytearray(b"var a;"), None, {1}, 1j), {}, "bytearray(b'var a;'), None, {1}, 1j"),
            ((b"it's", "OSKADV", {"k": [1.5, None, (1,)], 'q"': frozenset(), (2,): set()}, -1), {},
             "b\"it's\", 'OSKADV', {'k': [1.5, None, (1,)], 'q\"': frozenset(), (2,): set()}, -1"),
            (("var a;", None), {"options": anything}, f"'var a;', None; kwargs: options={anything!r}"),
            (("std::x", None), {}, "'std::x', None" + self.HEADER_NOTE),
        ]
        for args, kwargs, invoked in rows:
            with self.subTest(args=args, kwargs=kwargs):
                self.assertEqual(self.refusal(*args, **kwargs), self.INCOMPATIBLE + invoked)

    def test_a_repr_that_raises_is_named(self):
        saved = sys.get_int_max_str_digits()
        self.addCleanup(sys.set_int_max_str_digits, saved)
        sys.set_int_max_str_digits(640)
        self.assertEqual(self.refusal("var a;", None, [1, 10**1000]),
                         self.INCOMPATIBLE + "'var a;', None, <repr raised Error>")

    def test_nothing_runs_before_the_refusal(self):
        # A program and a device that would fail, options that would be read.
        options = iter(["ME"])
        with self.assertRaises(TypeError):
            compile_kadl("var a;\nvar a;", "NODEV", options, -1)
        self.assertEqual(list(options), ["ME"])

    def test_index_takes_what_converts_to_an_integer(self):
        from decimal import Decimal
        from fractions import Fraction

        class Index:
            def __init__(self, value):
                self.value = value

            def __index__(self):
                return self.value

        class Integral:
            def __int__(self):
                return 1

        for index in [True, Index(2), Integral(), Decimal("1.5"), Fraction(3, 2)]:
            with self.subTest(index=index):
                self.assertEqual(compile_kadl("var a;", "OSKADV", "", index), compile_kadl("var a;", "OSKADV", "", 1))
        for index in [Index(-1), Index(2**64), "1", b"1", None, float("inf"), 1j]:
            with self.subTest(index=index), self.assertRaises(TypeError):
                compile_kadl("var a;", "OSKADV", "", index)

    def test_huge_arguments_are_quoted_cut(self):
        big = "\u00e9" * 50_000_000
        quoted = self.INCOMPATIBLE + "'\u00e9\u00e9\u00e9"
        rows = [
            ((big, "OSKA", "", -1), {}, ", 'OSKA', '', -1"),
            ((big,), {}, "\u00e9"),
            ((big, "OSKA", "", 0, big), {}, "\u00e9"),
            ((big, "OSKA"), {"code": big}, "\u00e9"),
            ((big, "OSKA", "", -1), {big: 1}, "=1"),  # a keyword as long
            ((bytearray(big.encode()), "OSKA", [big] * 3, {big}), {}, "\u00e9"),
            ((big,) * 10_000, {}, "\u00e9"),  # many times over
        ]
        for args, kwargs, end in rows:
            with self.subTest(arguments=len(args), kwargs=len(kwargs)):
                text = self.refusal(*args, **kwargs)
                self.assertLess(len(text), 100_000)
                if isinstance(args[0], str):
                    self.assertTrue(text.startswith(quoted), text[:300])
                self.assertTrue(text.endswith(end), text[-100:])

    def test_a_keyword_without_utf8_form_is_quoted(self):
        text = self.refusal("var a;", None, **{"\ud800": 1})
        self.assertTrue(text.startswith(self.INCOMPATIBLE + "'var a;', None; kwargs: "), text)
        self.assertTrue(text.endswith("=1"), text)

    # The sanitizer's runtime, preloaded into the child, reserves more
    # address space than the cap.
    @unittest.skipIf(os.environ.get("KADL_TSAN") == "1", "the release build runs it")
    def test_a_refusal_fits_an_address_space_too_small_for_a_copy(self):
        # 200 million characters take 200 MB, their repr as much, its UTF-8
        # form 400 MB: in 1 GiB there is room for these, and none for the
        # copies of the UTF-8 form a quote of the whole text would make next.
        child = ("import resource\n"
                 "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
                 "from _kadl_compiler import compile_kadl\n"
                 "try:\n"
                 "    compile_kadl('\\u00e9' * 200_000_000, 'OSKA', '', -1)\n"
                 "except TypeError as error:\n"
                 "    print(len(str(error)))\n")
        folder = os.path.dirname(_kadl_compiler.__file__)
        environment = dict(os.environ, PYTHONPATH=folder)
        done = subprocess.run([sys.executable, "-c", child], env=environment, capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertLess(int(done.stdout), 10_000)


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


class Loud:
    """An object whose string forms raise."""

    def __repr__(self):
        raise AssertionError("repr asked")

    __str__ = __repr__


class LoudList(list):
    __repr__ = Loud.__repr__


class Unpaired(dict):
    """A dictionary whose items() gives no pairs."""

    def items(self):
        return [None]


class FloatForm(float):
    __repr__ = Loud.__repr__


class IntForm(int):
    __repr__ = Loud.__repr__


class TextForm(str):
    __str__ = Loud.__repr__
    __repr__ = Loud.__repr__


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
            ("OSKADV", ["ME", "x" * 100 + "\udc00"], {}, "RuntimeError: Unable to cast Python instance to C++ type "
             "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"),
            # Objects whose string forms are never asked for (each raises).
            ("OSKADV", "", {"unknown": bytearray(b"\x01" * 1000)},
             "TypeError: Object of type bytearray is not JSON serializable"),
            ("OSKADV", "", {"unknown": [1, Loud()]}, "TypeError: Object of type Loud is not JSON serializable"),
            ("OSKADV", [Loud()], {}, "RuntimeError: Unable to cast Python instance to C++ type "
             "(#define PYBIND11_DETAILED_ERROR_MESSAGES or compile in debug mode for details)"),
            ("OSKADV", LoudList(["ME"]), {}, "compiled"),
            ("OSKADV", "", {"unknown": [1, Unpaired(a=1)]}, "ValueError: items must return 2-tuples"),
            # Numbers and texts written by the interpreter's own forms, never
            # their classes'.
            ("BELTA8", "", {"samplerate": FloatForm(2.4e9), "unknown": IntForm(7)}, "compiled"),
            ("KIRUNX", "", {"sequencer": TextForm("qa"), "unknown": TextForm("x")}, "compiled"),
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

    def test_integers_near_the_digit_limit_get_json_dumps_answers(self):
        # Decided from their size, never written: what json.dumps says of
        # each, on its own, is the answer, as a value or a key.
        limits = {
            5000: [10**5000 - 1, 10**5000, -(10**5000), (1 << 16610) - 1, 1 << 29999, 1 << 30000],
            100_000: [10**100200, -(10**100200) - 7, 1 << 333_000, 1 << 333_630, 1 << 334_000],
        }
        saved = sys.get_int_max_str_digits()
        self.addCleanup(sys.set_int_max_str_digits, saved)
        for limit, numbers in limits.items():
            sys.set_int_max_str_digits(limit)
            for number in numbers:
                try:
                    json.dumps(number)
                    expected = "compiled"
                except ValueError as error:
                    expected = f"ValueError: {error}"
                for kwargs in ({"unknown": [0, number]}, {"unknown": {number: 1}}, {"unknown": number}):
                    with self.subTest(limit=limit, bits=number.bit_length(), kwargs=type(kwargs["unknown"])):
                        self.assertEqual(self.outcome("OSKADV", "", kwargs), expected)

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
