"""Tests of tools/loop_report.py: how it reads loops out of disassembly, and
the shape of its report of the native build (never its figures)."""

import os
import pathlib
import re
import shutil
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import loop_report as lr  # noqa: E402

BUILD_ROOT = pathlib.Path(os.environ.get("LOOP_REPORT_BUILD_ROOT", lr.ROOT / "build"))


def insn(addr, mnemonic, operands="", target=None):
    return lr.Insn(addr, "00", mnemonic, operands, target)


# (isa, mnemonic, operands, (bytes loaded, bytes stored))
ACCESSES = [
    ("x86", "vmovups", "%ymm1, (%rsi)", (0, 32)),
    ("x86", "vmovups", "(%rsi), %ymm1", (32, 0)),
    ("x86", "vaddps", "(%rax), %zmm4, %zmm0", (64, 0)),
    ("x86", "vmovss", "%xmm1, 8(%rcx)", (0, 4)),
    ("x86", "vfmadd213ss", "8(%rcx), %xmm0, %xmm1", (4, 0)),
    ("x86", "vmovlps", "%xmm1, (%rcx)", (0, 8)),
    ("x86", "vmovq", "(%rsi), %xmm3", (8, 0)),
    ("x86", "vpand", "32(%rdi,%rax,4), %ymm1, %ymm1", (32, 0)),
    ("x86", "andl", "128(%rax), %edx", (4, 0)),
    ("x86", "movl", "%edx, (%rax)", (0, 4)),
    ("x86", "fstps", "-4(%rsi)", (0, 4)),
    ("x86", "fadds", "-4(%rsi)", (4, 0)),
    ("x86", "fldt", "(%rsp)", (10, 0)),
    ("x86", "leaq", "32(%rdi,%rdx), %rsi", (0, 0)),
    ("x86", "vaddps", "%ymm0, %ymm1, %ymm1", (0, 0)),
    ("a64", "ldr", "q0, [x0, #16]", (16, 0)),
    ("a64", "ldp", "q0, q1, [x0], #32", (32, 0)),
    ("a64", "str", "s2, [x1], #4", (0, 4)),
    ("a64", "stp", "d0, d1, [x2]", (0, 16)),
    ("a64", "ldr", "w1, [x2, w3, sxtw #2]", (4, 0)),
    ("a64", "ldrsw", "x1, [x2]", (4, 0)),
    ("a64", "ld1", "{ v0.4s, v1.4s }, [x0]", (32, 0)),
    ("a64", "st1", "{ v2.2s }, [x0]", (0, 8)),
    ("a64", "fadd", "v2.4s, v2.4s, v4.4s", (0, 0)),
    ("a32", "vld1.32", "{d16, d17}, [r0]!", (16, 0)),
    ("a32", "vst1.64", "{d16, d17, d18, d19}, [r1:128]!", (0, 32)),
    ("a32", "vldr", "s13, [r1, #4]", (4, 0)),
    ("a32", "vstr", "d16, [r3]", (0, 8)),
    ("a32", "vstmia", "r3!, {s15}", (0, 4)),
    ("a32", "vldmia", "r0!, {d0, d1}", (16, 0)),
    ("a32", "ldr", "r2, [r3, #4]", (4, 0)),
    ("a32", "ldr.w", "r2, [r0, r2, lsl #2]", (4, 0)),
    ("a32", "ldrd", "r2, r3, [r0]", (8, 0)),
    ("a32", "strd", "r2, r3, [r0], #8", (0, 8)),
    ("a32", "ldm", "r0!, {r1, r2, r3}", (12, 0)),
    ("a32", "vand", "q8, q8, q9", (0, 0)),
]


@pytest.mark.parametrize("isa,mnemonic,operands,expected", ACCESSES)
def test_access_bytes(isa, mnemonic, operands, expected):
    assert lr.access_bytes(isa, insn(0, mnemonic, operands)) == expected


def test_innermost_loops_takes_the_rotated_loop_not_a_jump_back_or_a_shared_return():
    code = [
        insn(0x00, "cmpl", "%edx, %ecx"),
        insn(0x04, "jle", "", 0x40),  # forward
        insn(0x08, "vmovups", "(%rsi), %ymm1"),  # 2: the loop
        insn(0x0c, "vaddps", "%ymm0, %ymm1, %ymm1"),
        insn(0x10, "vmovups", "%ymm1, (%rsi)"),
        insn(0x14, "jne", "", 0x08),  # 5: its back-edge
        insn(0x18, "vmovups", "%ymm1, (%rdi)"),  # 6: a tail, jumped back into
        insn(0x1c, "jmp", "", 0x00),
        insn(0x20, "retq"),  # 8: the shared exit
        insn(0x24, "addl", "$1, %eax"),
        insn(0x28, "jle", "", 0x20),  # back to the return: no loop
    ]
    assert lr.innermost_loops(code) == [(2, 5)]


def test_innermost_loops_drops_the_outer_loop():
    code = [insn(0, "nop"), insn(4, "nop"), insn(8, "subs"), insn(12, "bne", "", 4),
            insn(16, "subs"), insn(20, "bne", "", 0)]
    assert lr.innermost_loops(code) == [(1, 3)]


