"""Time and peak memory of hostile programs, each compiled in a fresh process.

    python3.12 hostile_inputs.py [--module-dir DIR] [--timeout S] [--valid] [NAME...]
    python3.12 hostile_inputs.py --compare OTHER_MODULE_DIR [--module-dir DIR] [NAME...]
    python3.12 hostile_inputs.py --write-programs DIR [NAME...]

A benchmark, never a test: it prints, for each program below, how the
compile ended (the first line of its error, or the image's size and the
first 12 hex digits of its sha1, to compare two builds of the module), the
processor time and the peak resident memory of the process, and whether a
signal ended it. These are short programs that once took minutes or
gigabytes, or killed the process; every one must end with an error or an
image within seconds and well under 2 GB. A case may bring wave files,
written into a temporary folder given as `wavepath`, or a request of its
own (an options text, a wave list, a long `wavepath`, folders of many
files), made in the temporary folder, or arguments made in the compiling
process itself (objects no JSON file holds). Without --module-dir the module is
looked for in build/Release/src/pymodule. With --write-programs nothing is
compiled: each program is written to DIR/NAME.kadl, its device named in its
first line (`// device OSKA`), for the price audit (PriceAuditBench) to run;
the cases whose request is more than a program and its wave files are left
out. A few valid programs stand among them (VALID): each must compile, to
the image the module gave before; --valid runs only these, and --compare
OTHER_MODULE_DIR compiles each with both modules and says whether the
images are identical.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def nested_unrolled_error():
    return ("cvar a; cvar b; cvar c; var r = 0;\n"
            "for (a = 0; a < 66; a++) { for (b = 0; b < 6; b++) { for (c = 0;"
            + "-" * 62 + " c < 2; c++) { r = b + a * b -c; } } }\n")


def dashes_in_loop(count, name="c"):
    return f"cvar {name}; for ({name} = 0;" + "-" * count + f" {name} < 2; {name}++) {{ }}\n"


def nested_repeats_unknown_names():
    inner = " ".join(f"u{i} = 1;" for i in range(200))
    return "repeat (2) {" * 14 + inner + "}" * 14 + "\n"


def mixed_nest_with_errors():
    # 84 levels of if, repeat, while, switch, for and do on a var, with five
    # errors at the bottom and in every else and default: each of the 14
    # repeats evaluates what it holds twice (a trial, then the loop), so the
    # errors at the bottom are reported 2^14 times.
    errors = " ".join(f"e{j} = f{j};" for j in range(5))
    text = errors
    for level in range(84):
        kind = level % 6
        if kind == 0:
            text = f"if (v) {{ {text} }} else {{ {errors} }}"
        elif kind == 1:
            text = f"repeat (2) {{ {text} }}"
        elif kind == 2:
            text = f"while (v) {{ {text} }}"
        elif kind == 3:
            text = f"switch (v) {{ case 0: {text} default: {errors} }}"
        elif kind == 4:
            text = f"for (i = 0; i < v; i++) {{ {text} }}"
        else:
            text = f"do {{ {text} }} while (v);"
    return "var v = 1; var i = 0;\n" + text + "\n"


def repeats_with_whiles(depth):
    # Repeats nested `depth` deep, each playing a wave and holding a
    # run-time while beside the next: every level's body makes code, so
    # each is tried and then evaluated for the loop, 2^depth times at the
    # bottom. Each trial holds a while, whose label stands ahead of the
    # condition made before it: trials that left such entries taken in the
    # instruction store filled the memory limit at 20 levels.
    text = ("wave a = gauss(64, 32, 8);\nwave b = drag(64, 32, 8, 0.1);\n"
            "var n = getUserReg(0);\nvar m = getUserReg(1);\n")
    for d in range(depth):
        text += "  " * d + f"repeat ({2 + d % 3}) {{\n" + "  " * d + f" playWave(1, {'a' if d % 2 else 'b'});\n"
        text += "  " * d + f" while (m > {d}) {{ playWave(1, a); m = m - 1; }}\n"
    text += "  " * depth + "playWave(1, b);\n"
    for d in reversed(range(depth)):
        text += "  " * d + f" playZero({32 + 16 * d});\n" + "  " * d + "}\n"
    return text


def many_statements(count, samples=0):
    head = f"wave w = ones({samples}); playWave(w);\n" if samples else ""
    return head + "var a = 0;\n" + "a = a + 1;\n" * count


def unrolled(statement, loops=10, copies=8, head=""):
    body = " ".join([statement] * copies)
    return head + "var a = 0;\ncvar i;\n" + f"for (i = 0; i < 131072; i++) {{ {body} }}\n" * loops


def many_placeholders(loops=40):
    return "cvar i;\n" + "for (i = 0; i < 131072; i++) { placeholder(1); placeholder(1); placeholder(1); placeholder(1); }\n" * loops


def long_name_in_loop(length):
    name = "n" * length
    return f"cvar {name} = 0;\ncvar i;\nfor (i = 0; i < 131072; i++) {{ {name}++; }}\n"


def info_in_loop(doublings):
    return (f"string s = \"a\";\ncvar i;\nfor (i = 0; i < {doublings}; i++) {{ s = s + s; }}\n"
            "cvar j;\nfor (j = 0; j < 131072; j++) { info(s); }\n")


def copied_string():
    # A text of 1 MiB, made by doubling, then copied into a new string at
    # every step of a loop.
    return ("string s = \"a\";\ncvar i;\nfor (i = 0; i < 20; i++) { s = s + s; }\n"
            "cvar j;\nfor (j = 0; j < 131072; j++) { string t = s; }\n")


def kept_strings(count):
    # A text of 512 KiB, then that many strings of it joined with a few
    # characters, each kept in a variable of its own.
    return ("string s = \"a\";\ncvar i;\nfor (i = 0; i < 19; i++) { s = s + s; }\n"
            + "".join(f"string t{k} = s + \"{k}\";\n" for k in range(count)))


def long_wave_names(count=131072, length=100_000, head=""):
    # A wave declared under a name of that many characters at every pass:
    # the table of waves keeps every name.
    name = "w" * length
    return (head + "wave w = ones(32);\ncvar i;\n"
            f"for (i = 0; i < {count}; i++) {{ wave {name} = w; }}\n")


def filter_passes(passes):
    # Each call stays within its own limit of multiply-adds; the passes add
    # up.
    return ("wave b = ones(32768) * 0.00001; wave a = vect(1); wave x = ones(65536);\ncvar i;\n"
            f"for (i = 0; i < {passes}; i++) {{ wave y = filter(b, a, x * (1.0 / (i + 1))); }}\n")


def doubled(name, times):
    return f"string {name} = \"a\";\ncvar d{name};\nfor (d{name} = 0; d{name} < {times}; d{name}++) {{ {name} = {name} + {name}; }}\n"


def wave_call(name, first, argument, count):
    return f"wave {name} = add({first}" + f", {argument}" * count + ");\n"


def nested_ifs_around_infos(levels, passes):
    # Constant conditions fold away, but every message made at the bottom
    # was once charged at each level it passed.
    return ("const c = 1;\ncvar i; cvar j;\n" + "if (c) { " * levels
            + f"for (j = 0; j < 4; j++) {{ for (i = 0; i < {passes}; i++) {{ info(\"m%1% %2%\", j, i); }} }}"
            + " }" * levels + "\n")


def literal_assigned(length, outer, inner):
    return (f"string s;\ncvar i; cvar j;\nfor (j = 0; j < {outer}; j++) {{ for (i = 0; i < {inner}; i++) {{ s = \""
            + "x" * length + "\"; } }\n")


def joins_of_doubled(doublings, operands, outer, inner=131072):
    # A string doubled to 2^doublings characters, then joined to itself
    # `operands` times over at every pass: each join lengthens the text it
    # was given, whose buffer regrows as it goes.
    joined = " + ".join(["s"] * operands)
    return (doubled("s", doublings) + "string t;\ncvar i; cvar j;\n"
            f"for (j = 0; j < {outer}; j++) {{ for (i = 0; i < {inner}; i++) {{ t = {joined}; }} }}\n")


def name_joined_in_loops(length, outer, inner=131072):
    # A name just short enough to pass for a short one, read four times and
    # written once at every pass.
    name = "n" * length
    return (f"cvar {name} = 0;\ncvar i; cvar j;\n"
            f"for (j = 0; j < {outer}; j++) {{ for (i = 0; i < {inner}; i++) "
            f"{{ {name} = {name} + {name} + {name} + {name}; }} }}\n")


def format_text_in_loops(length, piece, outer, inner=131072):
    # An `info` whose format text, of that many characters, is made of one
    # piece repeated.
    text = piece * (length // len(piece))
    return (f"cvar i; cvar j;\nfor (j = 0; j < {outer}; j++) {{ for (i = 0; i < {inner}; i++) "
            f"{{ info(\"{text}\"); }} }}\n")


def placeholders_added(count):
    return ("wave w = ones(32);\n" + "".join(f"wave p{k} = placeholder(32);\n" for k in range(count))
            + "wave r = add(w, " + ", ".join(f"p{k}" for k in range(count)) + ");\nplayWave(r);\n")


def time_table_zeros(columns, lines):
    # A header naming that many channels over lines of a time alone: each
    # missing value is a zero sample, columns x lines of them from a file of
    # a few hundred kilobytes.
    header = "% Time (s)" + "".join(f"; c{k}" for k in range(columns)) + "\n"
    return (header + "0\n" * lines).encode()


# Wave files a case brings: name -> the file's bytes, or a size for a sparse
# file of zeros (a raw file of that many bytes that takes no disk).
WAVE_FILES = {
    "time_table_4000x119000_zeros": {"t.csv": lambda: time_table_zeros(4000, 119_000)},
    "raw_wave_130M_zeros": {"r.wave": lambda: 260_000_000},
    "raw_wave_41406249_played": {"r.wave": lambda: 2 * 41_406_249},
}


def wave_folder(folder, files=1, name="f"):
    # A folder of that many two-line CSV files, a.csv first, the others
    # numbered.
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "a.csv").write_text("0.5\n0.25\n")
    for k in range(1, files):
        (folder / f"{name}{k}.csv").write_text("0.5\n0.25\n")
    return str(folder)


def wave_list(pieces):
    return {"waveforms": ";".join(pieces)}


def long_missing_path(folder, length):
    # A path of that many characters below the folder, half of them
    # separators (each written \/ in the image's list of waves).
    return str(folder) + "/" + "d/" * (length // 2)


def option_lines(count, width=0):
    return "".join(f"OPT{k:0{width}}\n" for k in range(count))


# Requests beyond a program and its wave files: name -> a function of the
# temporary folder that makes what the request needs in it and returns the
# options text and the keyword settings.
REQUESTS = {
    "empty_pieces_1599999_one_file": lambda d: ("", {"wavepath": wave_folder(d), "waveforms": ";" * 1_599_999}),
    "empty_pieces_4M_one_file": lambda d: ("", {"wavepath": wave_folder(d), "waveforms": ";" * 4_000_000}),
    "folder_20000_files_320_times": lambda d: ("", {"wavepath": wave_folder(d, 20_000), "waveforms": ";" * 319}),
    "folder_100000_files_once": lambda d: ("", {"wavepath": wave_folder(d, 100_000), "waveforms": None}),
    "subfolder_named_2M_times": lambda d: ("", {"wavepath": str(pathlib.Path(wave_folder(d / "s")).parent),
                                                **wave_list(["s"] * 2_000_000)}),
    "file_named_2M_times": lambda d: ("", {"wavepath": wave_folder(d), **wave_list(["a.csv"] * 2_000_000)}),
    "missing_files_2M": lambda d: ("", {"wavepath": wave_folder(d), **wave_list(
        ["a.csv"] + [f"m{k}.csv" for k in range(2_000_000)])}),
    "wavepath_1M_missing_512_pieces": lambda d: ("", {"wavepath": long_missing_path(d, 1 << 20),
                                                      "waveforms": ";" * 511}),
    "wavepath_64M_missing_once": lambda d: ("", {"wavepath": long_missing_path(d, 64 << 20), "waveforms": None}),
    # Each control character is written as a six-byte escape in the image's
    # record of the request, once for each piece.
    "wavepath_1M_controls_224_pieces": lambda d: ("", {"wavepath": "\x01" * (1 << 20), "waveforms": ";" * 223}),
    "wavepath_10M_controls_224_pieces": lambda d: ("", {"wavepath": "\x01" * (10 << 20), "waveforms": ";" * 223}),
    "pieces_300_of_1M": lambda d: ("", {"wavepath": wave_folder(d), **wave_list(["a.csv"] + ["p" * (1 << 20)] * 300)}),
    "options_16M_distinct_lines": lambda d: (option_lines(16_000_000), {}),
    "options_16M_equal_lines": lambda d: ("OPT\n" * 16_000_000, {}),
    "options_one_line_170M": lambda d: ("O" * 170_000_000, {}),
    "options_16M_lines_rena_asked_1000_times": lambda d: (option_lines(16_000_000) + "RENA\n",
                                                          {"samplerate": 2.4e9}),
    "ones_41406249_played_belta": lambda d: ("", {"samplerate": 2.4e9}),
}

# Requests whose arguments are Python objects no JSON file holds (a list
# named twice at each level), made in the compiling process itself: name ->
# Python source that sets `options` and `settings`, and `code` where the
# program is too long to hand over (it may cap the process's address space
# first).
def doubled_lists(levels):
    return f'a = ["\\x01" * 1000]\nfor _ in range({levels}): a = [a, a]\n'


ARGUMENTS = {
    "waveforms_list_doubled_18": doubled_lists(18) + 'options = ""\nsettings = {"waveforms": a}\n',
    "waveforms_list_doubled_30": doubled_lists(30) + 'options = ""\nsettings = {"waveforms": a}\n',
    "settings_dict_of_doubled_30": doubled_lists(30) + 'options = ""\nsettings = {"x": {"a": a, "b": [a]}}\n',
    "options_list_doubled_30": doubled_lists(30) + 'options = a\nsettings = {}\n',
    "filename_1G": 'options = ""\nsettings = {"filename": "f" * (1 << 30)}\n',
    "filename_400M_controls": 'options = ""\nsettings = {"filename": "\\x01" * 400_000_000}\n',
    "options_10M_short_strings": 'options = [f"O{k % 1000}" for k in range(10_000_000)]\nsettings = {}\n',
    "options_text_1G": 'options = "O" * (1 << 30)\nsettings = {}\n',
    "options_endless_iterator": 'import itertools\noptions = itertools.repeat("")\nsettings = {}\n',
    # Objects whose string forms are gigabytes, and integers that take
    # milliseconds each to write in decimal.
    "setting_bytearray_400M": 'options = ""\nsettings = {"x": bytearray(b"\\x01" * 400_000_000)}\n',
    "setting_array_100M_doubles": ('import array\noptions = ""\n'
                                   'settings = {"x": array.array("d", bytes(8 * 100_000_000))}\n'),
    "setting_2000_ints_of_100201_digits": ('import sys\nsys.set_int_max_str_digits(100_000)\noptions = ""\n'
                                           'settings = {"x": [10**100200 + k for k in range(2000)]}\n'),
    # Walks of the caller's objects that once ran for minutes: a text of a
    # million wide characters as 100,000 settings, scanned each time; the
    # same as 100,000 options, each read three times before the total was
    # compared; 124,000 integers of 4,300 digits, each written in decimal
    # (quadratic in its digits); and texts an iterator of options yields,
    # held while the next is joined to them.
    "settings_100000_texts_of_1M_wide": ('options = ""\ntext = "\\u0101" * 1_000_000\n'
                                         'settings = {"k%d" % i: text for i in range(100_000)}\n'),
    "options_100000_texts_of_1M_wide": 'options = ["\\u0101" * 1_000_000] * 100_000\nsettings = {}\n',
    "settings_124000_ints_of_4300_digits": ('options = ""\n'
                                            'settings = {"k%d" % i: 10**4299 + 12345 for i in range(124_000)}\n'),
    "options_iterator_600M_text": 'options = iter(["x" * 600_000_000])\nsettings = {}\n',
    "options_iterator_two_450M_texts": 'options = iter(["x" * 450_000_000] * 2)\nsettings = {}\n',
    # Program texts of gigabytes in UTF-8, one of them in an address space
    # too small to copy it twice.
    "program_450M_e_acute": ('code = "//" + "\\u00e9" * 450_000_000 + "\\nplayWave(ones(32));\\n"\n'
                             'options = ""\nsettings = {}\n'),
    "program_450M_e_acute_in_2G": ('import resource\nresource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n'
                                   'code = "//" + "\\u00e9" * 450_000_000 + "\\nplayWave(ones(32));\\n"\n'
                                   'options = ""\nsettings = {}\n'),
    "program_700M_x_in_2G": ('import resource\nresource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n'
                             'code = "//" + "x" * 700_000_000 + "\\nplayWave(ones(32));\\n"\n'
                             'options = ""\nsettings = {}\n'),
    "program_450M_e_acute_in_1_5G": ('import resource\nresource.setrlimit(resource.RLIMIT_AS, (3 << 29, 3 << 29))\n'
                                     'code = "//" + "\\u00e9" * 450_000_000 + "\\nplayWave(ones(32));\\n"\n'
                                     'options = ""\nsettings = {}\n'),
    "program_700M_x_in_1_5G": ('import resource\nresource.setrlimit(resource.RLIMIT_AS, (3 << 29, 3 << 29))\n'
                               'code = "//" + "x" * 700_000_000 + "\\nplayWave(ones(32));\\n"\n'
                               'options = ""\nsettings = {}\n'),
    # A call refused by its index beside a text of 450M characters: the
    # binding's error quotes each argument cut.
    "program_450M_e_acute_bad_index_in_2G": ('import resource\nresource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))\n'
                                             'code = "\\u00e9" * 450_000_000\n'
                                             'options = ""\nsettings = {}\nindex = -1\n'),
}

# name: (device, program); a case named in WAVE_FILES is compiled with its
# files in a folder of their own, given as `wavepath`.
CASES = {
    "format_internal_width": ("OSKA", 'info("%_10000000d", 1);\n'),
    "format_positional_internal_width": ("OSKA", 'info("%1$_10000000d", 1);\n'),
    "format_centered_precision": ("OSKA", 'info("%=.10000000f", 1.5);\n'),
    "format_error_internal_width": ("OSKA", 'error("%_10000000d", 1);\n'),
    "format_centered_width": ("OSKA", 'info("%=2000000000d", 1);\n'),
    "format_overflowing_width": ("OSKA", 'info("%=66666666666666666666=");\n'),
    "unrolled_nest_with_error": ("OSKA", nested_unrolled_error()),
    "dashes_800": ("OSKA", dashes_in_loop(800)),
    "dashes_800_long_name": ("OSKA", dashes_in_loop(800, "c" * 10000)),
    "repeats_unknown_names": ("OSKA", nested_repeats_unknown_names()),
    "mixed_nest_with_errors": ("OSKA", mixed_nest_with_errors()),
    "repeats_20_with_whiles_kirurb": ("KIRURB8", repeats_with_whiles(20)),
    "scale_ones_119M": ("OSKA", "wave w = ones(119000000); playWave(scale(w, 0.5));\n"),
    "flip_ones_119M": ("OSKA", "wave w = ones(119000000); playWave(flip(w));\n"),
    "circshift_ones_119M": ("OSKA", "wave w = ones(119000000); playWave(circshift(w, 3));\n"),
    "times_ones_119M": ("OSKA", "wave w = ones(119000000); playWave(w * 0.5);\n"),
    "triangle_period_1e300_119M": ("OSKA", "wave w = triangle(119000000, 0, 1e300);\n"),
    "sawtooth_1e300_119M": ("OSKA", "wave w = sawtooth(119000000, 0, 1e300);\n"),
    "sawtooth_phase_1e300_119M": ("OSKA", "wave w = sawtooth(119000000, 1e300, 3);\n"),
    "statements_1M": ("KIRURB8", many_statements(1_000_000)),
    "statements_2M": ("KIRURB8", many_statements(2_000_000)),
    "samples_110M_statements_1M": ("KIRURB8", many_statements(1_000_000, 110_000_000)),
    "placeholder_2G_read": ("OSKA", "wave p = placeholder(1073741824);\ncvar x = p[0];\n"),
    "filter_placeholder_100M": ("OSKA", "wave p = placeholder(100000000);\nwave f = filter(vect(1), vect(1), p);\n"),
    "join_placeholder_119M": ("OSKA", "wave p = placeholder(119000000);\nwave j = join(p, vect(1));\n"),
    "join_interpolated_119M": ("OSKA", "wave w = vect(0.5);\nwave j = join(w, w, 119000000);\n"),
    "unrolled_ifs_samples_119M": ("KIRURB8", unrolled("if (a) {a = 1;}", head="wave w = ones(119000000);\n")),
    "unrolled_plays_samples_119M": ("KIRURB8", unrolled("playWave(1, v, 2, v);", head="wave w = ones(119000000);\nwave v = ones(32);\n")),
    "placeholders_3M": ("OSKA", many_placeholders()),
    "strings_doubled": ("OSKA", "cvar i;\nstring s = \"ab\";\nfor (i = 0; i < 40; i++) { s = s + s; }\n"),
    "empty_repeats_20000_squared": ("OSKA", "repeat (20000) { repeat (20000) { } }\n"),
    "empty_repeats_1000_cubed": ("OSKA", "repeat (1000) { repeat (1000) { repeat (1000) { } } }\n"),
    "long_name_200000_in_loop": ("OSKA", long_name_in_loop(200_000)),
    "long_name_1000000_in_loop": ("OSKA", long_name_in_loop(1_000_000)),
    "info_of_32K_in_loop": ("OSKA", info_in_loop(15)),
    "info_of_512K_in_loop": ("OSKA", info_in_loop(19)),
    "string_appended_131072": ("OSKA", "string s = \"\";\ncvar i;\nfor (i = 0; i < 131072; i++) { s = s + \"abcdefg\"; }\n"),
    "string_1M_copied_131072": ("OSKA", copied_string()),
    "rrc_119M": ("OSKA", "wave w = rrc(119000000, 0.25, 16, 0.5, 3);\n"),
    "strings_512K_kept_4000": ("OSKA", kept_strings(4000)),
    "filter_passes_16": ("OSKA", filter_passes(16)),
    "filter_passes_64": ("OSKA", filter_passes(64)),
    "sine_1e200_periods_119M": ("OSKA", "wave w = sine(119000000, 1.0, 0, 1e200);\n"),
    "cosine_1e200_periods_119M": ("OSKA", "wave w = cosine(119000000, 1.0, 0, 1e200);\n"),
    "sine_phase_1e300_119M": ("OSKA", "wave w = sine(119000000, 1.0, 1e300, 1);\n"),
    "chirp_huge_frequencies_119M": ("OSKA", "wave w = chirp(119000000, 1e10, 2e10);\n"),
    "sinc_huge_beta_119M": ("OSKA", "wave w = sinc(119000000, 0, 1e200);\n"),
    "long_wave_names_131072": ("OSKA", long_wave_names()),
    "samples_110M_long_wave_names": ("OSKA", long_wave_names(head="wave g = ones(110000000);\n")),
    "strings_512K_kept_680_samples_110M_long_wave_names":
        ("OSKA", kept_strings(680) + long_wave_names(head="wave g = ones(110000000);\n")),
    "empty_repeats_30000_squared": ("OSKA", "repeat (30000) { repeat (30000) { } }\n"),
    "waves_assigned_131072_squared": ("OSKA", "wave w; cvar i; cvar j;\nfor (i = 0; i < 131072; i++) "
                                      "{ for (j = 0; j < 131072; j++) { w = ones(32); } }\n"),
    "waves_declared_24x131072": ("OSKA", "cvar i; cvar j;\nfor (i = 0; i < 24; i++) "
                                 "{ for (j = 0; j < 131072; j++) { wave w = ones(32); } }\n"),
    "info_768K_distinct_600": ("OSKA", doubled("s", 18) + "string t = s + s + s;\ncvar j;\n"
                               "for (j = 0; j < 600; j++) { info(t + \"%d\", j); }\n"),
    "add_8M_arguments": ("OSKA", "wave v = ones(8);\n" + wave_call("w", "v", "v", 8_000_000 - 1)),
    "add_60000_waves_of_1M": ("OSKA", "wave w = ones(1000000);\n" + wave_call("r", "w", "w", 60_000 - 1)),
    "format_argument_512K_524288": ("OSKA", doubled("s", 19) + "cvar i; cvar j;\nfor (j = 0; j < 4; j++) "
                                    "{ for (i = 0; i < 131072; i++) { info(\"%.0s%d\", s, i); } }\n"),
    "empty_statements_100M": ("OSKA", "var a = 1;\n" + ";" * 100_000_000 + "\n"),
    "add_400000_placeholders": ("OSKA", placeholders_added(400_000)),
    "nested_ifs_490_infos_4x106370": ("OSKA", nested_ifs_around_infos(490, 106_370)),
    "literal_100000_assigned_1010000": ("OSKA", literal_assigned(100_000, 8, 126_250)),
    "literal_5000_in_loop_nested_8": ("OSKA", "string s; cvar i; cvar j;\n"
                                      "for (j = 0; j < 8; j++) { for (i = 0; i < 131072; i++) { s = \""
                                      + "x" * 5000 + "\"; } }\n"),
    "joins_8_of_64K_131072": ("OSKA", joins_of_doubled(16, 8, 1)),
    "joins_8_of_64K_100000x131072": ("OSKA", joins_of_doubled(16, 8, 100_000)),
    "name_63_joined_131072_squared": ("OSKA", name_joined_in_loops(63, 131_072)),
    "name_48_joined_131072_squared": ("OSKA", name_joined_in_loops(48, 131_072)),
    "name_8_joined_131072_squared": ("OSKA", name_joined_in_loops(8, 131_072)),
    "format_64K_percents_131072_squared": ("OSKA", format_text_in_loops(65_536, "%%", 131_072)),
    "format_64K_letters_131072_squared": ("OSKA", format_text_in_loops(65_536, "x", 131_072)),
    "time_table_4000x119000_zeros": ("OSKA", 'playWave("t");\n'),
    "raw_wave_130M_zeros": ("OSKA", 'playWave("r");\n'),
    # Padded as the valid programs' waves below are; the image names the
    # temporary folder, so it differs from run to run.
    "raw_wave_41406249_played": ("OSKA", 'playWave("r");\n'),
    "empty_pieces_1599999_one_file": ("OSKA", 'playWave("a");\n'),
    "empty_pieces_4M_one_file": ("OSKA", 'playWave("a");\n'),
    "folder_20000_files_320_times": ("OSKA", 'playWave("a");\n'),
    "folder_100000_files_once": ("OSKA", 'playWave("a");\n'),
    "subfolder_named_2M_times": ("OSKA", 'playWave("a");\n'),
    "file_named_2M_times": ("OSKA", 'playWave("a");\n'),
    "missing_files_2M": ("OSKA", 'playWave("a");\n'),
    "wavepath_1M_missing_512_pieces": ("OSKA", "playWave(ones(32));\n"),
    "wavepath_64M_missing_once": ("OSKA", "playWave(ones(32));\n"),
    "pieces_300_of_1M": ("OSKA", 'playWave("a");\n'),
    "wavepath_1M_controls_224_pieces": ("OSKA", "wave w = ones(80000000); playWave(w);\n"),
    "wavepath_10M_controls_224_pieces": ("OSKA", "wave w = ones(80000000); playWave(w);\n"),
    "waveforms_list_doubled_18": ("OSKA", "playWave(ones(32));\n"),
    "waveforms_list_doubled_30": ("OSKA", "playWave(ones(32));\n"),
    "settings_dict_of_doubled_30": ("OSKA", "playWave(ones(32));\n"),
    "options_list_doubled_30": ("OSKA", "playWave(ones(32));\n"),
    "filename_1G": ("OSKA", "playWave(ones(32));\n"),
    "filename_400M_controls": ("OSKA", "playWave(ones(32));\n"),
    "options_10M_short_strings": ("KIRURB8", "playWave(ones(32));\n"),
    "options_text_1G": ("KIRURB8", "playWave(ones(32));\n"),
    "setting_bytearray_400M": ("OSKA", "playWave(ones(32));\n"),
    "setting_array_100M_doubles": ("OSKA", "playWave(ones(32));\n"),
    "setting_2000_ints_of_100201_digits": ("OSKA", "playWave(ones(32));\n"),
    "settings_100000_texts_of_1M_wide": ("OSKA", "playWave(ones(32));\n"),
    "options_100000_texts_of_1M_wide": ("OSKA", "playWave(ones(32));\n"),
    "settings_124000_ints_of_4300_digits": ("OSKA", "playWave(ones(32));\n"),
    "options_iterator_600M_text": ("OSKA", "playWave(ones(32));\n"),
    "options_iterator_two_450M_texts": ("OSKA", "playWave(ones(32));\n"),
    "options_endless_iterator": ("OSKA", "var a;\n"),
    "program_450M_e_acute": ("OSKA", ""),
    "program_450M_e_acute_in_2G": ("OSKA", ""),
    "program_700M_x_in_2G": ("OSKA", ""),
    "program_450M_e_acute_in_1_5G": ("OSKA", ""),
    "program_700M_x_in_1_5G": ("OSKA", ""),
    "program_450M_e_acute_bad_index_in_2G": ("OSKA", ""),
    "options_16M_distinct_lines": ("KIRURB8", "playWave(ones(32));\n"),
    "options_16M_equal_lines": ("KIRURB8", "playWave(ones(32));\n"),
    "options_one_line_170M": ("KIRURB8", "playWave(ones(32));\n"),
    # Each oscillator selection asks whether the option RENA is installed.
    "options_16M_lines_rena_asked_1000_times": ("BELTA8", "cvar i;\nfor (i = 0; i < 1000; i++) "
                                                "{ setInt(\"sines/0/oscselect\", 1); }\n"),
    "locks_without_unlocks_100000": ("OSKA", "wave w = ones(64);\ncvar i;\n"
                                     "for (i = 0; i < 100000; i++) { lock(w); playWave(w); }\n"),
    # Near the memory limit: the samples, the padding of the play and the
    # image must stay under it, or be refused before they are taken.
    "gauss_111497783_played": ("OSKA", "wave w = gauss(111497783, 55748891, 13937222); playWave(w);\n"),
    "ones_114550390_played": ("OSKA", "wave w = ones(114550390); playWave(w);\n"),
    "plays_2400000": ("KIRURB8", "wave w = ones(64);\ncvar i; cvar j;\n"
                      "for (j = 0; j < 24; j++) { for (i = 0; i < 100000; i++) { playWave(w); } }\n"),
}


# Trials and loops: constructs in branches a compile-time condition does not
# take (evaluated as trials for their errors alone, their results dropped),
# and built-ins and empty repeats in unrolled loops.

def untaken_in_loops(device, body, outer, inner, tail):
    # `outer` x `inner` passes and `tail` more, each with the body in a branch
    # that is not taken.
    branch = f"if (DEBUG) {{ {body} }} else {{ acc = acc + i; }}"
    return (device, "const DEBUG = 0;\nwave w = gauss(256, 128, 32);\ncvar acc = 0; cvar i; cvar j = 0;\n"
            f"for (j = 0; j < {outer}; j++) {{ for (i = 0; i < {inner}; i++) {{ {branch} }} }}\n"
            f"for (i = 0; i < {tail}; i++) {{ {branch} }}\nsetUserReg(0, acc);\n")


def plays_every_thousand(passes_100000, with_else):
    # A counter with a play every thousand passes, and an else beside it.
    other = " else { acc = acc + 1; }" if with_else else ""
    return ("KIRURB8", "wave w = gauss(256, 128, 32);\ncvar acc = 0; cvar i; cvar j;\n"
            f"for (j = 0; j < {passes_100000}; j++) {{ for (i = 0; i < 100000; i++) "
            f"{{ acc = acc + 1; if (i % 1000 == 0) {{ playWave(w); }}{other} }} }}\nsetUserReg(0, acc & 0xffff);\n")


def set_dio_in_loops(outer, argument="i", device="OSKA"):
    return (device, "var a = 1;\ncvar i; cvar j;\n"
            f"for (j = 0; j < {outer}; j++) {{ for (i = 0; i < 131072; i++) {{ setDIO({argument}); }} }}\n")


def empty_repeats_in_loop(passes, count, device="OSKA"):
    return (device, f"cvar i; for (i = 0; i < {passes}; i++) {{ repeat ({count}) {{ }} }}\n")


PLAYS = "playWave(w); playWave(w); playWave(w); playWave(w);"
PASS_INFO = 'info("pass %d", i);'
PADDED_ONES = "wave w = ones(41406249);\nplayWave(w);\n"

# Valid programs: each compiles, to the image the module gave before its
# work was charged. --valid runs these alone; --compare DIR runs them with
# this module and with the one in DIR and says whether the images match.
VALID = {
    "trial_plays": untaken_in_loops("OSKA", PLAYS, 2, 100_000, 75_000),
    "trial_plays_kirurb": untaken_in_loops("KIRURB8", PLAYS, 2, 100_000, 75_000),
    "trial_infos_4x275000": untaken_in_loops("OSKA", " ".join([PASS_INFO] * 4), 2, 100_000, 75_000),
    "trial_info_2062500": untaken_in_loops("OSKA", PASS_INFO, 20, 100_000, 62_500),
    "kirurb_else_1M": plays_every_thousand(11, True),
    "kirurb_noelse_1M": plays_every_thousand(11, False),
    # Waves a play pads to its granularity, whose padding once copied their
    # samples into a buffer twice their size.
    "ones_41406249_played": ("OSKA", PADDED_ONES),
    "ones_41406249_played_belta": ("BELTA8", PADDED_ONES),
    "waves_40_of_1M_played": ("OSKA", "cvar i;\nfor (i = 0; i < 40; i++) { playWave(ones(1000001 + 3 * i)); }\n"),
    # The deepest of these nests whose loop counters fit the core's
    # registers.
    "repeats_11_with_whiles_kirurb": ("KIRURB8", repeats_with_whiles(11)),
}

TRIAL_CASES = {
    "trial_plays_6M": untaken_in_loops("OSKA", PLAYS, 64, 100_000, 0),
    "trial_info_6M": untaken_in_loops("OSKA", PASS_INFO, 64, 100_000, 0),
    "kirurb_else_6M": plays_every_thousand(64, True),
    "kirurb_noelse_6M": plays_every_thousand(64, False),
    "setdio_32x131072": set_dio_in_loops(32),
    "setdio_64x131072": set_dio_in_loops(64),
    "setdio_var_32x131072": set_dio_in_loops(32, "a"),
    "setdio_var_64x131072": set_dio_in_loops(64, "a"),
    "setdio_64x131072_kirurb": set_dio_in_loops(64, device="KIRURB8"),
    "for_100000_repeat_30000": empty_repeats_in_loop(100_000, 30_000),
    "for_100000_repeat_30000_kirurb": empty_repeats_in_loop(100_000, 30_000, "KIRURB8"),
    "for_131072_repeat_1000": empty_repeats_in_loop(131_072, 1_000),
    "empty_repeats_20000_squared_kirurb": ("KIRURB8", "repeat (20000) { repeat (20000) { } }\n"),
}


# Look-ups through deep scopes, many functions, waves found again through
# many probe keys.

def nested_ifs_around_sum(levels, names, passes=None):
    # Every look-up of x and g climbs every level, each declaring its names;
    # without `passes`, a loop on a cvar that never ends, up to the unroll
    # limit.
    text = "cvar g = 1;\nvar x = 0;\ncvar i;\n"
    for level in range(levels):
        text += "if (1) { " + " ".join(f"cvar n{level}_{k} = {k};" for k in range(names)) + "\n"
    if passes is None:
        text += "for (i = 0; i < 1; i = i * 1) { x = x + g; }\n"
    else:
        text += f"for (i = 0; i < {passes}; i++) {{ x = x + g; }}\n"
    return text + "}" * levels + "\n"


def one_line_functions(count, calls=0):
    return ("".join(f"const f_{k}(const x) {{ return x * {k} + 1; }}\n" for k in range(count))
            + "".join(f"setUserReg(0, f_{k * 7919 % count}({k}));\n" for k in range(calls)))


# A double whose place on the grid of reuse keys lies at a cell's edge
# doubles the keys a call is looked up under.
EDGE_NUMBERS = ["0.12500000000045475", "0.25000000000045475", "0.37500000000045475",
                "0.5000000000004547", "0.6250000000004547", "0.7500000000004547", "0.8750000000004547"]


def waves_reused(edges, outer, inner, others=0, last="0.5"):
    # With `last` naming the loop's counter, every call makes a wave anew.
    numbers = ", ".join(EDGE_NUMBERS[:edges] + ["0.5"] * others + [last])
    return ("wave w; cvar i; cvar j;\n"
            f"for (i = 0; i < {outer}; i++) {{ for (j = 0; j < {inner}; j++) {{ w = vect({numbers}); }} }}\n")


SCOPE_CASES = {
    "nested_ifs_400x16_names_131072": ("OSKA", nested_ifs_around_sum(400, 16, 131_072)),
    "nested_ifs_400x100_names_131072": ("OSKA", nested_ifs_around_sum(400, 100, 131_072)),
    "nested_ifs_400x16_names_endless": ("OSKA", nested_ifs_around_sum(400, 16)),
    "nested_ifs_400x100_names_endless": ("OSKA", nested_ifs_around_sum(400, 100)),
    "functions_60000": ("OSKA", one_line_functions(60_000)),
    "functions_100000": ("OSKA", one_line_functions(100_000)),
    "functions_200000": ("OSKA", one_line_functions(200_000)),
    "waves_64_probes_131072_squared": ("OSKA", waves_reused(6, 131_072, 131_072)),
    "waves_scanned_131072_squared": ("OSKA", waves_reused(7, 131_072, 131_072)),
    "waves_scanned_distinct_64x131072": ("OSKA", waves_reused(7, 64, 131_072, last="j * 0.000001")),
}

VALID.update({
    "nested_ifs_40x16_names_1000": ("OSKA", nested_ifs_around_sum(40, 16, 1_000)),
    "functions_3000_called_100": ("OSKA", one_line_functions(3_000, 100)),
    "waves_64_probes_4x1000": ("OSKA", waves_reused(6, 4, 1_000, 2)),
})

# Long chains handed up through deep nests: 917,504 unrolled passes under
# hundreds of levels of compile-time ifs, else branches, switch cases,
# one-pass loops, or functions each calling the next.
CHAIN_LOOPS = "var x = 0; cvar i; cvar j;\nfor (j = 0; j < 7; j++) { for (i = 0; i < 131072; i++) { x = x + 1; } }\n"


def nested_around_loops(levels, kind):
    opening = {
        "if": "if (1) {{ cvar n{0} = 0;\n",
        "else": "if (0) {{ }} else {{ cvar n{0} = 0;\n",
        "switch": "switch (1) {{ case 1: {{ cvar n{0} = 0;\n",
        "for": "cvar k{0}; for (k{0} = 0; k{0} < 1; k{0}++) {{\n",
    }[kind]
    closing = "} }" if kind == "switch" else "}"
    return "".join(opening.format(k) for k in range(levels)) + CHAIN_LOOPS + closing * levels + "\n"


def functions_calling_down(count):
    text = "void f0() {\n" + CHAIN_LOOPS + "}\n"
    text += "".join(f"void f{k}() {{ f{k - 1}(); }}\n" for k in range(1, count))
    return text + f"f{count - 1}();\n"


CHAIN_CASES = {
    "chain_ifs_480": ("OSKA", nested_around_loops(480, "if")),
    "chain_elses_480": ("OSKA", nested_around_loops(480, "else")),
    "chain_switches_240": ("OSKA", nested_around_loops(240, "switch")),
    "chain_fors_240": ("OSKA", nested_around_loops(240, "for")),
    "chain_calls_240": ("OSKA", functions_calling_down(240)),
}

CASES.update(CHAIN_CASES)
CASES.update(SCOPE_CASES)
CASES.update(VALID)
CASES.update(TRIAL_CASES)

CHILD = r"""
import hashlib, json, resource, sys, time
sys.path.insert(0, sys.argv[1])
import _kadl_compiler
code = sys.stdin.read()
index = 0
with open(sys.argv[3]) as request:
    if sys.argv[3].endswith(".py"):
        made = {}
        exec(request.read(), made)
        options, settings = made["options"], made["settings"]
        code = made.get("code", code)
        index = made.get("index", index)
    else:
        options, settings = json.load(request)
