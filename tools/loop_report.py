#!/usr/bin/env python3
"""What the cores' own models say of every measured loop of every build.

Each measured loop is cut from the measured binary itself (build/<target>/bin),
by its function's symbol and its back-edge: the innermost loop of that
function that moves the most of its words per iteration.  The loops of
cindral's serial build are all inlined into one function; there a copy of the
kernel source, compiled with the build's own flags and -g, names which test
each loop belongs to (its inlined runOne<N>), and the loop's bytes in the
binary must equal the copy's.  The binaries are never rebuilt or changed.

Each loop goes to llvm-mca for the target's core models:

    x86-64    znver3 (LLVM 14 has no Zen 4 model)
    AArch64   cortex-a53, cortex-a72
    ARMv7-A   cortex-a9 (LLVM 14 has itineraries only for cortex-a7 and
              cortex-a8, which llvm-mca cannot use; cortex-a15 and cortex-a17
              are given the same model as cortex-a9), and cortex-r52, in-order
              and dual-issue like a Cortex-A7-class core, for the loops
              without NEON (its model has no NEON instructions)
    ARMv6     none: LLVM 14 has only itineraries for arm1176jzf-s

and the report gives per loop: instructions, words and operations per
iteration, the cycles per iteration llvm-mca predicts, the loop's bound from
the model's resources (llvm-mca's block reciprocal throughput: the busiest
pipe, or the dispatch width) with the pipe that sets it, and the ratio of
prediction to bound (1.00: at the bound).  Words are the program's own: the
bytes the loop stores (update kernels) or loads (read kernels) divided by the
element size, or the block a read kernel covers.

    tools/loop_report.py [--targets native,aarch64] [--build-root build]
        print the report of the configured and built targets
    tools/loop_report.py --write
        also rewrite the table between the marker lines in docs/programs.md
        (every target must be built)
    tools/loop_report.py --asm korrantis2 --target armv7a
        print the instructions of the named program's loops as cut
"""

import argparse
import dataclasses
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOC = "docs/programs.md"
BEGIN = "<!-- loop report (tools/loop_report.py) -->"
END = "<!-- end of loop report -->"

MCA = os.environ.get("LLVM_MCA", "llvm-mca")
# The -g copies of kernel sources, removed when the script ends.
TMP = tempfile.TemporaryDirectory(prefix="loop_report.")
OBJDUMP = os.environ.get("LLVM_OBJDUMP", "llvm-objdump")
SYMBOLIZER = os.environ.get("LLVM_SYMBOLIZER", "llvm-symbolizer")


@dataclasses.dataclass
class Target:
    name: str  # preset
    title: str
    triple: str
    models: list  # (cpu, needs) where needs is "any" or "scalar"
    mattr: str = ""


TARGETS = [
    Target("native", "x86-64", "x86_64-unknown-linux-gnu", [("znver3", "no512")]),
    Target("aarch64", "AArch64", "aarch64-unknown-linux-gnu",
           [("cortex-a53", "any"), ("cortex-a72", "any")]),
    Target("armv7a", "ARMv7-A", "thumbv7a-unknown-linux-gnueabihf",
           [("cortex-a9", "any"), ("cortex-r52", "scalar")], "+neon,+vfp4"),
    Target("armv6", "ARMv6", "armv6-unknown-linux-gnueabi", []),
]
TARGET = {t.name: t for t in TARGETS}


@dataclasses.dataclass
class Loop:
    """One measured loop.  build: a binary name, or "reference" for the
    program's reference build of the target, or "*" for every build of the
    program.  symbols: regular expressions on the demangled name, tried in
    order.  words: "store" or "load" (bytes / element / per), or a number.
    elem: element bytes (None: 8 in a double-precision build, else 4)."""

    program: str
    build: str
    name: str
    symbols: list
    words: object
    ops_per_word: int
    elem: object = None
    per: int = 1
    inline: str = ""  # the inlined function that names the loop (cindral)


