#!/usr/bin/env python3
"""The build tables of README.md and docs/, made from the build declarations.

Every build is one bench_build() call in its program's CMakeLists.txt (label,
targets, reference role; see cmake/bench.cmake).  This script reads those
calls and writes the tables between the marker lines

    <!-- build table NAME (tools/build_tables.py) -->
    ...
    <!-- end of build table -->

in README.md and docs/*.md.  NAME is "programs" (one row per program, the
builds of each target), "packages" (what each target's board package
holds) or "builds PROGRAM" (one row per build of PROGRAM).

    tools/build_tables.py            check: status 1 and a diff when a table differs
    tools/build_tables.py --write    rewrite the tables
    tools/build_tables.py --programs-txt build/armv6/bin/programs.txt --target armv6
                                     also check that the declarations read here
                                     are the builds CMake listed for that target
"""

import argparse
import difflib
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Column order and the names readers know the targets by.
TARGETS = [("native", "x86-64"), ("armv7a", "ARMv7-A"), ("armv6", "ARMv6"), ("aarch64", "AArch64")]
UNAME = {"native": "x86_64", "armv7a": "armv7l", "armv6": "armv6l", "aarch64": "aarch64"}

# What each program measures, in the words of the README's table; the row
# order of that table.  A declared program missing here stops the script.
MEASURES = {
    "brasmoor": "add-and-multiply MFLOPS, 2 and 32 operations per word, 1/2/4/8 threads",
    "velshade": "the same with four-lane vector operations",
    "quennick": "Whetstone: eight modules and MWIPS, 1/2/4/8 threads",
    "ostrelle": "Dhrystone 2: Dhrystones per second and VAX MIPS, 1/2/4/8 threads",
    "dravolt": "single-precision Linpack MFLOPS, N = 100, 500, 1000, 0/1/2/4 workers",
    "cindral": "memory reading speed of nine loops over sixteen sizes",
    "korrantis": "bus reading speed at strides of 32 to 1 words, 1/2/4/8 threads",
    "korrantis2": "the same with staggered starting addresses",
    "mirevand": "serial and random reading and read-writing, 1/2/4/8 threads",
    "tessivar": "OpenMP MFLOPS, 2, 8 and 32 operations per word",
}

KEYWORDS = {"PROGRAM", "LABEL", "MAIN", "TARGETS", "REFERENCE", "SOURCES", "DEFINITIONS",
            "FLAGS", "LIBS", "CPUTIME", "TESTING_ONLY"}

BEGIN = re.compile(r"^<!-- build table (.+?) \(tools/build_tables\.py\) -->$")
END = "<!-- end of build table -->"


class Build:
    def __init__(self, binary, args, folder, order):
        self.binary = binary
        self.folder = folder
        self.order = order
        self.program = args.get("PROGRAM", [""])[0]
        self.label = args.get("LABEL", [""])[0]
        self.main = args.get("MAIN", [""])[0]
        self.targets = args.get("TARGETS", [])
        self.reference_targets = args.get("REFERENCE", [])
        self.testing_only = "TESTING_ONLY" in args
        for word in [binary, self.program, self.label] + self.targets + self.reference_targets:
            if "${" in word:
                raise SystemExit(f"{folder}/CMakeLists.txt: {binary}: a variable in a "
                                 f"declaration this script reads: {word}")

    def is_reference(self, target):
        # As bench_build decides it: a REFERENCE target, or the program's plain name.
        return target in self.targets and (target in self.reference_targets or
                                           self.binary == self.program)


def tokens(text):
    """The words of a CMake file without its comments; "(" and ")" are words."""
    out = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"|#[^\n]*|[()]|[^\s()"#]+', text):
        if m.group(0).startswith("#"):
            continue
        out.append(m.group(1) if m.group(1) is not None else m.group(0))
    return out


def read_declarations(root=ROOT):
    builds = []
    for cmake in sorted(root.glob("*/CMakeLists.txt")):
        words = tokens(cmake.read_text())
        i = 0
        while i < len(words):
            if words[i] == "bench_build" and i + 1 < len(words) and words[i + 1] == "(":
                depth, j, call = 1, i + 2, []
                while depth:
                    w = words[j]
                    depth += {"(": 1, ")": -1}.get(w, 0)
                    if depth:
                        call.append(w)
                    j += 1
                args, key = {}, None
                for w in call[1:]:
                    if w in KEYWORDS:
                        key = w
                        args.setdefault(key, [])
                    elif key:
                        args[key].append(w)
                builds.append(Build(call[0], args, cmake.parent.name, len(builds)))
                i = j
            else:
                i += 1
    return [b for b in builds if not b.testing_only]


def programs_of(builds):
    declared = {b.program for b in builds}
    unknown = declared - MEASURES.keys()
    if unknown:
        raise SystemExit(f"tools/build_tables.py: say what {', '.join(sorted(unknown))} "
                         "measures (MEASURES)")
    return [p for p in MEASURES if p in declared]


def builds_in_order(builds, program):
    """A program's builds: reference builds first, by target column, then the rest
    as declared."""
    column = {t: i for i, (t, _) in enumerate(TARGETS)}

    def key(b):
        refs = [column[t] for t in b.targets if b.is_reference(t)]
        return (0, min(refs), b.order) if refs else (1, 0, b.order)

    return sorted((b for b in builds if b.program == program), key=key)


