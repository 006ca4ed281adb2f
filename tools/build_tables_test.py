"""Tests of tools/build_tables.py on a small tree of its own."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import build_tables as bt  # noqa: E402

# What CMake declares (declared_builds.txt: every build of every target,
# with the targets it is the reference build of) ...
DECLARED = ("brasmoor\tbrasmoor-intel\tLinux/Intel v1.0\tnative\tnative\n"
            "brasmoor\tbrasmoor-armv6\tLinux/ARM v1.0\tarmv6\tarmv6\n"
            "brasmoor\tbrasmoor-dp\tDouble Precision v1.0\tnative armv6\t\n"
            "velshade\tvelshade\tNEON Intrinsics v1.0\tnative\tnative\n")
# ... and lists for two targets.
NATIVE_TXT = ("brasmoor\tbrasmoor-intel\tLinux/Intel v1.0\treference\t-fno-tree-vectorize\n"
              "brasmoor\tbrasmoor-dp\tDouble Precision v1.0\t\t\n"
              "velshade\tvelshade\tNEON Intrinsics v1.0\treference\t\n")
ARMV6_TXT = ("brasmoor\tbrasmoor-armv6\tLinux/ARM v1.0\treference\t\n"
             "brasmoor\tbrasmoor-dp\tDouble Precision v1.0\t\t\n")

BUILDS_BRASMOOR = """\
| label | binary | x86-64 | ARMv7-A | ARMv6 | AArch64 |
|---|---|---|---|---|---|
| "Linux/Intel v1.0" | `brasmoor-intel` | reference |  |  |  |
| "Linux/ARM v1.0" | `brasmoor-armv6` |  |  | reference |  |
| "Double Precision v1.0" | `brasmoor-dp` | yes |  | yes |  |"""

BUILDS_VELSHADE = """\
| label | binary | x86-64 | ARMv7-A | ARMv6 | AArch64 |
|---|---|---|---|---|---|
| "NEON Intrinsics v1.0" | `velshade` | reference |  |  |  |"""

PROGRAMS_TABLE = """\
| program | measures | folder | log | x86-64 | ARMv7-A | ARMv6 | AArch64 |
|---|---|---|---|---|---|---|---|
| [brasmoor](docs/programs.md#brasmoor) | {brasmoor} | `brasmoor/` | Brasmoor.txt \
| **brasmoor-intel**, brasmoor-dp | - | **brasmoor-armv6**, brasmoor-dp | - |
| [velshade](docs/programs.md#velshade) | {velshade} | `brasmoor/` | Brasmoor.txt \
| **velshade** | - | - | - |""".format(**bt.MEASURES)


def marked(name, body=""):
    return f"<!-- build table {name} (tools/build_tables.py) -->\n" + (body + "\n" if body else "") + \
        f"{bt.END}\n"


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "brasmoor").mkdir()
    (tmp_path / "brasmoor" / "brasmoor_layout.h").write_text(
        '#pragma once\n#define BRASMOOR_LOG_NAME "Brasmoor.txt"\n')
    (tmp_path / "docs").mkdir()
    for target, text in (("native", NATIVE_TXT), ("armv6", ARMV6_TXT)):
        (tmp_path / "build" / target / "bin").mkdir(parents=True)
        (tmp_path / "build" / target / "bin" / "programs.txt").write_text(text)
    (tmp_path / "build" / "native" / "declared_builds.txt").write_text(DECLARED)
    (tmp_path / "README.md").write_text("# Readme\n\n" + marked("programs") + "\nAfter.\n")
    (tmp_path / "docs" / "programs.md").write_text(
        "# Programs\n\n" + marked("builds brasmoor") + "\ntext\n\n" + marked("builds velshade"))
    return tmp_path


def run(tree, *args):
    return bt.main(["--root", str(tree), *args])


def test_write_makes_every_table_from_the_declared_builds(tree, capsys):
    assert run(tree, "--write") == 0
    out = capsys.readouterr().out
    assert out.startswith(f"the builds declared in {tree}/build/native/declared_builds.txt\n")
    assert (tree / "docs" / "programs.md").read_text() == (
        "# Programs\n\n" + marked("builds brasmoor", BUILDS_BRASMOOR) + "\ntext\n\n" +
        marked("builds velshade", BUILDS_VELSHADE))
    assert (tree / "README.md").read_text() == \
        "# Readme\n\n" + marked("programs", PROGRAMS_TABLE) + "\nAfter.\n"
    # Written once, each target's list agrees and nothing is stale.
    for target in ("native", "armv6"):
        path = tree / "build" / target / "bin" / "programs.txt"
        assert run(tree, "--programs-txt", str(path), "--target", target) == 0
    assert run(tree) == 0


def test_the_committed_tables_are_never_read_back(tree):
    # A row taken out of the committed tables, or one made up there, does
    # not change what the tables are made of: the declarations say it, for
    # every target, whichever one is configured.
    assert run(tree, "--write") == 0
    doc = tree / "docs" / "programs.md"
    written = doc.read_text()
    dp = '| "Double Precision v1.0" | `brasmoor-dp` | yes |  | yes |  |\n'
    assert dp in written
    doc.write_text(written.replace(dp, '| "Made Up v1.0" | `brasmoor-x` | yes |  |  |  |\n'))
    assert run(tree) == 1
    (tree / "build" / "armv6").rename(tree / "build" / "armv6-gone")
    assert run(tree, "--write") == 0
    assert doc.read_text() == written
    # Another target's declared_builds.txt, or one given, serves as well.
    (tree / "build" / "native" / "declared_builds.txt").rename(tree / "declared.txt")
    assert run(tree, "--declared", str(tree / "declared.txt")) == 0
    (tree / "build" / "armv6-gone" / "declared_builds.txt").write_text(DECLARED)
    assert run(tree) == 0


def test_check_finds_a_program_list_that_is_not_the_declarations(tree, capsys):
    assert run(tree, "--write") == 0
    capsys.readouterr()
    other = tree / "other.txt"
    other.write_text(NATIVE_TXT.replace("velshade\tvelshade", "velshade\tvelshade-new") +
                     "brasmoor\tbrasmoor-single\tLinux/ARM v1.0\t\t\n")
    assert run(tree, "--programs-txt", str(other), "--target", "native") == 1
    out = capsys.readouterr().out
    assert "declared, not in programs.txt: velshade velshade NEON Intrinsics v1.0 reference" in out
    assert "in programs.txt, not declared: brasmoor brasmoor-single Linux/ARM v1.0 " in out
    assert "in programs.txt, not declared: velshade velshade-new" in out
    assert "does not list the native builds" in out and "configure native again" in out
    # A role that changed is a difference too.
    other.write_text(ARMV6_TXT.replace("Linux/ARM v1.0\treference", "Linux/ARM v1.0\t"))
    assert run(tree, "--programs-txt", str(other), "--target", "armv6") == 1


def test_check_finds_a_table_that_does_not_follow_the_builds_tables(tree, capsys):
    assert run(tree, "--write") == 0
    readme = tree / "README.md"
    readme.write_text(readme.read_text().replace("**velshade** | - |", "**velshade** | velshade |"))
    stale = readme.read_text()
    capsys.readouterr()
    assert run(tree) == 1
    out = capsys.readouterr().out
    assert "-| [velshade](docs/programs.md#velshade)" in out and "+| [velshade]" in out
    assert readme.read_text() == stale  # a check changes nothing


def test_packages_as_make_dist_writes_them(tree):
    (tree / "Makefile").write_text("DIST_TARGETS ?= native x86_64 armv6\npreset_x86_64 := portable\n")
    (tree / "CMakePresets.json").write_text(
        '{"configurePresets": [{"name": "base", "hidden": true}, {"name": "native", "inherits": "base"},'
        ' {"name": "portable", "inherits": "base"},'
        ' {"name": "armv6", "inherits": "base", "toolchainFile": "${sourceDir}/cmake/armv6.cmake"}]}')
    assert bt.packages(tree) == [("native", "native"), ("x86_64", "native"), ("armv6", "armv6")]
    assert run(tree, "--write") == 0
    builds = bt.read_declared(tree / "build" / "native" / "declared_builds.txt")
    rows = bt.render("packages", builds, tree)
    assert rows[2] == ("| `...-native.tar.gz` | x86-64 (`x86_64`, `amd64`) | the building "
                       "processor's (`march.txt`) | 3 | brasmoor-intel, velshade | brasmoor-dp |")
    assert rows[3] == ("| `...-x86_64.tar.gz` | x86-64 (`x86_64`, `amd64`) | - | 3 | "
                       "brasmoor-intel, velshade | brasmoor-dp |")
    assert rows[4] == ("| `...-armv6.tar.gz` | ARMv6 (`armv6l`, `armv7l`, `armv8l`) | `vfp` | 2 "
                       "| brasmoor-armv6 | brasmoor-dp |")
    # A package the table of targets has no row for stops the script.
    (tree / "targets.tsv").write_text("".join(
        line for line in (bt.ROOT / "targets.tsv").read_text().splitlines(True)
        if not line.startswith("armv6\t")))
    with pytest.raises(SystemExit, match="no row for the package armv6"):
        bt.render("packages", builds, tree)


@pytest.mark.parametrize("change, message", [
    (lambda t: (t / "build" / "native" / "declared_builds.txt").unlink(),
     "no build/\\*/declared_builds.txt: configure a target first"),
    (lambda t: (t / "build" / "native" / "declared_builds.txt").write_text(""), "declares none"),
    (lambda t: (t / "build" / "native" / "declared_builds.txt").write_text("a\tb\n"),
     "not a declared build"),
    (lambda t: (t / "README.md").write_text(
        "<!-- build table programs (tools/build_tables.py) -->\n| a |\n"), "has no end line"),
    (lambda t: (t / "brasmoor" / "brasmoor_layout.h").write_text("#pragma once\n"), "no LOG_NAME"),
    (lambda t: (t / "build" / "native" / "declared_builds.txt").write_text(
        DECLARED + "newprog\tnewprog\tx\tnative\tnative\n"), "say what newprog measures"),
])
def test_what_stops_the_script(tree, change, message):
    change(tree)
    with pytest.raises(SystemExit, match=message):
        run(tree, "--write")


def test_documents_without_tables_fail(tree, capsys):
    (tree / "README.md").write_text("No tables here.\n")
    (tree / "docs" / "programs.md").write_text("Nor here.\n")
    assert run(tree, "--write") == 1
    assert "no build tables found" in capsys.readouterr().out