TESSIVAR_UPDATE = r"tessivar::update_range<\(tessivar::Loads\){l}, {u}, tessivar::{k}\("
LOOPS = [
    Loop("tessivar", "tessivar-serial", "2 ops", [TESSIVAR_UPDATE.format(l=1, u=8, k="triad"),
                                                  r"^tessivar::triad\("], "store", 2, 4),
    Loop("tessivar", "tessivar-serial", "8 ops", [TESSIVAR_UPDATE.format(l=1, u=4, k="triadplus"),
                                                  r"^tessivar::triadplus\("], "store", 8, 4),
    Loop("tessivar", "tessivar-serial", "32 ops",
         [TESSIVAR_UPDATE.format(l=0, u=4, k="triadplus2"), r"^tessivar::triadplus2\("], "store",
         32, 4),
    Loop("brasmoor", "*", "2 ops", [r"^brasmoor::triad\("], "store", 2),
    Loop("brasmoor", "*", "32 ops", [r"^brasmoor::triadplus2\("], "store", 32),
    Loop("velshade", "*", "2 ops", [r"^velshade::triad\("], "store", 2, 4),
    Loop("velshade", "*", "32 ops", [r"^velshade::triadplus2\("], "store", 32, 4),
] + [
    Loop("cindral", "cindral-serial", f"{form} {elem}", [r"^cindral::runPasses\("], "store", ops,
         size, inline=f"runOne<{n}>")
    for n, (form, ops, elem, size) in enumerate(
        [(f, o, e, s) for f, o in (("x+s*y", 2), ("x+y", 1), ("copy", 0))
         for e, s in (("Dble", 8), ("Sngl", 4), ("Int32", 4))], start=1)
] + [
    Loop(program, "reference", name,
         [rf"^void korrantis::{sweep}<{stride}, {reads}, korrantis::PlainRead>\(int\)"], "load", 1,
         4)
    for program, sweep, shape in (("korrantis", "sweepFromZero", (24, 48, 48, 64, 64, 64)),
                                  ("korrantis2", "sweepStaggered", (12, 24, 24, 32, 64, 64)))
    for name, stride, reads in zip(("Inc32", "Inc16", "Inc8", "Inc4", "Inc2", "RdAll"),
                                   (32, 16, 8, 4, 2, 1), shape)
] + [
    Loop("mirevand", "reference", "RD", [r"^mirevand::thread1TestRD\("], 64, 0),
    Loop("mirevand", "reference", "RDWR", [r"^mirevand::thread1TestRW\("], 64, 0),
    Loop("dravolt", "reference", "daxpy", [r"^dravolt::daxpy\("], "store", 2, 4),
]

# Loads and stores by mnemonic, per instruction set; their bytes from the
# registers they move.
X86_STORE = re.compile(r"^v?mov")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


@dataclasses.dataclass
class Insn:
    addr: int
    raw: str
    mnemonic: str
    operands: str
    target: object  # branch target address, or None


BRANCH = re.compile(r"^(j[a-z]+|b|b\.[a-z]+|b(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)"
                    r"(\.w|\.n)?|cbn?z|tbn?z)$")
LINE = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(\S+)\s*(.*)$")


def strip_comment(ops):
    for mark in (" @ ", "\t@ ", " // ", "\t// ", " # ", "\t# "):
        i = ops.find(mark)
        if i >= 0:
            ops = ops[:i]
    return ops.strip()


def disassemble(path, symbol):
    """The instructions of one function, symbol = (address, size): by range,
    since a jump table's mapping symbols end a function disassembled by name."""
    start = symbol[0] & ~1  # a Thumb function's symbol has its low bit set
    out = run([OBJDUMP, "-d", f"--start-address={start:#x}",
               f"--stop-address={start + symbol[1]:#x}", str(path)])
    insns = []
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        mnem, ops = m.group(3), strip_comment(m.group(4))
        target = None
        t = re.search(r"0x([0-9a-f]+) <", m.group(4))
        if BRANCH.match(mnem) and t:
            target = int(t.group(1), 16)
        insns.append(Insn(int(m.group(1), 16), m.group(2).strip(), mnem, ops, target))
    return insns


def innermost_loops(insns):
    """[first, last] index pairs of the loops that hold no other loop."""
    index = {i.addr: n for n, i in enumerate(insns)}
    back = [(index[i.target], n, i.mnemonic in ("jmp", "b", "b.w", "b.n"))
            for n, i in enumerate(insns)
            if i.target is not None and i.target <= i.addr and i.target in index]
    # A loop the compiler rotated ends in a conditional branch; a jump back
    # is a loop only where the function has no other (a tail block that
    # returns into the code is not one).
    loops = [(a, b) for a, b, jump in back if not jump] or [(a, b) for a, b, _ in back]
    # A branch back to a return is the shared exit of a function, not a loop.
    loops = [(a, b) for a, b in loops
             if not any(re.match(r"^(ret|bx$|pop.*pc)", i.mnemonic + (" pc" if "pc" in i.operands else ""))
                        for i in insns[a:b + 1])]
    return [(a, b) for a, b in loops
            if not any((a2, b2) != (a, b) and a <= a2 and b2 <= b for a2, b2 in loops)]