start = time.process_time()
try:
    image, extra = _kadl_compiler.compile_kadl(code, sys.argv[2], options, index, **settings)
    outcome = f"image of {len(image)} bytes, sha1 {hashlib.sha1(image).hexdigest()[:12]}"
except Exception as e:
    outcome = f"{type(e).__name__}: " + " ".join(str(e).split())[:150]
seconds = time.process_time() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"{seconds:.2f}\t{peak:.0f}\t{outcome}")
"""


# Makes a case's request in a process of its own, which writes it to
# DIR/request.json: a child's peak resident memory starts from its parent's.
MAKER = r"""
import json, pathlib, runpy, sys
cases = runpy.run_path(sys.argv[1])
folder = pathlib.Path(sys.argv[3])
options, settings = cases["REQUESTS"][sys.argv[2]](folder / "request")
(folder / "request.json").write_text(json.dumps([options, settings]))
"""


def write_wave_files(name, folder):
    for file_name, make in WAVE_FILES.get(name, {}).items():
        content = make()
        with open(folder / file_name, "wb") as out:
            if isinstance(content, int):
                out.truncate(content)
            else:
                out.write(content)


def run(name, module_dir, timeout):
    device, code = CASES[name]
    with tempfile.TemporaryDirectory() as folder:
        # The request goes through a file: a long one would not fit a
        # command line.
        request = pathlib.Path(folder) / "request.json"
        if name in ARGUMENTS:
            request = pathlib.Path(folder) / "request.py"
            request.write_text(ARGUMENTS[name])
        elif name in REQUESTS:
            subprocess.run([sys.executable, "-c", MAKER, __file__, name, folder], check=True)
        else:
            settings = {}
            if name in WAVE_FILES:
                write_wave_files(name, pathlib.Path(folder))
                settings = {"wavepath": folder, "waveforms": None}
            request.write_text(json.dumps(["", settings]))
        return run_child(name, module_dir, timeout, device, code, request)


def run_child(name, module_dir, timeout, device, code, request):
    started = time.monotonic()
    try:
        # Warnings go to a file: a pipe would hold them all in this process.
        with tempfile.TemporaryFile() as warnings:
            child = subprocess.run([sys.executable, "-c", CHILD, str(module_dir), device, str(request)],
                                   input=code, stdout=subprocess.PIPE, stderr=warnings, text=True,
                                   timeout=timeout)
            warnings.seek(0, 2)
            warned = warnings.tell()
            warnings.seek(max(warned - 4096, 0))
            last_warning = (warnings.read().decode(errors="replace").strip().splitlines() or [""])[-1]
    except subprocess.TimeoutExpired:
        return f"{name:34} over {timeout} s (wall)"
    if child.returncode != 0:
        return (f"{name:34} killed (exit {child.returncode}) after {time.monotonic() - started:.1f} s: "
                f"{last_warning[:150]}")
    seconds, peak, outcome = child.stdout.strip().splitlines()[-1].split("\t", 2)
    said = f" ({warned} bytes on standard error)" if warned else ""
    return f"{name:34} {seconds:>7} s {peak:>6} MB  {outcome}{said}"


def write_programs(folder, names):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        if name in REQUESTS or name in ARGUMENTS:
            continue
        device, code = CASES[name]
        (folder / f"{name}.kadl").write_text(f"// device {device}\n" + code)


# A line of run(): name, processor time, peak memory, outcome.
RUN_LINE = re.compile(r"^\S+\s+([\d.]+) s\s+(\d+) MB  (.*)$")
DIGEST = re.compile(r"sha1 ([0-9a-f]{12})")


def compare(names, module_dir, other_dir, timeout):
    # Each program compiled with both modules, one after the other: whether
    # the images are the same, and the processor time of each.
    print(f"{'program':34} {'this':>8} {'other':>8}  images")
    for name in names:
        lines = [run(name, folder, timeout) for folder in (module_dir, other_dir)]
        found = [RUN_LINE.match(line) for line in lines]
        times = [match.group(1) + " s" if match else "-" for match in found]
        outcomes = [match.group(3) if match else line[35:] for match, line in zip(found, lines)]
        digests = [DIGEST.search(outcome) for outcome in outcomes]
        if all(digests) and digests[0].group(1) == digests[1].group(1):
            verdict = f"identical (sha1 {digests[0].group(1)})"
        else:
            verdict = ("DIFFERENT" if all(digests) else "not both images") + f": this {outcomes[0]}; other {outcomes[1]}"
        print(f"{name:34} {times[0]:>8} {times[1]:>8}  {verdict}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--module-dir", default=str(ROOT / "build" / "Release" / "src" / "pymodule"))
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--write-programs", metavar="DIR")
    parser.add_argument("--valid", action="store_true", help="only the valid programs")
    parser.add_argument("--compare", metavar="OTHER_MODULE_DIR",
                        help="compile each valid program (or each named) with both modules and compare the images")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    unknown = [name for name in args.names if name not in CASES]
    if unknown:
        parser.error(f"unknown programs {unknown}; known: {', '.join(CASES)}")
    if args.valid and not args.names:
        args.names = list(VALID)
    if args.compare:
        compare(args.names or VALID, args.module_dir, args.compare, args.timeout)
        return
    if args.write_programs:
        write_programs(args.write_programs, args.names or CASES)
        return
    print(f"{'program':34} {'cpu':>9} {'peak':>9}  outcome")
    for name in args.names or CASES:
        print(run(name, args.module_dir, args.timeout), flush=True)


if __name__ == "__main__":
    main()
