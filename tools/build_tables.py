#!/usr/bin/env python3
"""The build tables of README.md and docs/, made from the builds CMake declares.

Configuring any target writes build/<target>/declared_builds.txt: every
build the folders' bench_build calls declare, for every target (the same
whichever target is configured), one a line: program, binary, label, the
targets it is made for, the targets it is the reference build of.  This
script writes the tables between the marker lines

    <!-- build table NAME (tools/build_tables.py) -->
    ...
    <!-- end of build table -->

in README.md and docs/*.md.  NAME is "builds PROGRAM" (docs/programs.md: one
row per build of PROGRAM, a column per target), "programs" (one row per
program, the builds of each target), "packages" (what each board package
of make dist holds and what it needs) or "targets" (the table of targets,
targets.tsv, as the fleet and the runner choose by it).  What the tables
say comes from the declarations, the table of programs and the table of
targets, never from the tables committed before.

    tools/build_tables.py --write [--declared build/native/declared_builds.txt]
        rewrite the tables (the first build/*/declared_builds.txt by default)
    tools/build_tables.py --declared FILE --programs-txt build/armv6/bin/programs.txt --target armv6
        check (the test): the target's programs.txt lists exactly the builds
        declared for it, and every committed table is what the declarations
        give; status 1 and the difference otherwise
"""

import argparse
import difflib
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# The suite's table of targets: one row a package, in the order machines
# are matched against them (the fleet and the runner read it too).
TARGETS_TABLE = "targets.tsv"


class Target:
    """A row of the table of targets."""

    FIELDS = ("package", "name", "machines", "needs", "runs_also", "debian", "description",
              "refusal", "deb")

    def __init__(self, fields):
        for key, value in zip(self.FIELDS, fields):
            setattr(self, key, value)
        self.machines, self.needs, self.runs_also = (
            [] if v == "-" else v.split() for v in (self.machines, self.needs, self.runs_also))


def read_targets(root=None):
    """The rows of ROOT's table of targets (this tree's where ROOT has none)."""
    path = (root or ROOT) / TARGETS_TABLE
    if not path.exists():
        path = ROOT / TARGETS_TABLE
    rows = []
    for n, line in enumerate(path.read_text().splitlines(), 1):
        if line.startswith("#") or not line.strip():
            continue
        fields = line.split("\t")
        if len(fields) != len(Target.FIELDS):
            raise SystemExit(f"{TARGETS_TABLE}:{n}: {len(fields)} fields, not {len(Target.FIELDS)}")
        rows.append(Target(fields))
    return rows


def build_targets(root=ROOT):
    """The targets CMake builds for: native and one a toolchain file."""
    return {"native"} | {p.stem for p in (root / "cmake").glob("*.cmake")}


# The build targets as columns of the tables, in the table of targets'
# order, with the names readers know them by (x86_64 is the native
# target's portable build, not a column of its own).
TARGETS = [(t.package, t.name) for t in read_targets() if t.package in build_targets()]

# The table of programs: one PROGRAM(name, folder, ..., "measures", emulated,
# note, timing) line per program, in the suite's order (the row order of
# the README's table).
PROGRAM_TABLE = "benchlog/programs.def"
PROGRAM_LINE = re.compile(r'^PROGRAM\(\s*(\w+)\s*,\s*(\w+)\s*,.*,\s*"([^"]*)"\s*,'
                          r'\s*(?:EMULATED|NOT_EMULATED\("[^"]*"\))\s*,\s*(?:NOTE|NO_NOTE)\s*,'
                          r'\s*(?:BY_CLOCK|BY_WORK)\s*\)\s*$')


def read_program_table(root):
    """{program: (folder, what it measures)} of the table, in its order."""
    table = {}
    for line in (root / PROGRAM_TABLE).read_text().splitlines():
        if line.startswith("PROGRAM("):
            m = PROGRAM_LINE.match(line)
            if not m:
                raise SystemExit(f"{PROGRAM_TABLE}: not a table line: {line}")
            table[m.group(1)] = (m.group(2), m.group(3))
    return table


PROGRAMS = read_program_table(ROOT)
# What each program measures, in the words of the README's table.  A
# program missing here stops the script.
MEASURES = {program: measures for program, (_, measures) in PROGRAMS.items()}
# The folder each program lives in (velshade in brasmoor/, korrantis2 in
# korrantis/).
FOLDER = {program: folder for program, (folder, _) in PROGRAMS.items()}

# A table inside a list item is indented as its marker lines are.
BEGIN = re.compile(r"^( *)<!-- build table (.+?) \(tools/build_tables\.py\) -->$")
END = "<!-- end of build table -->"


class Build:
    """One build: its program, binary, label, and per target None (not built
    there), "" or "reference"."""

    def __init__(self, program, binary, label, order):
        self.program, self.binary, self.label, self.order = program, binary, label, order
        self.roles = {}

    def is_reference(self, target):
        return self.roles.get(target) == "reference"

    def built_for(self, target):
        return target in self.roles


