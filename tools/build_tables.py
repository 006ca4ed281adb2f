#!/usr/bin/env python3
"""The build tables of README.md and docs/, made from the builds CMake lists.

Configuring a target writes build/<target>/bin/programs.txt: one build a
line, program, binary, label, "reference" or empty, flags.  This script
writes the tables between the marker lines

    <!-- build table NAME (tools/build_tables.py) -->
    ...
    <!-- end of build table -->

in README.md and docs/*.md.  NAME is "builds PROGRAM" (docs/programs.md: one
row per build of PROGRAM, a column per target), "programs" (one row per
program, the builds of each target), "packages" (what each board package
of make dist holds and what it needs) or "targets" (the table of targets,
targets.tsv, as the fleet and the runner choose by it).  The "builds" tables hold every build of every target;
the other tables are made from them.

    tools/build_tables.py --write
        rewrite the tables, each target's builds from its programs.txt where
        that target is configured, from the committed tables where not
    tools/build_tables.py --programs-txt build/armv6/bin/programs.txt --target armv6
        check (the test): the committed tables hold exactly the builds of that
        programs.txt for its target, and every table is what the "builds"
        tables give; status 1 and the difference otherwise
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
              "refusal")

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
BUILDS_DOC = "docs/programs.md"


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


def committed_builds(root=ROOT):
    """The builds the "builds PROGRAM" tables of docs/programs.md hold."""
    doc = root / BUILDS_DOC
    if not doc.exists():
        return []
    lines = doc.read_text().split("\n")
    builds = []
    names = [n for _, n in TARGETS]
    for name, first, end, _ in marked_tables(doc.read_text()):
        if not name.startswith("builds "):
            continue
        program = name[len("builds "):]
        rows = [[c.strip() for c in line.strip().strip("|").split("|")] for line in lines[first:end]]
        if not rows:
            continue  # not yet written
        if len(rows) < 2 or rows[0] != ["label", "binary"] + names:
            raise SystemExit(f"{BUILDS_DOC}: build table {name} has not the columns "
                             f"label, binary, {', '.join(names)}")
        for cells in rows[2:]:
            b = Build(program, cells[1].strip("`"), cells[0].strip('"'), len(builds))
            for (target, _), cell in zip(TARGETS, cells[2:]):
                if cell in ("reference", "yes"):
                    b.roles[target] = "reference" if cell == "reference" else ""
            builds.append(b)
    return builds


def merge(builds, target, rows):
    """The builds with TARGET's column replaced by the rows of its programs.txt."""
    by_binary = {b.binary: b for b in builds}
    for b in builds:
        b.roles.pop(target, None)
    for program, binary, label, role in rows:
        b = by_binary.get(binary)
        if b is None or b.label != label or b.program != program:
            if b is not None and any(t != target for t in b.roles):
                raise SystemExit(f"{binary}: {target} builds it as {program} \"{label}\", "
                                 f"other targets as {b.program} \"{b.label}\"")
            b = Build(program, binary, label, len(by_binary))
            builds = [x for x in builds if x.binary != binary] + [b]
            by_binary[binary] = b
        b.roles[target] = role
    return [b for b in builds if b.roles]


def differences(builds, target, rows):
    """What the tables say of TARGET's builds and its programs.txt does not, and back."""
    tables = {(b.program, b.binary, b.label, b.roles[target]) for b in builds if b.built_for(target)}
    listed = set(rows)
    return ([f"in the tables, not in programs.txt: {' '.join(d)}" for d in sorted(tables - listed)] +
            [f"in programs.txt, not in the tables: {' '.join(d)}" for d in sorted(listed - tables)])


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
    parser.add_argument("--programs-txt", help="a target's bin/programs.txt")
    parser.add_argument("--target", help="the target of --programs-txt")
    parser.add_argument("--root", default=str(ROOT), help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    root = pathlib.Path(args.root)
    if args.programs_txt and args.target not in dict(TARGETS):
        parser.error("--programs-txt needs --target native, armv7a, armv6 or aarch64")
    builds = committed_builds(root)
    status = 0
    if args.write:
        lists = {args.target: args.programs_txt} if args.programs_txt else {}
        for target, _ in TARGETS:
            found = root / "build" / target / "bin" / "programs.txt"
            if target not in lists and found.exists():
                lists[target] = found
        for target, path in lists.items():
            builds = merge(builds, target, read_programs_txt(path))
            print(f"{target}: the builds of {path}")
        for target, _ in TARGETS:
            if target not in lists:
                print(f"{target}: not configured here, its builds as the tables had them")
    elif args.programs_txt:
        problems = differences(builds, args.target, read_programs_txt(args.programs_txt))
        for p in problems:
            print(p)
        if problems:
            print(f"The build tables are not the {args.target} builds CMake lists: configure "
                  f"{args.target} and run tools/build_tables.py --write")
            status = 1
    if not builds:
        raise SystemExit(f"no builds: {BUILDS_DOC} has no builds tables and no programs.txt given")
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
        print("The build tables differ from what the builds tables of docs/programs.md give: "
              "run tools/build_tables.py --write")
    return status


if __name__ == "__main__":
    sys.exit(main())
