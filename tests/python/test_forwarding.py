"""The forwarding wrapper of compile_kadl, as the test module
_kadl_compiler_forwarding registers it: it calls the host's
vexor.kadl_compiler.compile_kadl when a compatible version is installed, and
its own function otherwise. The host packages here are small stand-ins
written to a temporary folder."""

import importlib
import pathlib
import shutil
import sys
import tempfile
import unittest
import warnings

import _kadl_compiler
import _kadl_compiler_forwarding as forwarding

OWN = tuple(int(part) for part in _kadl_compiler.__version__.split("."))
WARNING = ("Installed version of vexor-kadl-compiler is not compatible with this version of "
           "vexor.core. Falling back to own version.")
GOOD = "var a;"
FAILING = "var a;\nvar a;"
NOTE = ("\n"
        "Note:\n"
        "    The same function is available in the `vexor-kadl-compiler`\n"
        "    package. `vexor.core.compile_kadl` will forward the call to\n"
        "    `vexor.kadl_compiler.compile_kadl` if a compatible version of\n"
        "    this package is installed. A version is compatible if major and\n"
        "    minor package versions match, and the revision of\n"
        "    `vexor-kadl-compiler` is greater or equal to the revision of\n"
        "    `vexor-core`. A warning will be issued if the versions do not\n"
        "    match.\n")

HOST_COMPILER = """
__version__ = {version!r}
calls = []

def compile_kadl(code, devtype, options="", index=0, **kwargs):
    calls.append((code, devtype, options, index, kwargs))
    {body}
"""
ERRORS = """
class CoreError(Exception):
    pass
"""


def version(year=OWN[0], month=OWN[1], build=OWN[2]):
    return f"{year}.{month:02d}.{build}"


def other_month():
    return OWN[1] % 12 + 1


