"""Compile speed and memory of compile_kadl beside its peers.

    python3.12 compile_kadl_bench.py [--runs N] [--native shapes.json]
                                     [--native-binary bench_ShapesBench]

scripts/bench.sh builds what this needs, installs the peers and runs it; it
is a benchmark, never a test. For every program shape of
tests/python/program_shapes.py at its base size (1x) and ten times it (10x):

  - compile_kadl of the program for BELTA8, and Lua 5.4's load() (compiled,
    never run) of a Lua program of the same shape: as many blocks,
    statements, nesting levels, calls and branches (a compile-time loop
    stands there unrolled, as the compiler unrolls it). Both are timed in
    turn, run after run, so that the noise of a shared machine falls on both.
  - the scaling 10x/1x of each.
  - with --native, the times of the native entry and of its stages from the
    Google Benchmark JSON of bench/ShapesBench.cpp, and with
    --native-binary a check that its programs are these, character for
    character.

Then the compile of a 2^20-sample gauss beside numpy computing and packing
the same 16-bit words (checked against the words in our image), the 2^20-
sample sine compile, the block programs of 5,000 and 10,000 statements
beside Lua, and the peak memory of every compile, each in a fresh
process, against three times its image plus 30 MB.

Times are processor time, the best of N runs.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

sys.path.insert(0, str(ROOT / "tests" / "python"))
import program_shapes as shapes  # noqa: E402

DEVICE = "BELTA8"
KEYWORDS = {"samplerate": 2.0e9}
# The 1x sizes, the same as in ShapesBench.cpp. The core holds 16,384
# instruction words and 16 registers: 500 blocks and ten nested loops are
# near the largest programs of those shapes that fit.
BASE = {
    "blocks": 50,
    "nested_if": 10,
    "nested_while": 1,
    "unrolled_for": 100,
    "many_waves": 50,
    "function_calls": 100,
    "waves_in_branches": 50,
}
SCALES = (1, 10)

# Block programs of 5,000 and 10,000 statements. They pass BELTA8's 16,384
# words; a core of 32,768 (KIRURB8) holds the first, and no core holds the
# second: its compile does all its work but the image and then stops at
# "program is too large", which is timed as it is.
LARGE_DEVICE = "KIRURB8"
LARGE_BLOCKS = (1000, 2000)

SAMPLES = 1 << 20
GAUSS = (SAMPLES, 1.0, SAMPLES // 2, SAMPLES // 8)  # length, amplitude, position, sigma
PULSES = {
    "gauss_2^20": "wave w = gauss(%d, %s, %d, %d);\nplayWave(w);\n" % GAUSS,
    "sine_2^20": "wave w = sine(%d, 1.0, 0, 64);\nplayWave(w);\n" % SAMPLES,
}

MB = 1024 * 1024


# Lua programs of the same shapes.

def lua_blocks(n):
    # Each block in its own do ... end: a Lua function holds at most 200 locals.
    return "".join(f"do local x = reg({i % 8}) local c = {i % 97} local y = x + c - 3 "
                   f"if y > 10 then y = y - 1 else y = y + 2 end setreg({i % 8}, y) end\n"
                   for i in range(n))


def lua_nested_if(depth):
    return ("local v = reg(0)\n"
            + "".join(f"if v > {i} then\nsetreg(1, {i})\n" for i in range(depth))
            + "".join(f"else\nsetreg(2, {i})\nend\n" for i in reversed(range(depth))))


def lua_nested_while(depth):
    return ("".join(f"local k{i} = reg({i % 8})\n" for i in range(depth))
            + "".join(f"while k{i} > 0 do\nk{i} = k{i} - 1\n" for i in range(depth))
            + "setreg(0, 1)\n" + "end\n" * depth)


def lua_unrolled_for(iterations):
    return "".join(f"setreg(0, {j})\nwait(8)\n" for j in range(iterations))


def lua_many_waves(n):
    return "".join(f"do local w = gauss(64, 1.0, 32, {4 + i % 1000}.{i // 1000}) play(w) end\n"
                   for i in range(n))


def lua_function_calls(n):
    return ("local function pulse(a)\n  setreg(0, a)\n  wait(4)\nend\n"
            + "".join(f"pulse({i})\n" for i in range(n)))


def lua_waves_in_branches(n):
    return ("local a = gauss(64, 1.0, 32, 8)\nlocal b = ramp(64, 0, 1.0)\nlocal s = reg(0)\n"
            + "".join(f"if s == {i} then\n  play(a)\nelse\n  play(b)\nend\n" for i in range(n)))


LUA = {
    "blocks": lua_blocks,
    "nested_if": lua_nested_if,
    "nested_while": lua_nested_while,
    "unrolled_for": lua_unrolled_for,
    "many_waves": lua_many_waves,
    "function_calls": lua_function_calls,
    "waves_in_branches": lua_waves_in_branches,
}

# numpy computing the gauss of GAUSS and packing it as the Kaltor core's
# 16-bit words (no marker bits in use): 32767 x sample, clamped to +-1,
# rounded half away from zero, little-endian two's complement.
NUMPY_GAUSS = r"""
import sys, time
import numpy as np
n, amplitude, position, sigma = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
runs, out = int(sys.argv[5]), sys.argv[6]

