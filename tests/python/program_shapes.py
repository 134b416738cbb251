"""Generated Kadl programs of the shapes users write, at any size: the
benchmarks time them and the image-stability test fixes their images."""


def blocks(n):
    """n blocks of five statements: a user-register read, a const,
    arithmetic, an if/else on the run-time value, a register write."""
    out = []
    for i in range(n):
        r = i % 8
        out.append(f"var x{i} = getUserReg({r});\n"
                   f"const c{i} = {i % 97};\n"
                   f"var y{i} = x{i} + c{i} - 3;\n"
                   f"if (y{i} > 10) {{ y{i} = y{i} - 1; }} else {{ y{i} = y{i} + 2; }}\n"
                   f"setUserReg({r}, y{i});\n")
    return "".join(out)


def nested_if(depth):
    """ifs nested depth deep, each with a register write and an else."""
    head = "var v = getUserReg(0);\n"
    opening = "".join(f"if (v > {i}) {{\nsetUserReg(1, {i});\n" for i in range(depth))
    closing = "".join(f"}} else {{\nsetUserReg(2, {i});\n}}\n" for i in reversed(range(depth)))
    return head + opening + closing


def nested_while(depth):
    """run-time while loops nested depth deep."""
    head = "".join(f"var k{i} = getUserReg({i % 8});\n" for i in range(depth))
    opening = "".join(f"while (k{i} > 0) {{\nk{i} = k{i} - 1;\n" for i in range(depth))
    return head + opening + "setUserReg(0, 1);\n" + "}\n" * depth


def unrolled_for(iterations):
    """a compile-time loop unrolled into iterations register writes."""
    return (f"cvar j;\nfor (j = 0; j < {iterations}; j++) {{\n"
            "  setUserReg(0, j);\n  wait(8);\n}\n")


def many_waves(n):
    """n distinct generated waves, each played once."""
    return "".join(f"wave w{i} = gauss(64, 1.0, 32, {4 + i % 1000}.{i // 1000});\nplayWave(w{i});\n"
                   for i in range(n))


def function_calls(n):
    """a user function called n times with different arguments."""
    return ("void pulse(var a) {\n  setUserReg(0, a);\n  wait(4);\n}\n"
            + "".join(f"pulse({i});\n" for i in range(n)))


def waves_in_branches(n):
    """n if/else pairs on a run-time value, each branch playing a wave."""
    head = "wave a = gauss(64, 1.0, 32, 8);\nwave b = ramp(64, 0, 1.0);\nvar s = getUserReg(0);\n"
    body = "".join(f"if (s == {i}) {{\n  playWave(a);\n}} else {{\n  playWave(b);\n}}\n"
                   for i in range(n))
    return head + body


SHAPES = {
    "blocks": blocks,
    "nested_if": nested_if,
    "nested_while": nested_while,
    "unrolled_for": unrolled_for,
    "many_waves": many_waves,
    "function_calls": function_calls,
    "waves_in_branches": waves_in_branches,
}
