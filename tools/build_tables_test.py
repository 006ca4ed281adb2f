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


BENCH_CMAKE = """\
# bench_target_builds: one reference build per target.
function(bench_target_builds program)
  foreach(entry "native:intel:Linux/Intel v1.0" "armv6:armv6:Linux/ARM v1.0")
    bench_build(${program}-${suffix} PROGRAM ${program} LABEL "${label}")
  endforeach()
endfunction()
"""


def test_target_builds_expand_as_the_function_says(tree):
    (tree / "cmake").mkdir()
    (tree / "cmake" / "bench.cmake").write_text(BENCH_CMAKE)
    (tree / "quennick").mkdir()
    (tree / "quennick" / "CMakeLists.txt").write_text(
        "bench_target_builds(quennick\n  MAIN quennick_main.cpp LIBS m\n"
        "  ARMV6_DEFINITIONS SINGLE CPUTIME_TARGETS armv6)\n")
    (tree / "quennick" / "quennick_main.cpp").write_text('answer_about(argc, argv, "w", "Quennick.txt");\n')
    builds = [b for b in bt.read_declarations(tree) if b.program == "quennick"]
    assert [(b.binary, b.label, b.targets, b.main) for b in builds] == [
        ("quennick-intel", "Linux/Intel v1.0", ["native"], "quennick_main.cpp"),
        ("quennick-armv6", "Linux/ARM v1.0", ["armv6"], "quennick_main.cpp"),
    ]
    assert all(b.is_reference(b.targets[0]) for b in builds)
    rows = bt.render("programs", bt.read_declarations(tree), tree)
    assert rows[4] == (f"| [quennick](docs/programs.md#quennick) | {bt.MEASURES['quennick']} | `quennick/` "
                       "| Quennick.txt | **quennick-intel** | - | **quennick-armv6** | - |")


def test_target_builds_without_their_table_stop(tree):
    (tree / "cmake").mkdir()
    (tree / "cmake" / "bench.cmake").write_text("# nothing here\n")
    (tree / "brasmoor" / "CMakeLists.txt").write_text("bench_target_builds(brasmoor MAIN brasmoor_main.cpp)\n")
    with pytest.raises(SystemExit, match="no bench_target_builds table"):
        bt.read_declarations(tree)


def test_packages_as_make_dist_writes_them(tree):
    (tree / "Makefile").write_text("DIST_TARGETS ?= native x86_64 armv6\npreset_x86_64 := portable\n")
    (tree / "CMakePresets.json").write_text(
        '{"configurePresets": [{"name": "base", "hidden": true}, {"name": "native", "inherits": "base"},'
        ' {"name": "portable", "inherits": "base"},'
        ' {"name": "armv6", "inherits": "base", "toolchainFile": "${sourceDir}/cmake/armv6.cmake"}]}')
    assert bt.packages(tree) == [("native", "native"), ("x86_64", "native"), ("armv6", "armv6")]
    rows = bt.render("packages", bt.read_declarations(tree), tree)
    assert [r.split(" | ")[0] for r in rows[2:]] == [
        "| `...-native.tar.gz`", "| `...-x86_64.tar.gz`", "| `...-armv6.tar.gz`"]
    assert rows[3] == rows[2].replace("native.tar.gz", "x86_64.tar.gz")
