"""Which of the suite's packages a host gets, from its facts.

The suite's table of targets (targets.tsv) decides: the first row that
names the host's architecture (`uname -m`, Ansible's ansible_architecture)
among its machines and whose processor features (the "Features" line of an
ARM host's /proc/cpuinfo) the host has all of.
A host variable suite_target overrides the table.  The filter returns
{"target": ..., "why": ...}, or {"error": ...} for a host that has no
package; the playbook names that host in its summary and goes on.

This file is also imported by the fleet's tests, so it needs nothing from
Ansible.
"""

import os

# The suite's table of targets (targets.tsv at the top of the tree): the
# packages in the order a machine is matched against them, each with the
# `uname -m` names it is made for and the processor features it needs.
TABLE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "targets.tsv")


def read_table(path=TABLE_FILE):
    """(package, machines, needs) of every row of the table, in its order."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 9:
                raise ValueError("%s:%d: %d fields, not 9" % (path, n, len(fields)))
            words = [() if v == "-" else tuple(v.split()) for v in fields[2:4]]
            rows.append((fields[0], words[0], words[1]))
    return tuple(rows)


TABLE = read_table()

# Every target `make dist` can package (an override must name one of them).
TARGETS = tuple(package for package, _, _ in TABLE)


def cpu_features(cpuinfo):
    """The features every processor of /proc/cpuinfo has: the words of its
    "Features" lines (ARM), common to all of them.  Empty when there are
    none (x86 calls its line "flags" and needs none of them here)."""
    common = None
    for line in (cpuinfo or "").splitlines():
        key, sep, value = line.partition(":")
        if not sep or key.strip() != "Features":
            continue
        words = set(value.split())
        common = words if common is None else common & words
    return common or set()


def suite_target(architecture, cpuinfo="", override=None, table=None):
    """The package target for a host: {"target", "why"} or {"error"}."""
    table = TABLE if table is None else table
    targets = tuple(package for package, _, _ in table)
    if override not in (None, ""):
        if override in targets:
            return {"target": override, "why": "suite_target is set"}
        return {"error": "suite_target %r is not a package (one of %s)"
                         % (override, ", ".join(targets))}
    arch = architecture or ""
    features = cpu_features(cpuinfo)
    rows = [(package, needs) for package, machines, needs in table if arch in machines]
    if not rows:
        return {"error": "no package for architecture %r (the suite is built for %s)"
                         % (arch, ", ".join(sorted({m for _, ms, _ in table for m in ms})))}
    passed = set()
    for package, needs in rows:
        if all(f in features for f in needs):
            # Say what the better rows of this architecture lacked, if any.
            lacking = sorted(passed - features)
            if lacking:
                why = arch + " without " + " ".join(lacking)
            elif needs:
                why = "%s with %s" % (arch, " ".join(needs))
            else:
                why = arch
            return {"target": package, "why": why}
        passed.update(needs)
    return {"error": "no package for this %s processor: it lacks %s"
                     % (arch, " ".join(sorted(passed - features)))}


def suite_needs_features(architecture, table=None):
    """Whether the table looks at the processor features of this
    architecture (only then does the playbook read /proc/cpuinfo)."""
    return any(architecture in machines and needs
               for _, machines, needs in (TABLE if table is None else table))


class FilterModule:
    """{{ ansible_architecture | suite_target(cpuinfo_text, suite_target) }}
    {{ ansible_architecture | suite_needs_features }}"""

    def filters(self):
        return {"suite_target": suite_target, "suite_needs_features": suite_needs_features}
