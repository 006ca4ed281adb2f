// Compiled for the target's baseline (support/CMakeLists.txt), never with
// the build's own processor flags: this code must run where the rest of
// the program cannot.
#include "cpu_check.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__arm__) || defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace cpu_check {

namespace {

struct Bit {
  const char *name;
  bool second;  // AT_HWCAP2 rather than AT_HWCAP
  unsigned long mask;
};

// The kernel's HWCAP bits (asm/hwcap.h), by the names /proc/cpuinfo uses:
// the 32-bit ARM ones, then the AArch64 ones.  The names differ, so one
// table serves both (a build asks only for its own).
constexpr Bit bits[] = {
    {"vfp", false, 1ul << 6},     {"neon", false, 1ul << 12},    {"vfpv3", false, 1ul << 13},
    {"vfpv4", false, 1ul << 16},  {"idiva", false, 1ul << 17},

    {"fp", false, 1ul << 0},      {"asimd", false, 1ul << 1},    {"crc32", false, 1ul << 7},
    {"atomics", false, 1ul << 8}, {"asimdhp", false, 1ul << 10}, {"asimddp", false, 1ul << 20},
    {"sve", false, 1ul << 22},
};

// The architecture of a 32-bit ARM processor from AT_PLATFORM: "v6l",
// "v7l", "v8l" (and "v5l", "v4l" below).
int arm_architecture(const char *platform) {
  if (!platform || platform[0] != 'v') return 0;
  return atoi(platform + 1);
}

#if defined(__x86_64__)
bool x86_has(const char *f) {
  struct Name {
    const char *name;
    bool has;
  };
  const Name names[] = {
      {"sse3", __builtin_cpu_supports("sse3") != 0},
      {"ssse3", __builtin_cpu_supports("ssse3") != 0},
      {"sse4.1", __builtin_cpu_supports("sse4.1") != 0},
      {"sse4.2", __builtin_cpu_supports("sse4.2") != 0},
      {"popcnt", __builtin_cpu_supports("popcnt") != 0},
      {"aes", __builtin_cpu_supports("aes") != 0},
      {"pclmul", __builtin_cpu_supports("pclmul") != 0},
      {"avx", __builtin_cpu_supports("avx") != 0},
      {"avx2", __builtin_cpu_supports("avx2") != 0},
      {"fma", __builtin_cpu_supports("fma") != 0},
      {"fma4", __builtin_cpu_supports("fma4") != 0},
      {"bmi", __builtin_cpu_supports("bmi") != 0},
      {"bmi2", __builtin_cpu_supports("bmi2") != 0},
      {"avx512f", __builtin_cpu_supports("avx512f") != 0},
      {"avx512vl", __builtin_cpu_supports("avx512vl") != 0},
      {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
      {"avx512dq", __builtin_cpu_supports("avx512dq") != 0},
      {"avx512cd", __builtin_cpu_supports("avx512cd") != 0},
      {"avx512vnni", __builtin_cpu_supports("avx512vnni") != 0},
      {"avx512ifma", __builtin_cpu_supports("avx512ifma") != 0},
      {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0},
      {"avx512vbmi2", __builtin_cpu_supports("avx512vbmi2") != 0},
      {"avx512bitalg", __builtin_cpu_supports("avx512bitalg") != 0},
      {"avx512vpopcntdq", __builtin_cpu_supports("avx512vpopcntdq") != 0},
      {"avx512bf16", __builtin_cpu_supports("avx512bf16") != 0},
      {"gfni", __builtin_cpu_supports("gfni") != 0},
      {"vpclmulqdq", __builtin_cpu_supports("vpclmulqdq") != 0},
  };
  for (const Name &n : names)
    if (strcmp(n.name, f) == 0) return n.has;
  return false;
}
#endif

#if defined(__arm__) || defined(__aarch64__)
bool this_arm_has(const char *f) {
  const ArmCaps caps = {getauxval(AT_HWCAP), getauxval(AT_HWCAP2),
                        reinterpret_cast<const char *>(getauxval(AT_PLATFORM))};
  return arm_has(f, caps);
}
#endif

bool this_processor_has(const char *f) {
#if defined(__x86_64__)
  return x86_has(f);
#elif defined(__arm__) || defined(__aarch64__)
  return this_arm_has(f);
#else
  (void)f;
  return true;
#endif
}

// Before every constructor of the program's own code (priority 101 runs
// first), and so before main opens the log.
__attribute__((constructor(101))) void check_processor() {
#if defined(__x86_64__)
  __builtin_cpu_init();
#endif
  char list[512];
  if (missing(needed, this_processor_has, list, sizeof list) == 0) return;
  char line[768];
  refusal_line(line, sizeof line, program_invocation_short_name, list);
  fputs(line, stderr);
  fflush(stderr);
  _exit(1);
}

}  // namespace

bool arm_has(const char *feature, const ArmCaps &caps) {
  if (strcmp(feature, "armv6") == 0) return arm_architecture(caps.platform) >= 6;
  if (strcmp(feature, "armv7") == 0) return arm_architecture(caps.platform) >= 7;
  for (const Bit &b : bits)
    if (strcmp(b.name, feature) == 0) return ((b.second ? caps.hwcap2 : caps.hwcap) & b.mask) != 0;
  return false;
}

int missing(const char *const *features, bool (*has)(const char *), char *buf, size_t size) {
  int n = 0;
  size_t used = 0;
  if (size) buf[0] = '\0';
  for (const char *const *f = features; *f; f++) {
    if (has(*f)) continue;
    int w = snprintf(buf + used, size - used, "%s%s", n ? ", " : "", *f);
    if (w > 0) used = used + w < size ? used + w : size - 1;
    n++;
  }
  return n;
}

void refusal_line(char *buf, size_t size, const char *program, const char *missingList) {
  snprintf(buf, size, "%s: this processor lacks %s, which this build was compiled for; %s\n",
           program, missingList, instead);
}

}  // namespace cpu_check