def log_of(build, root=ROOT):
    """The results log a build's main file names (answer_about's log argument)."""
    text = (root / build.folder / build.main).read_text()
    m = re.search(r'"([A-Za-z0-9]+\.txt)"', text)
    if not m:
        raise SystemExit(f"{build.folder}/{build.main}: no results log named")
    return m.group(1)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return lines


def programs_table(builds, root=ROOT):
    rows = []
    for program in programs_of(builds):
        mine = builds_in_order(builds, program)
        cells = []
        for target, _ in TARGETS:
            names = [f"**{b.binary}**" if b.is_reference(target) else b.binary
                     for b in mine if target in b.targets]
            cells.append(", ".join(names) or "-")
        rows.append([f"[{program}](docs/programs.md#{program})", MEASURES[program],
                     f"`{mine[0].folder}/`", log_of(mine[0], root)] + cells)
    return table(["program", "measures", "folder", "log"] + [n for _, n in TARGETS], rows)


def builds_table(builds, program):
    rows = []
    for b in builds_in_order(builds, program):
        cells = ["reference" if b.is_reference(t) else "yes" if t in b.targets else ""
                 for t, _ in TARGETS]
        rows.append([f'"{b.label}"', f"`{b.binary}`"] + cells)
    if not rows:
        raise SystemExit(f"no builds of {program} declared")
    return table(["label", "binary"] + [n for _, n in TARGETS], rows)


def packages_table(builds):
    rows = []
    for target, name in TARGETS:
        here = [b for b in builds if target in b.targets]
        refs = [b.binary for p in programs_of(builds)
                for b in builds_in_order(here, p) if b.is_reference(target)]
        others = [b.binary for p in programs_of(builds)
                  for b in builds_in_order(here, p) if not b.is_reference(target)]
        rows.append([f"`...-{target}.tar.gz`", f"{name} (`{UNAME[target]}`)",
                     str(len(here)), ", ".join(refs), ", ".join(others)])
    return table(["package", "machine (`uname -m`)", "builds",
                  "reference builds (also under the program's name; the runner runs these)",
                  "other builds"], rows)


def render(name, builds, root=ROOT):
    if name == "programs":
        return programs_table(builds, root)
    if name == "packages":
        return packages_table(builds)
    if name.startswith("builds "):
        return builds_table(builds, name[len("builds "):])
    raise SystemExit(f"unknown build table: {name}")


def regenerate(text, builds, where, root=ROOT):
    """The text with every marked table made anew."""
    out, lines, i = [], text.split("\n"), 0
    while i < len(lines):
        out.append(lines[i])
        m = BEGIN.match(lines[i])
        i += 1
        if not m:
            continue
        end = i
        while end < len(lines) and lines[end] != END:
            end += 1
        if end == len(lines):
            raise SystemExit(f"{where}: build table {m.group(1)} has no end line")
        out += render(m.group(1), builds, root)
        i = end
    return "\n".join(out)


def documents(root=ROOT):
    return [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def check_programs_txt(builds, path, target):
    """The differences between the declarations for TARGET and CMake's programs.txt."""
    declared = {(b.program, b.binary, b.label, "reference" if b.is_reference(target) else "")
                for b in builds if target in b.targets}
    listed = set()
    for line in pathlib.Path(path).read_text().splitlines():
        fields = line.split("\t")
        listed.add(tuple(fields[:4]))
    problems = [f"declared, not in {path}: {' '.join(d)}" for d in sorted(declared - listed)]
    problems += [f"in {path}, not declared here: {' '.join(d)}" for d in sorted(listed - declared)]
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--write", action="store_true", help="rewrite the tables")
    parser.add_argument("--programs-txt", help="a target's bin/programs.txt to compare")
    parser.add_argument("--target", help="the target of --programs-txt")
    parser.add_argument("--root", default=str(ROOT), help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    root = pathlib.Path(args.root)
    builds = read_declarations(root)
    status = 0
    if args.programs_txt:
        if args.target not in dict(TARGETS):
            parser.error("--programs-txt needs --target native, armv7a, armv6 or aarch64")
        problems = check_programs_txt(builds, args.programs_txt, args.target)
        for p in problems:
            print(p)
        if problems:
            print("tools/build_tables.py reads the declarations otherwise than CMake: mend it")
            status = 1
    found, stale = 0, False
    for doc in documents(root):
        old = doc.read_text()
        new = regenerate(old, builds, doc.relative_to(root), root)
        found += old.count("(tools/build_tables.py) -->")
        if new == old:
            continue
        if args.write:
            doc.write_text(new)
            print(f"rewrote the build tables of {doc.relative_to(root)}")
        else:
            sys.stdout.writelines(difflib.unified_diff(
                old.splitlines(True), new.splitlines(True),
                f"{doc.relative_to(root)} (committed)", f"{doc.relative_to(root)} (declared builds)"))
            stale = True
            status = 1
    if found == 0:
        print("no build tables found in README.md and docs/")
        status = 1
    if stale:
        print("The build tables differ from the build declarations: run tools/build_tables.py --write")
    return status


if __name__ == "__main__":
    sys.exit(main())
