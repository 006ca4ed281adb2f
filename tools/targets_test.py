"""The table of targets (targets.tsv) is the one place that says which
package fits which machine: the runner's refusal, the fleet's choice and
the docs' tables all follow a change of it.

    /usr/bin/python3 -m pytest tools/targets_test.py
"""

import importlib.util
import os
import pathlib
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
    spec = importlib.util.spec_from_file_location("suite_target", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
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
    (lambda line: line.replace("\t-\tamd64", "\tamd64"), "fields, not 8"),
])
def test_a_malformed_row_stops_every_reader(tmp_path, change, message):
    lines = (ROOT / "targets.tsv").read_text().split("\n")
    bad = [change(line) if line.startswith("x86_64\t") else line for line in lines]
    (tmp_path / "targets.tsv").write_text("\n".join(bad))
    with pytest.raises(SystemExit, match=message):
        bt.read_targets(tmp_path)
    with pytest.raises(ValueError, match=message):
        fleet_filter().read_table(str(tmp_path / "targets.tsv"))
