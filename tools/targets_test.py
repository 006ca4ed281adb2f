"""The table of targets (targets.tsv) is the one place that says which
package fits which machine: the runner's refusal, the fleet's choice and
the docs' tables all follow a change of it.

    /usr/bin/python3 -m pytest tools/targets_test.py
"""

import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
import build_tables as bt  # noqa: E402

# An ARMv7-A processor with NEON and VFPv4 but no hardware divide, two
# cores, in the kernel's format.
CPUINFO = ("processor\t: 0\nFeatures\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4\n\n"
           "processor\t: 1\nFeatures\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4\n")


def fleet_filter():
    path = ROOT / "fleet" / "filter_plugins" / "suite_target.py"
    where = importlib.util.spec_from_file_location("suite_target", path)
    module = importlib.util.module_from_spec(where)
    where.loader.exec_module(module)
    return module


def without_idiva(tmp_path):
    """A copy of the table whose armv7a row does not need the divide."""
    lines = (ROOT / "targets.tsv").read_text().split("\n")
    changed = []
    for line in lines:
        if line.startswith("armv7a\t"):
            fields = line.split("\t")
            assert "idiva" in fields[3].split()
            fields[3] = " ".join(f for f in fields[3].split() if f != "idiva")
            line = "\t".join(fields)
        changed.append(line)
    assert changed != lines
    path = tmp_path / "targets.tsv"
    path.write_text("\n".join(changed))
    return path