def reg_bytes(reg):
    reg = reg.strip().lstrip("%").lower()
    if re.match(r"^zmm", reg):
        return 64
    if re.match(r"^ymm", reg):
        return 32
    if re.match(r"^(xmm|q\d)", reg):
        return 16
    if re.match(r"^v\d+\.(16b|8h|4s|2d)", reg):
        return 16
    if re.match(r"^v\d+\.(8b|4h|2s|1d)", reg):
        return 8
    if re.match(r"^(d\d|x\d|r[a-z]{2}$|r\d+$)", reg) and not re.match(r"^r\d+$", reg):
        return 8
    if re.match(r"^(s\d|w\d|e[a-z]{2}$|r\d+d?$|r\d+$|lr|ip|sp|fp)", reg):
        return 4
    return 0


def reg_list(text):
    inside = re.search(r"\{([^}]*)\}", text)
    return [r.strip() for r in inside.group(1).split(",")] if inside else []


STACK = re.compile(r"\(%rsp|\[sp\b|\[sp,|^(v?push|v?pop)")


def on_stack(insn):
    """A spill, a reload or a save: an access through the stack pointer."""
    return bool(STACK.search(insn.operands) or STACK.search(insn.mnemonic))


def access_bytes(isa, insn):
    """(bytes loaded, bytes stored) by one instruction."""
    m, ops = insn.mnemonic.lower(), insn.operands
    if isa == "x86":
        if "(" not in ops or m.startswith(("lea", "nop", "prefetch")):
            return 0, 0
        args = re.findall(r"[^,(]+(?:\([^)]*\))?", ops)
        args = [a.strip() for a in args if a.strip()]
        regs = [a for a in args if a.startswith("%") and re.match(r"^%[xyz]mm", a)]
        width = max((reg_bytes(r) for r in regs), default=0)
        if re.search(r"ss$", m) and width == 16:
            width = 4
        if re.search(r"sd$", m) and width == 16:
            width = 8
        if re.search(r"broadcastss|^v?movd$", m):
            width = 4
        if re.search(r"^v?mov(q|lps|hps|lpd|hpd)$|broadcastsd", m):
            width = 8
        if m.startswith("f"):  # x87: the suffix gives the memory operand's size
            width = {"s": 4, "l": 8, "t": 10}.get(m[-1], 4)
            return (0, width) if m.startswith(("fst", "fist")) else (width, 0)
        if not regs:
            width = {"b": 1, "w": 2, "l": 4, "q": 8}.get(m[-1], 4)
        if width == 4 and m.endswith("q"):
            width = 8
        stored = "(" in args[-1] and X86_STORE.match(m)
        return (0, width) if stored else (width, 0)
    if isa == "a64":
        if not re.match(r"^(ld|st)", m):
            return 0, 0
        regs = reg_list(ops) if "{" in ops else [r for r in ops.split("[")[0].split(",") if r.strip()]
        width = sum(reg_bytes(r) for r in regs)
        if m in ("ldrsw", "ldursw"):
            width = 4
        if m in ("ldrb", "strb", "ldrsb", "ldurb", "sturb"):
            width = 1
        if m in ("ldrh", "strh", "ldrsh", "ldurh", "sturh"):
            width = 2
        return (width, 0) if m.startswith("ld") else (0, width)
    # 32-bit ARM
    if re.match(r"^(vpush|push)", m):
        return 0, 4 * len(reg_list(ops)) * (2 if m.startswith("vpush") else 1)
    if re.match(r"^(vpop|pop)", m):
        return 4 * len(reg_list(ops)) * (2 if m.startswith("vpop") else 1), 0
    if not re.match(r"^v?(ld|st)", m):
        return 0, 0
    base = m.split(".")[0]
    if base.startswith(("vld1", "vst1", "vld2", "vst2", "vld3", "vst3", "vld4", "vst4", "vldm",
                        "vstm")):
        regs = reg_list(ops)
        width = sum(8 if r.startswith("d") else 16 if r.startswith("q") else 4 for r in regs)
    elif base.startswith(("ldm", "stm")):
        width = 4 * len(reg_list(ops))
    elif base in ("vldr", "vstr"):
        width = 8 if ops.startswith("d") else 4
    elif base.startswith(("ldrd", "strd")):
        width = 8
    elif base.startswith(("ldrb", "strb", "ldrsb")):
        width = 1
    elif base.startswith(("ldrh", "strh", "ldrsh")):
        width = 2
    else:
        width = 4
    return (width, 0) if re.match(r"^v?ld", m) else (0, width)


