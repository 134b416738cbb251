"""Compiles a Kadl program through compile_kadl and prints what came back:
the image's sections with their sizes, the compile report and, with
--listing, the assembly listing the image carries in its ".asm" section.

    python3.12 compile_example.py [--listing] [program.kadl [devtype [keyword=value ...]]]

Without a program it compiles pulses.kadl beside this script for OSKADV.
Keyword values are read as Python literals (samplerate=2.4e9), or taken as
text when they are none.
"""

import ast
import pathlib
import struct
import sys

from _kadl_compiler import compile_kadl


def sections(image):
    """(name, offset, size) of every named section of a little-endian ELF32 image."""
    if image[:4] != b"\x7fELF":
        return []
    shoff, = struct.unpack_from("<I", image, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", image, 0x2E)
    headers = [struct.unpack_from("<IIIIII", image, shoff + i * shentsize) for i in range(shnum)]
    names_offset = headers[shstrndx][4]

    def name(offset):
        start = names_offset + offset
        return image[start:image.index(b"\0", start)].decode(errors="replace")

    return [(name(h[0]), h[4], h[5]) for h in headers if h[0] != 0]


def keyword(argument):
    key, _, text = argument.partition("=")
    try:
        return key, ast.literal_eval(text)
    except (ValueError, SyntaxError):
        return key, text


def main(argv):
    listing = "--listing" in argv[1:]
    argv = [a for a in argv if a != "--listing"]
    program = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).with_name("pulses.kadl")
    devtype = argv[2] if len(argv) > 2 else "OSKADV"
    kwargs = dict(keyword(a) for a in argv[3:])
    try:
        image, extra = compile_kadl(program.read_text(), devtype, **kwargs)
    except RuntimeError as failure:
        print(failure, file=sys.stderr)
        return 1
    print(f"{program.name} for {devtype}: image of {len(image)} bytes "
          f"(at most {extra['maxelfsize']})")
    for name, _, size in sections(image):
        print(f"  {name:<24}{size:>8} bytes")
    print("report:" if extra["messages"] else "report: empty")
    for line in extra["messages"].splitlines():
        print("  " + line)
    if listing:
        print("listing:")
        for name, offset, size in sections(image):
            if name == ".asm":
                text = image[offset:offset + size].rstrip(b"\0").decode(errors="replace")
                for line in text.splitlines():
                    print("  " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