def runner_refusal(tmp_path, table):
    """The runner's message for an armv7a package whose programs do not
    start, on an armv7l machine with CPUINFO, with TABLE in the package."""
    pkg = tmp_path / "pkg"
    pkg.mkdir()
    (pkg / "programs.txt").write_text("alpha\talpha\tLabel A\treference\t\n")
    for name, text in (("alpha", "#!/bin/sh\nexit 126\n"), ("benchlog", "#!/bin/sh\nexit 0\n")):
        (pkg / name).write_text(text)
        (pkg / name).chmod(0o755)
    (pkg / "target.txt").write_text("armv7a\n")
    (pkg / "targets.tsv").write_bytes(table.read_bytes())
    fake = tmp_path / "fake"
    (fake / "proc").mkdir(parents=True)
    (fake / "proc" / "cpuinfo").write_text(CPUINFO)
    (fake / "uname").write_text("#!/bin/sh\necho armv7l\n")
    (fake / "uname").chmod(0o755)
    env = dict(os.environ, PATH=f"{fake}:{os.environ['PATH']}", RUN_SUITE_SYSROOT=str(fake))
    done = subprocess.run(["sh", str(ROOT / "tools" / "run_suite.sh"), str(pkg),
                           str(tmp_path / "results")], env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 1, (done.stdout, done.stderr)
    assert not (tmp_path / "results").exists()
    return done.stderr.strip()


def test_a_change_of_a_targets_needs_reaches_runner_fleet_and_docs(tmp_path):
    real = ROOT / "targets.tsv"
    edited = without_idiva(tmp_path)
    # The runner names what the processor lacks and the package to use;
    # once the table needs no divide, the package is this machine's own.
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    assert runner_refusal(tmp_path / "a", real) == (
        "This package's programs do not start on this machine (armv7l, without idiva): "
        "use the armv6 package instead.")
    assert runner_refusal(tmp_path / "b", edited) == (
        "This package's programs do not start on this machine (armv7l).")
    # The fleet gives such a host armv6, then armv7a.
    fleet = fleet_filter()
    assert fleet.suite_target("armv7l", CPUINFO)["target"] == "armv6"
    assert fleet.suite_target("armv7l", CPUINFO, table=fleet.read_table(str(edited))) == {
        "target": "armv7a", "why": "armv7l with vfp neon vfpv4"}
    # The docs' tables say what the table says.
    root = tmp_path / "root"
    root.mkdir()
    for text in (bt.targets_table(ROOT), bt.targets_table(root)):
        assert "| `armv7a` | `armv7l`, `armv8l` | `vfp`, `neon`, `vfpv4`, `idiva` |" in "\n".join(text)
    edited.rename(root / "targets.tsv")
    assert "| `armv7a` | `armv7l`, `armv8l` | `vfp`, `neon`, `vfpv4` |" in "\n".join(
        bt.targets_table(root))


def test_every_reader_sees_the_same_rows():
    fleet = fleet_filter()
    rows = bt.read_targets(ROOT)
    assert [(t.package, tuple(t.machines), tuple(t.needs)) for t in rows] == list(fleet.TABLE)
    # The build targets are columns of the docs' tables, each once, with
    # the row's name; every package of make dist has a row.
    assert [t for t, _ in bt.TARGETS] == ["native", "armv7a", "armv6", "aarch64"]
    packages = {t.package for t in rows}
    assert {p for p, _ in bt.packages(ROOT)} <= packages
    for t in rows:
        assert t.description and t.refusal and '"' not in t.refusal


@pytest.mark.parametrize("change, message", [
    (lambda line: line.replace("\t-\tamd64", "\tamd64"), "fields, not 9"),
])
def test_a_malformed_row_stops_every_reader(tmp_path, change, message):
    lines = (ROOT / "targets.tsv").read_text().split("\n")
    bad = [change(line) if line.startswith("x86_64\t") else line for line in lines]
    (tmp_path / "targets.tsv").write_text("\n".join(bad))
    with pytest.raises(SystemExit, match=message):
        bt.read_targets(tmp_path)
    with pytest.raises(ValueError, match=message):
        fleet_filter().read_table(str(tmp_path / "targets.tsv"))


def edited_table(tmp_path, edits):
    """A tree holding tools/make_deb.sh (with what it sources) and a copy of
    the table whose rows EDITS changes: {package: {field number: value}}."""
    (tmp_path / "tools").mkdir(parents=True)
    for name in ("make_deb.sh", "stage_programs.sh"):
        (tmp_path / "tools" / name).write_bytes((ROOT / "tools" / name).read_bytes())
    lines = []
    for line in (ROOT / "targets.tsv").read_text().split("\n"):
        fields = line.split("\t")
        for i, value in edits.get(fields[0], {}).items():
            fields[i] = value
        lines.append("\t".join(fields))
    (tmp_path / "targets.tsv").write_text("\n".join(lines))
    return tmp_path / "tools" / "make_deb.sh"


def make_deb(script, *args, cwd=None):
    return subprocess.run(["sh", str(script), *args], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60, cwd=cwd)


def test_the_debian_packages_are_the_tables(tmp_path):
    # The rows that have a Debian package, in the table's order, with their
    # architecture and the description's "Built for" text.
    done = make_deb(ROOT / "tools" / "make_deb.sh", "--list")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "x86_64\tamd64\tany x86-64 PC",
        "armv7a\tarmhf\t32-bit ARM systems on ARMv7-A processors with NEON",
        "armv6\tarmel\tARMv6 boards (ARM1176 processor) and later 32-bit ARM",
        "aarch64\tarm64\t64-bit ARM systems (ARMv8-A)",
    ]
    # A change of the table changes the list: armv6's architecture and
    # description, aarch64 without a Debian package, native with one.
    script = edited_table(tmp_path / "t", {
        "armv6": {5: "armhf", 8: "older 32-bit ARM"}, "aarch64": {8: "-"},
        "native": {8: "this PC"}})
    done = make_deb(script, "--list")
    assert done.stdout.splitlines() == [
        "x86_64\tamd64\tany x86-64 PC",
        "native\tamd64\tthis PC",
        "armv7a\tarmhf\t32-bit ARM systems on ARMv7-A processors with NEON",
        "armv6\tarmhf\tolder 32-bit ARM",
    ]
    missing = [t for t in ("dpkg-deb", "help2man", "dpkg-architecture") if not shutil.which(t)]
    if missing:
        pytest.skip("make_deb.sh needs " + ", ".join(missing))
    # Packaging follows the same rows: a build (its lists only) of a
    # target the table gives no Debian package is refused before anything
    # is made; one it gives a package gets as far as the build's version.
    bindir = tmp_path / "bin"
    bindir.mkdir()
    (bindir / "programs.txt").write_text("alpha\talpha\tLabel A\treference\t\n")
    (bindir / "benchlog").write_text("")
    for target, table, message in [
        ("native", ROOT / "tools" / "make_deb.sh",
         "No Debian package of the native build: it is made for the processor that built "
         "it; the x86_64 package (amd64) is for any x86-64 PC"),
        ("aarch64", script, "No Debian architecture for target aarch64"),
        ("native", script, f"The build in {bindir} has no version (see cmake/version.cmake): "
                           "no package"),
        ("aarch64", ROOT / "tools" / "make_deb.sh",
         f"The build in {bindir} has no version (see cmake/version.cmake): no package"),
    ]:
        done = make_deb(table, target, str(bindir), str(tmp_path / "dist"))
        assert (done.returncode, done.stderr.strip()) == (1, message), (target, table)
    assert not (tmp_path / "dist").exists()
    # An architecture Debian does not know stops the package.
    script = edited_table(tmp_path / "u", {"armv6": {5: "armxx"}})
    (bindir / "version.txt").write_text("v1.0\n")
    done = make_deb(script, "armv6", str(bindir), str(tmp_path / "dist"))
    assert (done.returncode, done.stderr.strip()) == (
        1, "dpkg-architecture knows no Debian architecture armxx (targets.tsv, armv6)")