def isa_of(target):
    return {"native": "x86", "aarch64": "a64"}.get(target, "a32")


def mca_text(insns, a, b, halves=False):
    """The loop as assembly llvm-mca reads: branches go to the loop's label.
    halves: each 512-bit instruction as two of 256 bits, as Zen 4 runs
    them, for the Zen 3 model that has no AVX-512."""
    lines = ["loop_top:"]
    for i in insns[a:b + 1]:
        ops = i.operands
        if i.target is not None:
            ops = re.sub(r"0x[0-9a-f]+(\s*<[^>]*>)?", "loop_top", ops)
        line = f"\t{i.mnemonic}\t{ops}"
        if halves and "%zmm" in ops:
            lines += [line.replace("%zmm", "%ymm")] * 2
        else:
            lines.append(line)
    return "\n".join(lines) + "\n"


def uses_neon(insns, a, b):
    return any(re.search(r"\b[qd]\d+\b", i.operands) and not re.match(r"^v(ldr|str)$", i.mnemonic)
               and i.mnemonic.split(".")[0] not in ("vldr", "vstr", "vmov", "vpush", "vpop")
               and re.search(r"\.(i|s|u|f)?(8|16|32|64)$|^vld1|^vst1|^vand|^vorr|^veor",
                             i.mnemonic) and re.search(r"\bq\d+\b|\{", i.operands)
               for i in insns[a:b + 1])


@dataclasses.dataclass
class Mca:
    cycles: float  # predicted per iteration
    bound: float  # block reciprocal throughput
    pipe: str


def mca(target, cpu, text):
    t = TARGET[target]
    cmd = [MCA, f"-mtriple={t.triple}", f"-mcpu={cpu}", "-iterations=200"]
    if t.mattr:
        cmd.append(f"-mattr={t.mattr}")
    with tempfile.NamedTemporaryFile("w", suffix=".s", delete=False) as f:
        f.write(text)
        name = f.name
    try:
        proc = subprocess.run(cmd + [name], capture_output=True, text=True)
    finally:
        os.unlink(name)
    if proc.returncode != 0:
        if "unsupported instruction" in proc.stderr:
            return None  # the model lacks one of the loop's instructions
        raise SystemExit(f"llvm-mca {cpu} failed:\n{proc.stderr}\n{text}")
    out = proc.stdout
    iters = int(re.search(r"^Iterations:\s+(\d+)", out, re.M).group(1))
    cycles = int(re.search(r"^Total Cycles:\s+(\d+)", out, re.M).group(1)) / iters
    bound = float(re.search(r"^Block RThroughput:\s+([\d.]+)", out, re.M).group(1))
    uops = int(re.search(r"^Total uOps:\s+(\d+)", out, re.M).group(1)) / iters
    width = int(re.search(r"^Dispatch Width:\s+(\d+)", out, re.M).group(1))
    names = dict(re.findall(r"^\[(\d+(?:\.\d+)?)\]\s+-\s+(\S+)", out, re.M))
    pipe = "dispatch"
    sect = out.split("Resource pressure per iteration:")
    if len(sect) > 1:
        head, vals = sect[1].strip().splitlines()[:2]
        keys = re.findall(r"\[([\d.]+)\]", head)
        values = [0.0 if v == "-" else float(v) for v in vals.split()]
        if values:
            top = max(range(len(values)), key=lambda k: values[k])
            if values[top] + 1e-9 >= bound and values[top] >= uops / width - 1e-9:
                pipe = names.get(keys[top], keys[top])
    return Mca(cycles, bound, pipe)


def symbols(path):
    """{demangled name: (address, size)} of the defined functions."""
    fields = [line.split() for line in run(["nm", "-S", "--defined-only", str(path)]).splitlines()]
    funcs = [f for f in fields if len(f) == 4 and f[2] in "tTwW"]
    plain = run(["c++filt"], input="\n".join(f[3] for f in funcs) + "\n").splitlines()
    return {name: (int(f[0], 16), int(f[1], 16)) for name, f in zip(plain, funcs)}


def read_builds(build_root, target):
    """(program, binary, label, role) of programs.txt."""
    path = build_root / target / "bin" / "programs.txt"
    return [tuple(line.split("\t")[:4]) for line in path.read_text().splitlines()]