class ForwardingTest(unittest.TestCase):
    def host(self, version=None, body="return (b'host', {'messages': 'host', 'maxelfsize': 1})",
             errors=True, package=True):
        """Installs a stand-in host: the package vexor, with the compiler
        module when `version` is given and vexor.core.errors when `errors`."""
        folder = pathlib.Path(tempfile.mkdtemp(prefix="kadl-forwarding-test-"))
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.remove_host()  # one host at a time
        if package:
            (folder / "vexor").mkdir()
            (folder / "vexor" / "__init__.py").write_text("")
        if version is not None:
            (folder / "vexor" / "kadl_compiler.py").write_text(
                HOST_COMPILER.format(version=version, body=body))
        if errors:
            (folder / "vexor" / "core").mkdir()
            (folder / "vexor" / "core" / "__init__.py").write_text("")
            (folder / "vexor" / "core" / "errors.py").write_text(ERRORS)
        sys.path.insert(0, str(folder))
        self.host_folder = str(folder)
        self.forget_host()

    def tearDown(self):
        self.remove_host()

    def remove_host(self):
        if getattr(self, "host_folder", None) in sys.path:
            sys.path.remove(self.host_folder)
        self.forget_host()

    @staticmethod
    def forget_host():
        for name in [name for name in sys.modules if name == "vexor" or name.startswith("vexor.")]:
            del sys.modules[name]
        importlib.invalidate_caches()

    @staticmethod
    def host_calls():
        module = sys.modules.get("vexor.kadl_compiler")
        return module.calls if module else []

    def compile(self, *args, **kwargs):
        """The wrapper's result and the warnings it issued."""
        with warnings.catch_warnings(record=True) as issued:
            warnings.simplefilter("always")
            result = forwarding.compile_kadl(*args, **kwargs)
        return result, [(w.category, str(w.message)) for w in issued]

    def test_both_names(self):
        self.assertEqual(forwarding._compile_kadl(GOOD, "OSKADV"), _kadl_compiler.compile_kadl(GOOD, "OSKADV"))
        self.assertIn("Note:\n    The same function is available", forwarding.compile_kadl.__doc__)
        self.assertNotIn("Note:", forwarding._compile_kadl.__doc__)

    def test_compatible_host_is_called(self):
        for host_version in [version(), version(build=OWN[2] + 1), version(build=OWN[2] + 100)]:
            with self.subTest(host_version):
                self.host(host_version)
                result, issued = self.compile(GOOD, "OSKADV", ["ME"], 3, filename="x.elf")
                self.assertEqual(result, (b"host", {"messages": "host", "maxelfsize": 1}))
                self.assertEqual(issued, [])
                self.assertEqual(self.host_calls(), [(GOOD, "OSKADV", ["ME"], 3, {"filename": "x.elf"})])
        # Defaults are passed on as the wrapper received them.
        self.host(version())
        self.compile(GOOD, "OSKADV")
        self.assertEqual(self.host_calls(), [(GOOD, "OSKADV", "", 0, {})])

    def test_the_host_is_handed_texts(self):
        # As the binding layer hands a native text on: bytes decoded as
        # UTF-8, a subclass of str as a str.
        subclass = type("Text", (str,), {})
        self.host(version())
        self.compile(GOOD.encode(), bytearray(b"OSKADV"))
        self.compile(subclass("var \u00e9;"), "OSKA\u00e9")
        calls = self.host_calls()
        self.assertEqual(calls, [(GOOD, "OSKADV", "", 0, {}), ("var \u00e9;", "OSKA\u00e9", "", 0, {})])
        self.assertEqual([(type(code), type(devtype)) for code, devtype, *_ in calls], [(str, str)] * 2)
        with self.assertRaises(UnicodeDecodeError):
            forwarding.compile_kadl(b"var \xff;", "OSKADV")

    def test_docstrings_begin_with_their_signature_lines(self):
        plain = _kadl_compiler.compile_kadl.__doc__
        signature, text = plain.split("\n", 1)
        self.assertTrue(signature.endswith(") -> tuple"), signature)
        self.assertEqual(forwarding._compile_kadl.__doc__, "_" + plain)
        self.assertEqual(forwarding.compile_kadl.__doc__,
                         signature[:-len("tuple")] + "object\n" + text[:-1] + NOTE + "\n")

    def test_refused_calls_never_reach_the_host(self):
        def incompatible(name, returns, invoked):
            return (f"{name}(): incompatible function arguments. The following argument types are supported:\n"
                    f"    1. (code: str, devtype: str, options: object = '', index: int = 0, **kwargs) -> {returns}\n"
                    f"\nInvoked with: {invoked}")

        rows = [
            ((GOOD, "OSKADV", "", -1), {}, "'var a;', 'OSKADV', '', -1"),
            ((GOOD,), {}, "'var a;'"),
            ((GOOD, "OSKADV", "", 0, 5), {}, "'var a;', 'OSKADV', '', 0, 5"),
            ((GOOD, "OSKADV"), {"code": GOOD, "filename": "x.elf"},
             "'var a;', 'OSKADV'; kwargs: code='var a;', filename='x.elf'"),
        ]
        self.host(version())
        for args, kwargs, invoked in rows:
            for function, name, returns in [(forwarding.compile_kadl, "compile_kadl", "object"),
                                            (forwarding._compile_kadl, "_compile_kadl", "tuple")]:
                with self.subTest(name=name, args=args, kwargs=kwargs), self.assertRaises(TypeError) as caught:
                    function(*args, **kwargs)
                self.assertEqual(str(caught.exception), incompatible(name, returns, invoked))
        self.assertEqual(self.host_calls(), [])
        with self.assertRaises(TypeError) as caught:
            forwarding.compile_kadl("\u00e9" * 50_000_000, "OSKADV", "", -1)
        self.assertLess(len(str(caught.exception)), 10_000)

    def test_incompatible_host_warns_and_falls_back(self):
        versions = {"another month": version(month=other_month()),
                    "another year": version(year=OWN[0] + 1),
                    "unreadable": "26.12.x"}
        if OWN[2] > 0:
            versions["an older build"] = version(build=OWN[2] - 1)
        own = _kadl_compiler.compile_kadl(GOOD, "OSKADV")
        for case, host_version in versions.items():
            with self.subTest(case):
                self.host(host_version)
                result, issued = self.compile(GOOD, "OSKADV")
                self.assertEqual(result, own)
                self.assertEqual(issued, [(UserWarning, WARNING)])
                self.assertEqual(self.host_calls(), [])

    def test_warning_as_error(self):
        # The failing program shows that the own compile never ran.
        self.host(version(month=other_month()))
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with self.assertRaises(UserWarning) as caught:
                forwarding.compile_kadl(FAILING, "OSKADV")
        self.assertEqual(str(caught.exception), WARNING)

    def test_no_host_compiler(self):
        own = _kadl_compiler.compile_kadl(GOOD, "OSKADV")
        for case, package in [("no package vexor", False), ("no module kadl_compiler", True)]:
            with self.subTest(case):
                self.host(package=package, errors=package)
                self.assertEqual(self.compile(GOOD, "OSKADV"), (own, []))

    def test_runtime_errors_become_core_errors(self):
        cases = {
            "host raises": (dict(version=version(), body="raise RuntimeError('host failed', 3)"), GOOD,
                            "host failed"),
            "own compile without host": ({}, FAILING, "Compilation failed: "),
            "a version that is no text": (dict(version=26), GOOD, "Unable to cast"),
        }
        for case, (host, code, text) in cases.items():
            with self.subTest(case):
                self.host(**host)
                with self.assertRaises(Exception) as caught:
                    forwarding.compile_kadl(code, "OSKADV")
                error = caught.exception
                self.assertEqual(type(error).__qualname__, "CoreError")
                self.assertEqual(type(error).__module__, "vexor.core.errors")
                self.assertEqual(len(error.args), 2)
                self.assertTrue(error.args[0].startswith(text), error.args[0])
                self.assertEqual(error.args[1], 0x8000)

    def test_without_error_module_the_import_error_is_raised(self):
        self.host(version(), body="raise RuntimeError('host failed')", errors=False)
        with self.assertRaises(ImportError) as caught:
            forwarding.compile_kadl(GOOD, "OSKADV")
        self.assertEqual(caught.exception.name, "vexor.core")

    def test_other_errors_pass_through(self):
        # The own compile after the warning is not covered by the
        # replacement, nor is any error other than RuntimeError.
        self.host(version(month=other_month()))
        with self.assertRaises(RuntimeError) as caught, warnings.catch_warnings():
            warnings.simplefilter("ignore")
            forwarding.compile_kadl(FAILING, "OSKADV")
        self.assertEqual(type(caught.exception), RuntimeError)

        self.host(version(), body="raise ValueError('host refused')")
        with self.assertRaisesRegex(ValueError, "^host refused$"):
            forwarding.compile_kadl(GOOD, "OSKADV")

        self.host()
        with self.assertRaises(TypeError):
            forwarding.compile_kadl(GOOD, "OSKADV", None)  # options that cannot be iterated
        with self.assertRaises(TypeError):
            forwarding.compile_kadl(GOOD, "OSKADV", "", -1)


if __name__ == "__main__":
    unittest.main()
