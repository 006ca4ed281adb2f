"""Tests of tools/build_tables.py on a small tree of its own."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import build_tables as bt  # noqa: E402

CMAKE = """\
# A comment with bench_build(fake PROGRAM x) in it is no declaration.
bench_build(brasmoor-intel PROGRAM brasmoor LABEL "Linux/Intel v1.0"
  TARGETS native REFERENCE native
  MAIN brasmoor_main.cpp SOURCES a.cpp FLAGS ${some_flags})
bench_build(brasmoor-dp PROGRAM brasmoor LABEL "Double Precision v1.0"
  TARGETS native armv6  # a comment inside the call
  MAIN brasmoor_main.cpp DEFINITIONS "X=(1)")
bench_build(brasmoor-single PROGRAM brasmoor LABEL "Linux/ARM v1.0"
  TARGETS native TESTING_ONLY)
if(TARGET something)
  bench_build(velshade PROGRAM velshade LABEL "NEON Intrinsics v1.0"
    TARGETS native armv7a MAIN velshade_main.cpp)
endif()
"""

PROGRAMS_TABLE = """\
| program | measures | folder | log | x86-64 | ARMv7-A | ARMv6 | AArch64 |
|---|---|---|---|---|---|---|---|
| [brasmoor](docs/programs.md#brasmoor) | {brasmoor} | `brasmoor/` | Brasmoor.txt \
| **brasmoor-intel**, brasmoor-dp | - | brasmoor-dp | - |
| [velshade](docs/programs.md#velshade) | {velshade} | `brasmoor/` | Brasmoor.txt \
| **velshade** | **velshade** | - | - |""".format(**bt.MEASURES)

BUILDS_TABLE = """\
| label | binary | x86-64 | ARMv7-A | ARMv6 | AArch64 |
|---|---|---|---|---|---|
| "Linux/Intel v1.0" | `brasmoor-intel` | reference |  |  |  |
| "Double Precision v1.0" | `brasmoor-dp` | yes |  | yes |  |"""


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "brasmoor").mkdir()
    (tmp_path / "brasmoor" / "CMakeLists.txt").write_text(CMAKE)
    for main in ("brasmoor_main.cpp", "velshade_main.cpp"):
        (tmp_path / "brasmoor" / main).write_text(
            'int main(int argc, char *argv[]) {\n  answer_about(argc, argv, "what",\n'
            '               "Brasmoor.txt");\n}\n')
    (tmp_path / "docs").mkdir()
    return tmp_path


def marked(name, body):
    return f"<!-- build table {name} (tools/build_tables.py) -->\n{body}\n{bt.END}\n"


def test_declarations_as_cmake_sees_them(tree):
    builds = bt.read_declarations(tree)
    assert [(b.binary, b.program, b.label, b.targets, b.reference_targets) for b in builds] == [
        ("brasmoor-intel", "brasmoor", "Linux/Intel v1.0", ["native"], ["native"]),
        ("brasmoor-dp", "brasmoor", "Double Precision v1.0", ["native", "armv6"], []),
        ("velshade", "velshade", "NEON Intrinsics v1.0", ["native", "armv7a"], []),
    ]
    # A build under the program's own name is its reference, as in bench_build.
    assert builds[2].is_reference("armv7a") and not builds[1].is_reference("native")


def test_tables(tree):
    builds = bt.read_declarations(tree)
    assert "\n".join(bt.render("programs", builds, tree)) == PROGRAMS_TABLE
    assert "\n".join(bt.render("builds brasmoor", builds, tree)) == BUILDS_TABLE
    packages = bt.render("packages", builds, tree)
    assert packages[2] == ("| `...-native.tar.gz` | x86-64 (`x86_64`) | 3 | brasmoor-intel, velshade "
                           "| brasmoor-dp |")
    assert packages[4] == "| `...-armv6.tar.gz` | ARMv6 (`armv6l`) | 1 |  | brasmoor-dp |"


def test_check_finds_a_stale_table_and_write_mends_it(tree, capsys):
    doc = tree / "docs" / "programs.md"
    text = "# Programs\n\n" + marked("builds brasmoor", BUILDS_TABLE.replace("yes |  | yes", "yes |  |  "))
    doc.write_text(text + "\nAfter the table.\n")
    (tree / "README.md").write_text("Readme\n" + marked("programs", PROGRAMS_TABLE))
    assert bt.main(["--root", str(tree)]) == 1
    out = capsys.readouterr().out
    assert '-| "Double Precision v1.0" | `brasmoor-dp` | yes |  |   |' in out
    assert '+| "Double Precision v1.0" | `brasmoor-dp` | yes |  | yes |  |' in out
    assert doc.read_text() == text + "\nAfter the table.\n"  # a check changes nothing
    assert bt.main(["--root", str(tree), "--write"]) == 0
    assert doc.read_text() == "# Programs\n\n" + marked("builds brasmoor", BUILDS_TABLE) + \
        "\nAfter the table.\n"
    assert bt.main(["--root", str(tree)]) == 0


def test_documents_without_tables_fail(tree, capsys):
    (tree / "README.md").write_text("No tables here.\n")
    assert bt.main(["--root", str(tree)]) == 1
    assert "no build tables found" in capsys.readouterr().out


def test_a_table_without_its_end_line_stops(tree):
    (tree / "README.md").write_text("<!-- build table programs (tools/build_tables.py) -->\n| a |\n")
    with pytest.raises(SystemExit, match="has no end line"):
        bt.main(["--root", str(tree)])


def test_an_undescribed_program_stops(tree):
    (tree / "brasmoor" / "CMakeLists.txt").write_text(
        CMAKE + 'bench_build(newprog PROGRAM newprog LABEL "x" TARGETS native MAIN velshade_main.cpp)\n')
    with pytest.raises(SystemExit, match="say what newprog measures"):
        bt.render("programs", bt.read_declarations(tree), tree)


def test_programs_txt_against_the_declarations(tree, capsys):
    builds = bt.read_declarations(tree)
    listed = tree / "programs.txt"
    listed.write_text("brasmoor\tbrasmoor-intel\tLinux/Intel v1.0\treference\t-O3\n"
                      "brasmoor\tbrasmoor-dp\tDouble Precision v1.0\t\t\n"
                      "velshade\tvelshade\tNEON Intrinsics v1.0\treference\t\n")
    assert bt.check_programs_txt(builds, listed, "native") == []
    # armv7a's list would hold velshade alone: brasmoor-intel is not its build.
    assert bt.check_programs_txt(builds, listed, "armv7a") == [
        f"in {listed}, not declared here: brasmoor brasmoor-dp Double Precision v1.0 ",
        f"in {listed}, not declared here: brasmoor brasmoor-intel Linux/Intel v1.0 reference",
    ]
    (tree / "README.md").write_text(marked("programs", PROGRAMS_TABLE))
    assert bt.main(["--root", str(tree), "--programs-txt", str(listed), "--target", "armv6"]) == 1
    out = capsys.readouterr().out
    assert f"in {listed}, not declared here: brasmoor brasmoor-intel" in out
    assert "reads the declarations otherwise than CMake" in out
    assert "build tables differ" not in out  # the README's table is right