def builds_of(loop, builds):
    mine = [b for b in builds if b[0] == loop.program]
    if loop.build == "*":
        return [b[1] for b in mine]
    if loop.build == "reference":
        return [b[1] for b in mine if b[3] == "reference"]
    return [b[1] for b in mine if b[1] == loop.build]


def compile_debug_copy(build_root, target, source, lib_dir):
    """The kernel source compiled as the build compiles it, with -g."""
    flags_make = next((build_root / target).glob(f"*/CMakeFiles/{lib_dir}/flags.make"))
    text = flags_make.read_text()
    compiler = re.search(r"^# compile CXX with (\S+)", text, re.M).group(1)

    def field(name):
        m = re.search(rf"^{name} = (.*)$", text, re.M)
        return shlex.split(m.group(1)) if m else []

    extra = []
    m = re.search(rf"^# Custom options: .*{re.escape(source.name)}\.o_OPTIONS = (.*)$", text, re.M)
    if m:
        extra = m.group(1).split(";")
    obj = pathlib.Path(TMP.name) / f"{target}-{lib_dir}-{source.name}.o"
    run([compiler] + field("CXX_DEFINES") + field("CXX_INCLUDES") + field("CXX_FLAGS") + extra +
        ["-g", "-c", str(source), "-o", str(obj)])
    return obj


def inline_names(obj, addrs):
    """The functions, inlined ones included, that each address's code is
    from, as the copy's debug information says."""
    out = run([SYMBOLIZER, "--inlining", "--functions=short", f"--obj={obj}"] +
              [hex(a) for a in addrs])
    names = set()
    for block in out.split("\n\n"):
        names.update(line for n, line in enumerate(block.splitlines()) if n % 2 == 0 and line)
    return names


@dataclasses.dataclass
class Row:
    target: str
    program: str
    binary: str
    loop: str
    insns: int
    stack: int  # accesses through the stack pointer: spills, reloads
    words: float
    ops: float
    neon: bool
    models: dict  # cpu -> Mca or None
    asm: str


def moved_bytes(insns, isa, a, b, loop):
    """The bytes a loop stores or loads (as its words count), the stack's
    spills and reloads left out."""
    acc = [access_bytes(isa, i) for i in insns[a:b + 1] if not on_stack(i)]
    return sum(x[1] if loop.words == "store" else x[0] for x in acc)


def pick_weight(insns, isa, loops, loop):
    if not loops:
        return (-1, 0)
    a, b = pick(insns, isa, loops, loop)
    return (moved_bytes(insns, isa, a, b, loop), b - a)


def pick(insns, isa, loops, loop):
    """The loop that moves the most counted bytes, then the longest."""
    return max(loops, key=lambda ab: (moved_bytes(insns, isa, ab[0], ab[1], loop), ab[1] - ab[0]))