def words():
    d = np.arange(n, dtype=np.float64) - position
    v = sigma * sigma + sigma * sigma
    x = np.exp(-d * d / v) * amplitude
    y = np.where(x > 1, 32767.0, np.where(x < -1, -32767.0, 32767.0 * x))
    r = np.trunc(y)
    r += np.where(np.abs(y - r) >= 0.5, np.sign(y), 0.0)
    return r.astype("<i2").tobytes()

best = float("inf")
for _ in range(runs):
    start = time.process_time()
    data = words()
    best = min(best, time.process_time() - start)
open(out, "wb").write(data)
print(best)
"""


def compile_kadl():
    from _kadl_compiler import compile_kadl as compile_
    return compile_


def program(shape, scale):
    return shapes.SHAPES[shape](BASE[shape] * scale)


def cases():
    return [(shape, scale) for shape in BASE for scale in SCALES]


def time_ours(text, runs=1):
    compile_ = compile_kadl()
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        compile_(text, DEVICE, **KEYWORDS)
        best = min(best, time.process_time() - start)
    return best


def time_large(text, runs):
    """Best processor time of runs compiles of text for LARGE_DEVICE, and
    whether it compiled or stopped at an error."""
    compile_ = compile_kadl()
    best, outcome = float("inf"), "compiled"
    for _ in range(runs):
        start = time.process_time()
        try:
            compile_(text, LARGE_DEVICE)
        except RuntimeError as error:
            outcome = "too large" if "program is too large" in str(error) else f"failed: {error}"
        best = min(best, time.process_time() - start)
    return best, outcome


def time_lua(path):
    # Three loads per process, so that one slow start of the interpreter
    # does not count.
    out = subprocess.run(["lua5.4", str(HERE / "lua_load.lua"), str(path), "3"],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def native_times(path):
    """{(stage, case, scale): best processor seconds} from ShapesBench's JSON."""
    if not path:
        return {}
    data = json.loads(pathlib.Path(path).read_text())
    times = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name", "min") != "min" or b.get("error_occurred"):
            continue
        stage, case, scale = b["run_name"].split("/")
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        times[(stage, case, int(scale.rstrip("x")))] = b["cpu_time"] * unit
    return times


def check_native_programs(binary):
    """The C++ benchmark compiles the programs the Python generators write."""
    for shape, scale in cases():
        size = BASE[shape] * scale
        text = subprocess.run([binary, f"--print-shape={shape}:{size}"], check=True,
                              capture_output=True, text=True).stdout
        if text != shapes.SHAPES[shape](size):
            sys.exit(f"ShapesBench writes a different {shape} program of size {size} than program_shapes.py")