def test_pick_takes_the_loop_that_moves_most_words():
    # A vector body of 16 bytes a step and a scalar tail of 4: the body,
    # although the tail has more instructions.
    code = [insn(0, "vld1.32", "{d16, d17}, [r0]"), insn(4, "vadd.f32", "q8, q8, q9"),
            insn(8, "vst1.32", "{d16, d17}, [r0]!"), insn(12, "bne", "", 0),
            insn(16, "vldr", "s0, [r1]"), insn(20, "vadd.f32", "s0, s0, s1"),
            insn(24, "vmul.f32", "s0, s0, s2"), insn(28, "vstmia", "r1!, {s0}"),
            insn(32, "cmp", "r1, r2"), insn(36, "bne", "", 16)]
    loop = lr.Loop("velshade", "*", "2 ops", [], "store", 2, 4)
    assert lr.pick(code, "a32", lr.innermost_loops(code), loop) == (0, 3)


def test_mca_text_sends_branches_to_the_label_and_halves_512_bit_instructions():
    code = [insn(0x10, "vaddps", "(%rax), %zmm4, %zmm0"),
            insn(0x16, "jne", "0x10 <f+0x10>", 0x10)]
    assert lr.mca_text(code, 0, 1) == "loop_top:\n\tvaddps\t(%rax), %zmm4, %zmm0\n\tjne\tloop_top\n"
    assert lr.mca_text(code, 0, 1, halves=True) == (
        "loop_top:\n\tvaddps\t(%rax), %ymm4, %ymm0\n\tvaddps\t(%rax), %ymm4, %ymm0\n"
        "\tjne\tloop_top\n")


def test_the_loop_table_names_every_measured_program_and_cindral_test_once():
    names = [(loop.program, loop.build, loop.name) for loop in lr.LOOPS]
    assert len(names) == len(set(names))
    programs = {loop.program for loop in lr.LOOPS}
    assert programs == {"tessivar", "brasmoor", "velshade", "cindral", "korrantis", "korrantis2",
                        "mirevand", "dravolt"}
    assert [loop.inline for loop in lr.LOOPS if loop.program == "cindral"] == [
        f"runOne<{n}>" for n in range(1, 10)]


def doc_table():
    text = (lr.ROOT / lr.DOC).read_text()
    start, end = text.index(lr.BEGIN), text.index(lr.END)
    return [line for line in text[start:end].splitlines()[1:] if line.startswith("| ")][1:]


def test_the_committed_table_has_every_loop_of_every_target():
    rows = [[cell.strip() for cell in line.strip("|").split("|")] for line in doc_table()]
    assert {r[0] for r in rows} == {t.title for t in lr.TARGETS}
    for target in lr.TARGETS:
        mine = [r for r in rows if r[0] == target.title]
        models = {r[7] for r in mine}
        if target.models:
            assert {m for m, _ in target.models} <= {re.sub(r" \(.*\)$", "", m) for m in models}
        else:
            assert models == {"no model"}
        for loop in lr.LOOPS:
            if loop.program == "velshade" and target.name == "armv6":
                continue  # no four-lane build there
            if loop.program in ("korrantis2", "dravolt") and target.name == "armv6":
                continue
            assert any(r[2] == loop.name for r in mine if loop.program in r[1]), (target.name,
                                                                                  loop.name)


needs_tools = pytest.mark.skipif(
    not all(shutil.which(t) for t in (lr.MCA, lr.OBJDUMP, lr.SYMBOLIZER)) or
    not (BUILD_ROOT / "native" / "bin" / "programs.txt").exists(),
    reason="needs llvm-mca, llvm-objdump, llvm-symbolizer and a native build")

ROW = re.compile(r"^\| x86-64 \| `[\w-]+` \| [^|]+ \| (\d+) \| \d+ \| ([\d.]+) \| ([\d.]+) \| "
                 r"(znver3(?: \(zmm as 2 ymm\))?) \| ([\d.]+) \| ([\d.]+) \| (\S+) \| ([\d.]+) \|$")


@needs_tools
def test_report_of_the_native_build_has_the_shape_of_the_table(capsys):
    assert lr.main(["--targets", "native", "--build-root", str(BUILD_ROOT)]) == 0
    lines = capsys.readouterr().out.splitlines()
    assert lines[0].startswith(
        "| target | binary | loop | instructions | stack | words | operations |")
    builds = lr.read_builds(BUILD_ROOT, "native")
    expected = sum(len(lr.builds_of(loop, builds)) for loop in lr.LOOPS)
    assert len(lines) == 2 + expected
    for line in lines[2:]:
        if line.endswith("| – | – | – | instruction not in model | – |"):
            continue  # an instruction set this machine's build uses and the model lacks
        m = ROW.match(line)
        assert m, line
        insns, words, ops, _, pred, bound, _, ratio = m.groups()
        assert int(insns) > 0 and float(words) > 0 and float(bound) > 0
        # the prediction is never below the model's own bound
        assert float(pred) >= float(bound) - 0.01
        assert abs(float(ratio) - float(pred) / float(bound)) < 0.02
    # the operations follow the words: tessivar's 2, 8 and 32 per word
    tess = [line for line in lines if "`tessivar-serial`" in line]
    assert len(tess) == 3
    for line, per in zip(tess, (2, 8, 32)):
        words, ops = [cell.strip() for cell in line.strip("|").split("|")][5:7]
        assert float(words) > 0 and float(ops) == per * float(words)