def loop_rows(build_root, target, only=None):
    rows = []
    isa = isa_of(target)
    builds = read_builds(build_root, target)
    debug_copies = {}
    for loop in LOOPS:
        if only and loop.program != only:
            continue
        for binary in builds_of(loop, builds):
            path = build_root / target / "bin" / binary
            syms = symbols(path)
            matches = []
            for pattern in loop.symbols:
                matches = [s for s in syms if re.search(pattern, s)]
                if matches:
                    break
            if not matches:
                raise SystemExit(f"{target} {binary}: no function for {loop.name} "
                                 f"({' or '.join(loop.symbols)})")
            # Of a function and its clones, the one whose loop moves most.
            found, insns, loops = max(
                ((s, d, innermost_loops(d)) for s in matches
                 for d in [disassemble(path, syms[s])]),
                key=lambda c: pick_weight(c[1], isa, c[2], loop))
            if loop.inline:
                # The loop is where the named function's code is: inlined
                # into the matched function, or that function out of line.
                homes = [found] + [n for n in syms if re.search(rf"\b{re.escape(loop.inline)}\(", n)]
                if binary not in debug_copies:
                    lib = f"{binary}_lib.dir"
                    src = ROOT / loop.program / f"{loop.program}_kernels.cpp"
                    debug_copies[binary] = compile_debug_copy(build_root, target, src, lib)
                obj = debug_copies[binary]
                obj_syms = symbols(obj)
                best = None
                for home in homes:
                    if home not in obj_syms:
                        continue
                    copy = disassemble(obj, obj_syms[home])
                    mine = [(a, b) for a, b in innermost_loops(copy)
                            if any(loop.inline in n
                                   for n in inline_names(obj, [i.addr for i in copy[a:b + 1]]))]
                    if mine:
                        ab = pick(copy, isa, mine, loop)
                        weight = (moved_bytes(copy, isa, ab[0], ab[1], loop), ab[1] - ab[0])
                        if best is None or weight > best[0]:
                            best = (weight, home, copy, ab)
                if best is None:
                    raise SystemExit(f"{target} {binary}: no loop of {loop.inline}")
                _, home, copy, (a, b) = best
                insns = disassemble(path, syms[home])
                base_copy, base = copy[0].addr, insns[0].addr
                off_a, off_b = copy[a].addr - base_copy, copy[b].addr - base_copy
                index = {i.addr - base: n for n, i in enumerate(insns)}
                if off_a not in index or off_b not in index:
                    raise SystemExit(f"{target} {binary}: the -g copy differs from the binary")
                a2, b2 = index[off_a], index[off_b]
                if [i.raw for i in insns[a2:b2 + 1]] != [i.raw for i in copy[a:b + 1]]:
                    raise SystemExit(f"{target} {binary}: the -g copy of {loop.name} differs")
                a, b = a2, b2
            else:
                if not loops:
                    raise SystemExit(f"{target} {binary}: {found} has no loop")
                a, b = pick(insns, isa, loops, loop)
            if isinstance(loop.words, str):
                elem = loop.elem or (8 if binary.endswith("-dp") else 4)
                words = moved_bytes(insns, isa, a, b, loop) / elem / loop.per
            else:
                words = loop.words
            text = mca_text(insns, a, b)
            neon = isa == "a32" and uses_neon(insns, a, b)
            wide = isa == "x86" and "%zmm" in text
            models = {}
            for cpu, needs in TARGET[target].models:
                if needs == "scalar" and neon:
                    models[cpu] = None
                elif needs == "no512" and wide:
                    models[cpu + " (zmm as 2 ymm)"] = mca(target, cpu, mca_text(insns, a, b, True))
                else:
                    models[cpu] = mca(target, cpu, text)
            stack = sum(on_stack(i) for i in insns[a:b + 1])
            rows.append(Row(target, loop.program, binary, loop.name, b - a + 1, stack, words,
                            words * loop.ops_per_word, neon, models, text))
    return rows


def fmt_num(v):
    return f"{v:g}" if v == int(v) else f"{v:.2f}"


def table(rows):
    out = ["| target | binary | loop | instructions | stack | words | operations | model | "
           "predicted cycles | bound cycles | bound by | ratio |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        models = r.models or {"no model": None}
        for cpu, m in models.items():
            if m is None:
                pred = bound = ratio = "–"
                pipe = "–" if cpu == "no model" else "instruction not in model"
            else:
                pred, bound = f"{m.cycles:.2f}", f"{m.bound:.2f}"
                pipe, ratio = m.pipe, f"{m.cycles / m.bound:.2f}"
            out.append(f"| {TARGET[r.target].title} | `{r.binary}` | {r.loop} | {r.insns} | "
                       f"{r.stack} | {fmt_num(r.words)} | {fmt_num(r.ops)} | {cpu} | {pred} | {bound} | "
                       f"{pipe} | {ratio} |")
    return "\n".join(out)


def write_doc(text, root=ROOT):
    doc = root / DOC
    content = doc.read_text()
    start, end = content.find(BEGIN), content.find(END)
    if start < 0 or end < start:
        raise SystemExit(f"{DOC}: no loop report markers")
    doc.write_text(content[:start + len(BEGIN)] + "\n" + text + "\n" + content[end:])


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-root", default=str(ROOT / "build"))
    ap.add_argument("--targets", default="")
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--asm", metavar="PROGRAM")
    ap.add_argument("--target")
    args = ap.parse_args(argv)
    root = pathlib.Path(args.build_root)
    if args.asm:
        for r in loop_rows(root, args.target or "native", args.asm):
            print(f"## {r.binary} {r.loop}\n{r.asm}")
        return 0
    names = [t for t in args.targets.split(",") if t] or [t.name for t in TARGETS]
    built = [t for t in names if (root / t / "bin" / "programs.txt").exists()]
    if args.write and len(built) != len(TARGETS):
        raise SystemExit("--write needs every target built: "
                         f"{', '.join(t.name for t in TARGETS if t.name not in built)} missing")
    rows = []
    for t in built:
        rows += loop_rows(root, t)
    text = table(rows)
    print(text)
    for t in names:
        if t not in built:
            print(f"SKIPPED {t}: not built in {root / t}", file=sys.stderr)
    if args.write:
        write_doc(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