def status_bytes(field):
    """A size from /proc/self/status (VmRSS, VmHWM), in bytes."""
    for line in pathlib.Path("/proc/self/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise RuntimeError(f"no {field} in /proc/self/status")


def memory_case(name, scale):
    """In a fresh process: peak resident memory of one compile, in bytes.

    The peak is the process's high-water mark (VmHWM), set back to the
    resident size just before the compile. getrusage's ru_maxrss would not
    do: a process started by fork and exec keeps the peak of its parent."""
    compile_ = compile_kadl()
    if name == "blocks_large":
        text, device, keywords = shapes.blocks(scale), LARGE_DEVICE, {}
    else:
        text = PULSES[name] if name in PULSES else program(name, scale)
        device, keywords = DEVICE, KEYWORDS
    before = status_bytes("VmRSS")
    pathlib.Path("/proc/self/clear_refs").write_text("5")
    try:
        image, _ = compile_(text, device, **keywords)
    except RuntimeError:
        image = b""  # too large for any core: all the work but the image
    peak = status_bytes("VmHWM")
    print(json.dumps({"before": before, "peak": peak, "image": len(image)}))


def measure_memory(name, scale):
    out = subprocess.run([sys.executable, __file__, "--memory-case", name, str(scale)],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def ms(seconds):
    return "-" if seconds is None else f"{seconds * 1e3:.3g}"


def ratio(a, b):
    return "-" if a is None or not b else f"{a / b:.1f}"


def numpy_env():
    # Those settings select kernels for a processor that may not be this one;
    # numpy runs with its own choice.
    env = dict(os.environ)
    env.pop("OPENBLAS_CORETYPE", None)
    env.pop("OPENBLAS_L2_SIZE", None)
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each case; the best counts")
    parser.add_argument("--native", help="Google Benchmark JSON output of bench_ShapesBench")
    parser.add_argument("--native-binary", help="bench_ShapesBench, to compare its programs with these")
    parser.add_argument("--memory-case", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.memory_case:
        memory_case(args.memory_case[0], int(args.memory_case[1]))
        return 0

    if args.native_binary:
        check_native_programs(args.native_binary)
    native = native_times(args.native)
    runs = max(args.runs, 1)
    # Loading the module and the tables built on first use are not part of a case.
    compile_kadl()("wait(4);\n", DEVICE, **KEYWORDS)

    ours, lua = {}, {}
    with tempfile.TemporaryDirectory() as folder:
        for shape, scale in cases():
            text = program(shape, scale)
            lua_path = pathlib.Path(folder) / f"{shape}_{scale}.lua"
            lua_path.write_text(LUA[shape](BASE[shape] * scale))
            best_ours = best_lua = float("inf")
            for _ in range(runs):
                # Three compiles in a row, as Lua gets three loads in its
                # process: the first compile of a new size also pays for the
                # heap growing to it, which a repeated compile does not.
                best_ours = min(best_ours, time_ours(text, 3))
                best_lua = min(best_lua, time_lua(lua_path))
            ours[shape, scale], lua[shape, scale] = best_ours, best_lua

        print(f"Compile of each shape for {DEVICE}: processor time in ms, best of {runs} runs;")
        print("ratio = compile_kadl / Lua load; 10x/1x = the time at ten times the size over the time at 1x.")
        print()
        print(f"{'shape':<18} {'size':>6} {'native':>9} {'compile_kadl':>12} {'Lua load':>9} {'ratio':>7}")
        for shape, scale in cases():
            size = BASE[shape] * scale
            print(f"{shape:<18} {size:>6} {ms(native.get(('compile', shape, scale))):>9} "
                  f"{ms(ours[shape, scale]):>12} {ms(lua[shape, scale]):>9} "
                  f"{ratio(ours[shape, scale], lua[shape, scale]):>7}")
        print()
        print(f"{'scaling 10x/1x':<18} {'native':>9} {'compile_kadl':>12} {'Lua load':>9}")
        for shape in BASE:
            n1, n10 = native.get(("compile", shape, 1)), native.get(("compile", shape, 10))
            print(f"{shape:<18} {ratio(n10, n1):>9} {ratio(ours[shape, 10], ours[shape, 1]):>12} "
                  f"{ratio(lua[shape, 10], lua[shape, 1]):>9}")

        print()
        print(f"Blocks of five statements for {LARGE_DEVICE} (32,768 words), ms, best of {runs} runs of three:")
        print(f"{'blocks':>6} {'statements':>10} {'compile_kadl':>12} {'Lua load':>9} {'ratio':>7}  outcome")
        for n in LARGE_BLOCKS:
            lua_path = pathlib.Path(folder) / f"blocks_{n}.lua"
            lua_path.write_text(lua_blocks(n))
            text = shapes.blocks(n)
            best_ours = best_lua = float("inf")
            for _ in range(runs):
                took, outcome = time_large(text, 3)
                best_ours = min(best_ours, took)
                best_lua = min(best_lua, time_lua(lua_path))
            print(f"{n:>6} {5 * n:>10} {ms(best_ours):>12} {ms(best_lua):>9} {ratio(best_ours, best_lua):>7}  {outcome}")

        if native:
            print()
            print("The native compile up to each stage, ms, best of its own runs: parse; codegen = parse, evaluation,")
            print("planning, optimising; driver = codegen, listing, machine words; compile = driver, the request's")
            print("checks and the image.")
            print(f"{'shape':<18} {'size':>6} {'parse':>8} {'codegen':>8} {'driver':>8} {'compile':>8}")
            for shape, scale in cases():
                t = [ms(native.get((stage, shape, scale))) for stage in ("parse", "codegen", "driver", "compile")]
                print(f"{shape:<18} {BASE[shape] * scale:>6} " + " ".join(f"{x:>8}" for x in t))

        print()
        words_path = pathlib.Path(folder) / "gauss.bin"
        numpy_out = subprocess.run(
            ["/usr/bin/python3", "-c", NUMPY_GAUSS, *map(str, GAUSS), str(runs), str(words_path)],
            check=True, capture_output=True, text=True, env=numpy_env()).stdout
        numpy_best = float(numpy_out)
        gauss_best = time_ours(PULSES["gauss_2^20"], runs)
        sine_best = time_ours(PULSES["sine_2^20"], runs)
        image, _ = compile_kadl()(PULSES["gauss_2^20"], DEVICE, **KEYWORDS)
        same = words_path.read_bytes() in image
        print(f"2^20-sample waves, ms, best of {runs}:")
        print(f"{'case':<18} {'native':>9} {'compile_kadl':>12} {'numpy':>9} {'ratio':>7}")
        print(f"{'gauss_2^20':<18} {ms(native.get(('compile', 'gauss_2^20', 1))):>9} {ms(gauss_best):>12} "
              f"{ms(numpy_best):>9} {ratio(gauss_best, numpy_best):>7}")
        print(f"{'sine_2^20':<18} {ms(native.get(('compile', 'sine_2^20', 1))):>9} {ms(sine_best):>12} "
              f"{'-':>9} {'-':>7}")
        print(f"numpy's words {'equal' if same else 'DIFFER FROM'} the gauss words in the image")

    print()
    print("Resident memory of one compile in a fresh process, MB: before = the process (interpreter, module)")
    print("before compiling; peak = its high-water mark during the compile; compile = peak - before, which")
    print("is held against limit = 3 x image + 30 MB.")
    print(f"{'case':<18} {'size':>7} {'image':>8} {'before':>8} {'peak':>8} {'compile':>8} {'limit':>8}  within")
    memory_cases = [(shape, scale, BASE[shape] * scale) for shape, scale in cases()]
    memory_cases += [(name, 1, SAMPLES) for name in PULSES]
    memory_cases += [("blocks_large", n, n) for n in LARGE_BLOCKS]
    for name, scale, size in memory_cases:
        m = measure_memory(name, scale)
        limit = 3 * m["image"] + 30 * MB
        used = m["peak"] - m["before"]
        print(f"{name:<18} {size:>7} {m['image'] / MB:>8.2f} {m['before'] / MB:>8.1f} {m['peak'] / MB:>8.1f} "
              f"{used / MB:>8.1f} {limit / MB:>8.1f}  {'yes' if used <= limit else 'NO'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