def read_programs_txt(path):
    """(program, binary, label, role) of every line of a programs.txt."""
    rows = []
    for line in pathlib.Path(path).read_text().splitlines():
        fields = line.split("\t")
        if len(fields) < 4:
            raise SystemExit(f"{path}: not a program list line: {line!r}")
        rows.append(tuple(fields[:4]))
    return rows


def marked_tables(text):
    """(name, first line index, end line index, indent) of every marked table."""
    lines, out, i = text.split("\n"), [], 0
    while i < len(lines):
        m = BEGIN.match(lines[i])
        if m:
            indent = m.group(1)
            end = i + 1
            while end < len(lines) and lines[end] != indent + END:
                end += 1
            if end == len(lines):
                raise SystemExit(f"build table {m.group(2)} has no end line")
            out.append((m.group(2), i + 1, end, indent))
            i = end
        i += 1
    return out


def read_declared(path):
    """The builds of a declared_builds.txt, in the order they were declared."""
    builds = []
    for n, line in enumerate(pathlib.Path(path).read_text().splitlines(), 1):
        if not line:
            continue
        fields = line.split("\t")
        if len(fields) != 5:
            raise SystemExit(f"{path}:{n}: not a declared build: {line!r}")
        program, binary, label, targets, references = fields
        b = Build(program, binary, label, len(builds))
        for target in targets.split():
            b.roles[target] = "reference" if target in references.split() else ""
        builds.append(b)
    return builds


def find_declared(root=ROOT):
    """The declared_builds.txt of a configured target: native's if it is
    configured, else the first found."""
    found = sorted((root / "build").glob("*/declared_builds.txt"),
                   key=lambda p: (p.parent.name != "native", p.parent.name))
    if not found:
        raise SystemExit("no build/*/declared_builds.txt: configure a target first "
                         "(cmake --preset native), or give --declared")
    return found[0]


def differences(builds, target, rows):
    """What the declarations say of TARGET's builds and its programs.txt does not, and back."""
    declared = {(b.program, b.binary, b.label, b.roles[target]) for b in builds
                if b.built_for(target)}
    listed = set(rows)
    return ([f"declared, not in programs.txt: {' '.join(d)}" for d in sorted(declared - listed)] +
            [f"in programs.txt, not declared: {' '.join(d)}" for d in sorted(listed - declared)])


def programs_of(builds):
    declared = {b.program for b in builds}
    unknown = declared - MEASURES.keys()
    if unknown:
        raise SystemExit(f"tools/build_tables.py: say what {', '.join(sorted(unknown))} "
                         f"measures ({PROGRAM_TABLE})")
    return [p for p in MEASURES if p in declared]


def builds_in_order(builds, program):
    """A program's builds: reference builds first, by target column, then the
    rest in the order they came."""
    column = {t: i for i, (t, _) in enumerate(TARGETS)}

    def key(b):
        refs = [column[t] for t in b.roles if b.is_reference(t)]
        return (0, min(refs), b.order) if refs else (1, 0, b.order)

    return sorted((b for b in builds if b.program == program), key=key)


def folder_of(program):
    return FOLDER[program]


def log_of(program, root=ROOT):
    """The results log the layout header of the program's folder names."""
    folder = folder_of(program)
    header = root / folder / f"{folder}_layout.h"
    if not header.exists():
        raise SystemExit(f"{header.relative_to(root)}: no layout header for {program}")
    m = re.search(r'^#define\s+\w+_LOG_NAME\s+"([^"]+)"', header.read_text(), re.M)
    if not m:
        raise SystemExit(f"{header.relative_to(root)}: no LOG_NAME")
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
                     for b in mine if b.built_for(target)]
            cells.append(", ".join(names) or "-")
        rows.append([f"[{program}](docs/programs.md#{program})", MEASURES[program],
                     f"`{folder_of(program)}/`", log_of(program, root)] + cells)
    return table(["program", "measures", "folder", "log"] + [n for _, n in TARGETS], rows)


def builds_table(builds, program):
    rows = []
    for b in builds_in_order(builds, program):
        cells = ["reference" if b.is_reference(t) else "yes" if b.built_for(t) else ""
                 for t, _ in TARGETS]
        rows.append([f'"{b.label}"', f"`{b.binary}`"] + cells)
    if not rows:
        raise SystemExit(f"no builds of {program}")
    return table(["label", "binary"] + [n for _, n in TARGETS], rows)


