// The processor check that runs before main: a binary started on a
// processor without the features its build was compiled for says which
// are missing and ends with status 1, instead of dying on an illegal
// instruction somewhere in its run (and before its results log is opened).
//
// cpu_needs.cpp, compiled with the build's own flags, lists what the
// compiler was allowed to use (from its predefined macros); cpu_check.cpp,
// compiled for the target's baseline so that it runs on any processor of
// the family, asks the system what this one has.
#pragma once

#include <cstddef>

namespace cpu_check {

// Feature names (nullptr-terminated): on x86-64 as __builtin_cpu_supports
// names them, on ARM as /proc/cpuinfo does ("neon", "vfpv4", "idiva",
// "asimd", ...), plus "armv6" / "armv7" for the architecture itself.
extern const char *const needed[];

// What to use instead, for the message: the package or build that runs
// on processors without the features.
extern const char *const instead;

// What an ARM processor has: AT_HWCAP, AT_HWCAP2 and AT_PLATFORM ("v6l",
// "v7l", "aarch64", ...) of the process's auxiliary vector.
struct ArmCaps {
  unsigned long hwcap, hwcap2;
  const char *platform;
};

// Whether an ARM processor with these capabilities has the feature (the
// 32-bit names on a 32-bit build, the 64-bit ones on AArch64).  Unknown
// names count as missing.
bool arm_has(const char *feature, const ArmCaps &caps);

// The needed features (a nullptr-terminated list) that has() denies,
// written ", "-separated into buf (always terminated).  Returns how many.
int missing(const char *const *features, bool (*has)(const char *), char *buf, size_t size);

// The one line the check prints for a program whose features are missing.
void refusal_line(char *buf, size_t size, const char *program, const char *missingList);

}  // namespace cpu_check
