"""The fleet's package choice, case by case: the table of targets
(targets.tsv) through fleet/filter_plugins/suite_target.py as the playbook
calls it; then the reason a failed host gets (filter_plugins/fleet_reason.py)
and the summary fleet/summary.py makes of a run's notes, with its exit
status.

    python3 fleet_test.py FILTER_PLUGINS_DIR      (or under pytest, FLEET_FILTERS=DIR)

The /proc/cpuinfo texts are in the kernels' own formats, with invented
machine names.
"""

import importlib.util
import os
import sys

# A core of a 32-bit ARMv7-A board with NEON, VFPv4 and the hardware divide.
ARMV7A_CORE = """\
processor\t: {}
model name\t: ARMv7 Processor rev 5 (v7l)
BogoMIPS\t: 38.40
Features\t: half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt vfpd32 lpae evtstrm
CPU implementer\t: 0x41
CPU architecture: 7
CPU variant\t: 0x0
CPU part\t: 0xc07
CPU revision\t: 5

"""

# The board: two such cores.
CPUINFO_ARMV7A = ARMV7A_CORE.format(0) + ARMV7A_CORE.format(1) + """\
Hardware\t: SOC2000
Revision\t: a01041
Serial\t\t: 00000000c0ffee00
Model\t\t: Example Board 2 Model B Rev 1.1
"""

# An older ARMv7-A processor: NEON and VFPv3, no VFPv4, no divide.
CPUINFO_ARMV7_OLD = CPUINFO_ARMV7A.replace(" vfpv4 idiva idivt", "").replace("0xc07", "0xc09")

# Both cores have NEON, only one has the divide: the build needs it on all.
CPUINFO_ARMV7_MIXED = CPUINFO_ARMV7A.replace(" idiva idivt", "", 1)

# An ARMv6 board.
CPUINFO_ARMV6 = """\
processor\t: 0
model name\t: ARMv6-compatible processor rev 7 (v6l)
BogoMIPS\t: 697.95
Features\t: half thumb fastmult vfp edsp java tls
CPU implementer\t: 0x41
CPU architecture: 7
CPU variant\t: 0x0
CPU part\t: 0xb76
CPU revision\t: 7

Hardware\t: SOC2000
Revision\t: 000e
Serial\t\t: 00000000c0ffee01
Model\t\t: Example Board 1 Model B Rev 2
"""

# A 64-bit ARM board as its 64-bit kernel shows it.
CPUINFO_AARCH64 = """\
processor\t: 0
BogoMIPS\t: 108.00
Features\t: fp asimd evtstrm crc32 cpuid
CPU implementer\t: 0x41
CPU architecture: 8
CPU variant\t: 0x0
CPU part\t: 0xd08
CPU revision\t: 3
"""

CPUINFO_X86 = """\
processor\t: 0
vendor_id\t: GenuineExample
model name\t: Example Processor 3000
flags\t\t: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr sse sse2 ssse3 sse4_1 sse4_2 avx avx2
"""

# name, architecture, cpuinfo, suite_target, expected target (None: no package), words of the reason
CASES = [
    ("x86_64 PC: the portable package", "x86_64", CPUINFO_X86, None, "x86_64", "x86_64"),
    ("x86_64 without a cpuinfo text", "x86_64", "", None, "x86_64", "x86_64"),
    ("64-bit ARM: aarch64", "aarch64", CPUINFO_AARCH64, None, "aarch64", "aarch64 with fp asimd"),
    ("amd64 and arm64 are the same machines", "arm64", CPUINFO_AARCH64, None, "aarch64", "arm64"),
    ("armv7l with vfp neon vfpv4 idiva: armv7a", "armv7l", CPUINFO_ARMV7A, None, "armv7a",
     "armv7l with vfp neon vfpv4 idiva"),
    ("armv7l without vfpv4 and idiva: armv6", "armv7l", CPUINFO_ARMV7_OLD, None, "armv6",
     "without idiva vfpv4"),
    ("armv7l, one core without idiva: armv6", "armv7l", CPUINFO_ARMV7_MIXED, None, "armv6",
     "without idiva"),
    # Every package of this architecture needs the VFP unit: one that says
    # nothing of it has none.
    ("armv7l with no Features line: no package", "armv7l", "processor\t: 0\n", None, None,
     "no package for this armv7l processor: it lacks idiva neon vfp vfpv4"),
    ("armv6l without vfp: no package", "armv6l", CPUINFO_ARMV6.replace(" vfp", ""), None, None,
     "no package for this armv6l processor: it lacks vfp"),
    ("64-bit ARM without asimd: no package", "aarch64", CPUINFO_AARCH64.replace(" asimd", ""),
     None, None, "it lacks asimd"),
    ("armv7l whose feature is only part of a word", "armv7l",
     CPUINFO_ARMV7A.replace(" idiva", " xidiva"), None, "armv6", "without idiva"),
    ("32-bit system on a 64-bit ARM processor, with the features: armv7a", "armv8l",
     CPUINFO_ARMV7A, None, "armv7a", "armv8l with"),
    ("armv8l without them: armv6", "armv8l", CPUINFO_ARMV6, None, "armv6", "armv8l without"),
    ("armv6l board: armv6", "armv6l", CPUINFO_ARMV6, None, "armv6", "armv6l"),
    ("armv6l with every feature is still armv6", "armv6l", CPUINFO_ARMV7A, None, "armv6", "armv6l"),
    ("suite_target overrides the table", "x86_64", CPUINFO_X86, "aarch64", "aarch64", "suite_target"),
    ("suite_target native", "x86_64", CPUINFO_X86, "native", "native", "suite_target"),
    ("suite_target gives a host of no known architecture a package", "riscv64", "", "armv6",
     "armv6", "suite_target"),
    ("empty suite_target is no override", "aarch64", CPUINFO_AARCH64, "", "aarch64", "aarch64"),
    ("unknown suite_target", "x86_64", CPUINFO_X86, "sparc", None,
     "suite_target 'sparc' is not a package"),
    ("32-bit x86: no package", "i686", CPUINFO_X86, None, None, "no package for architecture 'i686'"),
    ("riscv64: no package", "riscv64", "", None, None, "no package for architecture 'riscv64'"),
    ("architecture unknown: no package", "", "", None, None, "no package for architecture ''"),
    ("architecture names are exact", "ARMV7L", CPUINFO_ARMV7A, None, None, "no package"),
]


