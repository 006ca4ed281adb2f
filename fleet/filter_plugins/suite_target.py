"""Which of the suite's packages a host gets, from its facts.

One table decides: the first row whose architecture is the host's
(`uname -m`, Ansible's ansible_architecture) and whose processor features
(the "Features" line of an ARM host's /proc/cpuinfo) the host has all of.
A host variable suite_target overrides the table.  The filter returns
{"target": ..., "why": ...}, or {"error": ...} for a host that has no
package; the playbook names that host in its summary and goes on.

This file is also imported by the fleet's tests, so it needs nothing from
Ansible.
"""

# The package target for x86-64 hosts: the suite built without
# -march=native, so that it runs on any x86-64 processor.
X86_64 = "x86_64"

# Every target `make dist` can package (an override must name one of them).
TARGETS = ("x86_64", "native", "aarch64", "armv7a", "armv6")

# What the armv7a build needs of the processor beyond ARMv7-A: NEON and
# VFPv4 (its fused multiply-adds) and the hardware divide of Cortex-A7.
ARMV7A_FEATURES = ("neon", "vfpv4", "idiva")

# architecture, processor features it needs (all of them), target.
TABLE = (
    ("x86_64", (), X86_64),
    ("aarch64", (), "aarch64"),
    ("armv7l", ARMV7A_FEATURES, "armv7a"),
    ("armv7l", (), "armv6"),
    # A 32-bit system on a 64-bit ARM processor says armv8l; it runs the
    # same 32-bit code as an armv7l one.
    ("armv8l", ARMV7A_FEATURES, "armv7a"),
    ("armv8l", (), "armv6"),
    ("armv6l", (), "armv6"),
)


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


def suite_target(architecture, cpuinfo="", override=None):
    """The package target for a host: {"target", "why"} or {"error"}."""
    if override not in (None, ""):
        if override in TARGETS:
            return {"target": override, "why": "suite_target is set"}
        return {"error": "suite_target %r is not a package (one of %s)"
                         % (override, ", ".join(TARGETS))}
    arch = architecture or ""
    features = cpu_features(cpuinfo)
    for row_arch, needs, target in TABLE:
        if row_arch != arch or not all(f in features for f in needs):
            continue
        if needs:
            why = "%s with %s" % (arch, " ".join(needs))
        else:
            # A fallback row: say what the better rows of this architecture lacked.
            lacking = sorted({f for a, n, _ in TABLE if a == arch for f in n} - features)
            why = arch + (" without " + " ".join(lacking) if lacking else "")
        return {"target": target, "why": why}
    return {"error": "no package for architecture %r (the suite is built for %s)"
                     % (arch, ", ".join(sorted({r[0] for r in TABLE})))}


def suite_needs_features(architecture):
    """Whether the table looks at the processor features of this
    architecture (only then does the playbook read /proc/cpuinfo)."""
    return any(arch == architecture and needs for arch, needs, _ in TABLE)


class FilterModule:
    """{{ ansible_architecture | suite_target(cpuinfo_text, suite_target) }}
    {{ ansible_architecture | suite_needs_features }}"""

    def filters(self):
        return {"suite_target": suite_target, "suite_needs_features": suite_needs_features}
