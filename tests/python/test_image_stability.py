"""Images and reports stay byte-identical while the compiler's inside
changes: programs of every shape on every core kind, and the whole-compile
fuzz seeds, compiled and compared with the digests in image_digests.json.

The digests were taken from the compiler before its speed work; a change
that alters any output on purpose regenerates them with
KADL_WRITE_DIGESTS=1 and says so in its commit."""

import hashlib
import json
import os
import pathlib
import shutil
import tempfile
import unittest

import _kadl_compiler
from _kadl_compiler import compile_kadl

import program_shapes

HERE = pathlib.Path(__file__).resolve().parent
DIGESTS = HERE / "image_digests.json"
CORPUS = HERE.parents[1] / "fuzz" / "corpus" / "CompileKadl"
# Seeds that need the fuzz harness's heap budget to stay small.
SKIPPED_SEEDS = {"heap_budget_exceeded", "join_doubling_past_the_sample_budget",
                 "sine_made_anew_past_the_sample_budget"}

TARGETS = [
    ("OSKA", {}),
    ("OSKADV", {}),
    ("BELTA8", {"samplerate": 2.4e9}),
    ("KIRUDV4", {}),
    ("KIRURB8", {}),
    ("KIRUNX", {"sequencer": "sg"}),
    ("KIRUNX", {"sequencer": "qa"}),
]
SIZES = {"blocks": 12, "nested_if": 9, "nested_while": 5, "unrolled_for": 40,
         "many_waves": 12, "function_calls": 15, "waves_in_branches": 6}


def seed_requests():
    """The whole-compile seeds, split as the fuzz target reads them: device
    type, options (';' between two), one byte of core index, keywords,
    program."""
    for path in sorted(CORPUS.iterdir()):
        if path.name in SKIPPED_SEEDS:
            continue
        data = path.read_bytes()
        devtype, _, rest = data.partition(b"\n")
        options, _, rest = rest.partition(b"\n")
        index, rest = (rest[0], rest[1:]) if rest else (0, b"")
        keywords, _, program = rest.partition(b"\n")
        try:
            kwargs = json.loads(keywords.decode())
        except ValueError:
            continue
        if not isinstance(kwargs, dict) or "wavepath" in kwargs or "waveforms" in kwargs:
            continue
        yield (f"seed/{path.name}", program.decode("utf-8", "replace"), devtype.decode(),
               options.decode().replace(";", "\n"), index, kwargs)


def requests():
    for shape, size in SIZES.items():
        program = program_shapes.SHAPES[shape](size)
        for devtype, kwargs in TARGETS:
            label = devtype + ("-" + kwargs["sequencer"] if "sequencer" in kwargs else "")
            yield f"{shape}/{label}", program, devtype, "", 0, kwargs
    yield from seed_requests()


def outcome(program, devtype, options, index, kwargs):
    """The digest of what a compile gives: image and report, or the error.
    The build's commit hash, which the version sections carry, is masked."""
    try:
        image, extra = compile_kadl(program, devtype, options, index, **kwargs)
    except Exception as error:  # the error text is part of the outcome
        return "error:" + hashlib.sha256(f"{type(error).__name__}: {error}".encode()).hexdigest()
    commit = _kadl_compiler.__commit_hash__.encode()
    image = image.replace(commit, b"0" * 40).replace(commit[:12], b"0" * 12)
    digest = hashlib.sha256(image)
    digest.update(json.dumps(extra, sort_keys=True).encode())
    return digest.hexdigest()


class ImageStabilityTest(unittest.TestCase):
    def setUp(self):
        # An empty home: no wave folder of the machine is read.
        self.home = tempfile.mkdtemp(prefix="kadl-stability-")
        self.saved_home = os.environ.get("HOME")
        os.environ["HOME"] = self.home

    def tearDown(self):
        if self.saved_home is not None:
            os.environ["HOME"] = self.saved_home
        shutil.rmtree(self.home, ignore_errors=True)

    def test_outputs_match_digests(self):
        got = {name: outcome(*request) for name, *request in requests()}
        if os.environ.get("KADL_WRITE_DIGESTS") == "1":
            DIGESTS.write_text(json.dumps(got, indent=1, sort_keys=True) + "\n")
        expected = json.loads(DIGESTS.read_text())
        self.assertEqual(sorted(got), sorted(expected))
        for name in expected:
            with self.subTest(case=name):
                self.assertEqual(got[name], expected[name])


if __name__ == "__main__":
    unittest.main()