def load(filters_dir):
    path = os.path.join(filters_dir, "suite_target.py")
    found = importlib.util.spec_from_file_location("suite_target", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def run_cases(module):
    """Failures as lines; empty when every case holds."""
    failures = []
    choose = module.FilterModule().filters()["suite_target"]
    for name, arch, cpuinfo, override, want, words in CASES:
        got = choose(arch, cpuinfo, override)
        if want is None:
            ok = "error" in got and "target" not in got and words in got["error"]
        else:
            ok = got.get("target") == want and "error" not in got and words in got.get("why", "")
        if not ok:
            failures.append("%s: %s %r %r gave %r, want %s (%s)"
                            % (name, arch, cpuinfo[:20], override, got, want, words))
    # /proc/cpuinfo is read exactly where the table looks at it.
    needs = module.FilterModule().filters()["suite_needs_features"]
    for arch, want in (("armv7l", True), ("armv8l", True), ("armv6l", True),
                       ("aarch64", True), ("x86_64", False), ("riscv64", False)):
        if needs(arch) != want:
            failures.append("suite_needs_features(%s) is %s" % (arch, needs(arch)))
    # Every target the table gives is one an override may name.
    for target, _, _ in module.TABLE:
        if target not in module.TARGETS:
            failures.append("table target %s is not in TARGETS" % target)
    return failures


# fleet_reason: (result, task name, task action) -> the summary's reason.
REASON_CASES = (
    ("a fail task's message as it is",
     {"msg": "no armv6 package from make dist"}, "Stop when", "ansible.builtin.fail",
     "no armv6 package from make dist"),
    ("another task's, after its name",
     {"msg": "Failed to replace file: [Errno 28] No space left on device"}, "Copy the package to the host",
     "ansible.builtin.copy", "copy the package to the host failed: Failed to replace file: [Errno 28] No space left on device"),
    ("stderr after the message, blanks and carriage returns made one blank",
     {"msg": "non-zero return code", "stderr": "cannot unpack\r\n  x.tar.gz\n"}, "Unpack", "ansible.builtin.command",
     "unpack failed: non-zero return code: cannot unpack x.tar.gz"),
    ("stderr already in the message is not said twice",
     {"msg": "unreachable: Connection refused\r", "stderr": "Connection refused"}, "Stop at", "ansible.builtin.fail",
     "unreachable: Connection refused"),
    ("no message", {}, "", "", "failed"),
)


def run_reason_cases(plugins):
    where = importlib.util.spec_from_file_location("fleet_reason", os.path.join(plugins, "fleet_reason.py"))
    module = importlib.util.module_from_spec(where)
    where.loader.exec_module(module)
    failures = []
    for name, result, task, action, want in REASON_CASES:
        got = module.fleet_reason(result, task, action)
        if got != want:
            failures.append("fleet_reason: %s: %r, want %r" % (name, got, want))
    return failures


def run_summary_cases(fleet_dir):
    """summary.py over a run's notes: every host named, the status."""
    import json
    import subprocess
    import tempfile

    failures = []
    notes = {
        "h-ok": {"host": "h-ok", "status": "gathered", "package": "benchsuite-1-x86_64", "why": "x86_64",
                 "folder": "/r/h-ok/R"},
        "h-lost": {"host": "h-lost", "status": "failed", "reason": "lost mid-run: no answer for 4 s"},
        "h-run": {"host": "h-run", "status": "running", "jid": "j1"},
    }
    # (name, hosts, end.json, --ended, want status, want lines of the text)
    cases = (
        ("all gathered, check passed", ["h-ok"], {"check_rc": "0"}, None, 0,
         ["Fleet run R: 1 host, 1 gathered, 0 failed",
          "  h-ok: ok: benchsuite-1-x86_64 (x86_64) -> /r/h-ok/R"]),
        ("all gathered, a record failed its check", ["h-ok"], {"check_rc": "1"}, None, 2,
         ["Fleet run R: 1 host, 1 gathered, 0 failed"]),
        ("all gathered, a record unverified, none failed", ["h-ok"], {"check_rc": "3"}, None, 0,
         ["Fleet run R: 1 host, 1 gathered, 0 failed"]),
        ("a lost host and one never started", ["h-ok", "h-lost", "h-new"], {"check_rc": "0"}, None, 2,
         ["Fleet run R: 3 hosts, 1 gathered, 1 failed",
          "  h-ok: ok: benchsuite-1-x86_64 (x86_64) -> /r/h-ok/R",
          "  h-lost: FAILED: lost mid-run: no answer for 4 s",
          "  h-new: NOT STARTED: no step of the run noted this host (see the playbook's output)"]),
        ("interrupted while a host ran", ["h-run", "h-new"], {}, "was interrupted by SIGINT", 2,
         ["Fleet run R: 2 hosts, 0 gathered, 0 failed; the playbook was interrupted by SIGINT",
          "  h-run: RUNNING: the run was started on the host and not seen to end (the playbook was interrupted by SIGINT)",
          "  h-new: NOT STARTED: the playbook was interrupted by SIGINT before this host was started"]),
        ("gathered, but the playbook did not end", ["h-ok"], {"check_rc": "0"}, "stopped with status 4 before its end", 2,
         ["Fleet run R: 1 host, 1 gathered, 0 failed; the playbook stopped with status 4 before its end"]),
    )
    for name, hosts, end, ended, want_status, want_lines in cases:
        with tempfile.TemporaryDirectory() as results:
            state = os.path.join(results, ".fleet", "R")
            os.makedirs(os.path.join(state, "hosts"))
            with open(os.path.join(state, "hosts.txt"), "w") as f:
                f.write("".join(h + "\n" for h in hosts))
            for h in hosts:
                if h in notes:
                    with open(os.path.join(state, "hosts", h + ".json"), "w") as f:
                        json.dump(notes[h], f)
            with open(os.path.join(state, "end.json"), "w") as f:
                json.dump(end, f)
            cmd = [sys.executable, os.path.join(fleet_dir, "summary.py"), results, "R"]
            if ended:
                cmd += ["--ended", ended]
            p = subprocess.run(cmd, capture_output=True, text=True)
            text = open(os.path.join(results, "summary-R.txt")).read().splitlines()
            data = json.load(open(os.path.join(results, "summary-R.json")))
            if p.returncode != want_status:
                failures.append("summary: %s: status %d, want %d" % (name, p.returncode, want_status))
            if text[:len(want_lines)] != want_lines or p.stdout.splitlines() != text[:len(hosts) + 1]:
                failures.append("summary: %s: %r, printed %r" % (name, text, p.stdout))
            if [h["host"] for h in data["hosts"]] != hosts or data["all_passed"] != (want_status == 0):
                failures.append("summary: %s: JSON %r" % (name, data))
    return failures


def plugins_dir():
    return os.environ.get("FLEET_FILTERS", os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "fleet", "filter_plugins"))


def test_package_choice():
    failures = run_cases(load(plugins_dir()))
    assert not failures, "\n".join(failures)


def test_reasons_and_summary():
    failures = run_reason_cases(plugins_dir()) + run_summary_cases(os.path.dirname(plugins_dir()))
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("Usage: fleet_test.py FILTER_PLUGINS_DIR")
    failed = run_cases(load(sys.argv[1]))
    for line in failed:
        print("FAIL package choice: " + line)
    print("package choice: %d cases, %d failed" % (len(CASES), len(failed)))
    more = run_reason_cases(sys.argv[1]) + run_summary_cases(os.path.dirname(os.path.abspath(sys.argv[1])))
    for line in more:
        print("FAIL " + line)
    print("reasons and summaries: %d failed" % len(more))
    sys.exit(1 if failed or more else 0)