def packages(root=ROOT):
    """(package, target) for every package make dist writes: DIST_TARGETS of the
    Makefile, each built with its preset (preset_<package>, else its own name),
    whose target is the toolchain file's, or native without one."""
    makefile = (root / "Makefile").read_text() if (root / "Makefile").exists() else ""
    m = re.search(r"^DIST_TARGETS \??= *(.*)$", makefile, re.M)
    if not m:
        return [(t, t) for t, _ in TARGETS]
    presets = {p["name"]: p for p in json.loads((root / "CMakePresets.json").read_text())
               ["configurePresets"]}

    def target_of(name):
        p = presets.get(name, {})
        tc = p.get("toolchainFile")
        if tc:
            return pathlib.Path(tc).stem
        parents = p.get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            t = target_of(parent)
            if t != "native":
                return t
        return "native"

    out = []
    for package in m.group(1).split():
        p = re.search(rf"^preset_{re.escape(package)} *:?= *(\S+)", makefile, re.M)
        preset = p.group(1) if p else package
        out.append((package, preset if preset in dict(TARGETS) else target_of(preset)))
    return out


def machines_cell(t):
    return f"{t.name} ({', '.join(f'`{m}`' for m in t.machines)})"


def needs_cell(t):
    if t.package == "native":
        return "the building processor's (`march.txt`)"
    return ", ".join(f"`{f}`" for f in t.needs) or "-"


def packages_table(builds, root=ROOT):
    rows = []
    targets = {t.package: t for t in read_targets(root)}
    for package, target in packages(root):
        if package not in targets:
            raise SystemExit(f"{TARGETS_TABLE} has no row for the package {package}")
        here = [b for b in builds if b.built_for(target)]
        refs = [b.binary for p in programs_of(builds)
                for b in builds_in_order(here, p) if b.is_reference(target)]
        others = [b.binary for p in programs_of(builds)
                  for b in builds_in_order(here, p) if not b.is_reference(target)]
        rows.append([f"`...-{package}.tar.gz`", machines_cell(targets[package]),
                     needs_cell(targets[package]), str(len(here)), ", ".join(refs),
                     ", ".join(others)])
    return table(["package", "machine (`uname -m`)", "processor features", "builds",
                  "reference builds (also under the program's name; the runner runs these)",
                  "other builds"], rows)


def targets_table(root=ROOT):
    """The table of targets as the fleet and the runner read it: a machine
    gets the first row that names it and whose features it has."""
    rows = []
    for t in read_targets(root):
        rows.append([f"`{t.package}`", ", ".join(f"`{m}`" for m in t.machines), needs_cell(t),
                     ", ".join(f"`{m}`" for m in t.runs_also) or "-", t.description])
    return table(["package", "made for (`uname -m`)",
                  "processor features (`/proc/cpuinfo`, every processor)",
                  "also runs on", "for"], rows)


def render(name, builds, root=ROOT):
    if name == "programs":
        return programs_table(builds, root)
    if name == "packages":
        return packages_table(builds, root)
    if name == "targets":
        return targets_table(root)
    if name.startswith("builds "):
        return builds_table(builds, name[len("builds "):])
    raise SystemExit(f"unknown build table: {name}")


def regenerate(text, builds, root=ROOT):
    """The text with every marked table made anew."""
    lines = text.split("\n")
    out, last = [], 0
    for name, first, end, indent in marked_tables(text):
        out += lines[last:first] + [indent + line for line in render(name, builds, root)]
        last = end
    return "\n".join(out + lines[last:])


def documents(root=ROOT):
    return [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--write", action="store_true", help="rewrite the tables")
    parser.add_argument("--declared", help="a configured target's declared_builds.txt")
    parser.add_argument("--programs-txt", help="a target's bin/programs.txt")
    parser.add_argument("--target", help="the target of --programs-txt")
    parser.add_argument("--root", default=str(ROOT), help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    root = pathlib.Path(args.root)
    if args.programs_txt and args.target not in dict(TARGETS):
        parser.error("--programs-txt needs --target native, armv7a, armv6 or aarch64")
    declared = pathlib.Path(args.declared) if args.declared else find_declared(root)
    builds = read_declared(declared)
    if not builds:
        raise SystemExit(f"no builds: {declared} declares none")
    if args.write:
        print(f"the builds declared in {declared}")
    status = 0
    if args.programs_txt:
        problems = differences(builds, args.target, read_programs_txt(args.programs_txt))
        for p in problems:
            print(p)
        if problems:
            print(f"{args.programs_txt} does not list the {args.target} builds {declared} "
                  f"declares: configure {args.target} again")
            status = 1
    found, stale = 0, False
    for doc in documents(root):
        old = doc.read_text()
        new = regenerate(old, builds, root)
        found += len(marked_tables(old))
        if new == old:
            continue
        if args.write:
            doc.write_text(new)
            print(f"rewrote the build tables of {doc.relative_to(root)}")
        else:
            sys.stdout.writelines(difflib.unified_diff(
                old.splitlines(True), new.splitlines(True),
                f"{doc.relative_to(root)} (committed)", f"{doc.relative_to(root)} (made anew)"))
            stale = True
            status = 1
    if found == 0:
        print("no build tables found in README.md and docs/")
        status = 1
    if stale:
        print("The build tables differ from what the declared builds give: "
              "run tools/build_tables.py --write")
    return status


if __name__ == "__main__":
    sys.exit(main())
