#include "cpu_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "bench_target.h"

namespace {

using cpu_check::ArmCaps;

// What qemu's cores report (AT_HWCAP, AT_PLATFORM), as seen under
// qemu-arm and qemu-aarch64.
const ArmCaps cortexA7 = {0x1fb8d7, 0, "v7l"};
const ArmCaps cortexA9 = {0x8b8d7, 0, "v7l"};
const ArmCaps arm1176 = {0x80d7, 0, "v6l"};
const ArmCaps arm926 = {0xd7, 0, "v5l"};
// Differs from arm926 in the first value alone, yet arm926 is expected to have vfp and this core
// not, so that answer has to come from the first value.
const ArmCaps pxa270 = {0x297, 0, "v5l"};
const ArmCaps cortexA53 = {0x8fb, 0, "aarch64"};

struct ArmCase {
  const char *core;
  ArmCaps caps;
  const char *has;    // space-separated
  const char *lacks;  // space-separated
};

TEST(CpuCheck, ArmFeaturesFromTheAuxiliaryVector) {
  const ArmCase cases[] = {
      {"cortex-a7", cortexA7, "armv6 armv7 vfp vfpv3 vfpv4 neon idiva", ""},
      {"cortex-a9", cortexA9, "armv6 armv7 vfp vfpv3 neon", "vfpv4 idiva"},
      {"arm1176", arm1176, "armv6 vfp", "armv7 vfpv3 vfpv4 neon idiva"},
      {"arm926", arm926, "vfp", "armv6 armv7 neon"},
      {"pxa270", pxa270, "", "armv6 vfp neon"},
      {"cortex-a53", cortexA53, "fp asimd crc32", "atomics asimdhp asimddp sve"},
      {"no platform", ArmCaps{0, 0, nullptr}, "", "armv6 armv7 fp asimd vfp"},
      {"a64 without vectors", ArmCaps{0x1, 0, "aarch64"}, "fp", "asimd"},
  };
  for (const ArmCase &c : cases) {
    for (int want = 0; want < 2; want++) {
      std::string names = want ? c.has : c.lacks;
      size_t at = 0;
      // Splits on single spaces: in "fp asimd crc32" at goes 0, 3, 9 and then 15, past the size of
      // 14, which ends the loop. An empty list runs no pass.
      while (at < names.size()) {
        size_t end = names.find(' ', at);
        if (end == std::string::npos) end = names.size();
        const std::string f = names.substr(at, end - at);
        EXPECT_EQ(cpu_check::arm_has(f.c_str(), c.caps), want == 1) << c.core << " " << f;
        at = end + 1;
      }
    }
  }
  EXPECT_FALSE(cpu_check::arm_has("no-such-feature", cortexA7));
}

std::set<std::string> offered;
bool fake_has(const char *f) { return offered.count(f) != 0; }

TEST(CpuCheck, MissingListsEveryAbsentFeatureInOrder) {
  const char *const features[] = {"sse3", "avx", "avx2", "fma", nullptr};
  char buf[64];
  offered = {"sse3", "avx", "avx2", "fma"};
  EXPECT_EQ(cpu_check::missing(features, fake_has, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  offered = {"sse3", "avx"};
  EXPECT_EQ(cpu_check::missing(features, fake_has, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "avx2, fma");
  offered = {};
  EXPECT_EQ(cpu_check::missing(features, fake_has, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "sse3, avx, avx2, fma");
  // A list longer than the buffer is cut, never overrun, and still counted.
  char small[8];
  memset(small, 'x', sizeof small);
  // Told of 6 bytes out of 8: "sse3," takes five and the terminator the sixth, so small[6] must
  // keep its 'x'.
  EXPECT_EQ(cpu_check::missing(features, fake_has, small, 6), 4);
  EXPECT_STREQ(small, "sse3,");
  EXPECT_EQ(small[6], 'x');
}

TEST(CpuCheck, RefusalIsOneLineNamingProgramFeaturesAndWhatToUse) {
  char line[256];
  cpu_check::refusal_line(line, sizeof line, "brasmoor", "vfpv4, idiva");
  const std::string text = line;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("brasmoor: this processor lacks vfpv4, idiva, which this build was "
                       "compiled for; ",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  EXPECT_NE(text.find(cpu_check::instead), std::string::npos);
}

#if defined(__arm__) || defined(__aarch64__)
// This target's own decision: what its build needs against the cores its
// packages are meant for, and the older ones that must be refused.
bool has_with(const ArmCaps &caps, const char *f) { return cpu_check::arm_has(f, caps); }
const ArmCaps *current;
bool current_has(const char *f) { return has_with(*current, f); }

std::string missing_on(const ArmCaps &caps) {
  // The pointer stays valid for the call below even when the argument is a temporary, which lives
  // until the caller's full expression ends.
  current = &caps;
  char buf[256];
  cpu_check::missing(cpu_check::needed, current_has, buf, sizeof buf);
  return buf;
}

#endif

TEST(CpuCheck, ThisTargetsNeedsAgainstOlderCores) {
#if defined(__aarch64__)
  // Holds for a build that needs nothing this core lacks; one compiled with atomics would list
  // "atomics" here.
  EXPECT_EQ(missing_on(cortexA53), "");
  EXPECT_EQ(missing_on(ArmCaps{0x1, 0, "aarch64"}), "asimd");
  EXPECT_EQ(missing_on(ArmCaps{0x0, 0, "aarch64"}), "fp, asimd");
  EXPECT_NE(std::string(cpu_check::instead).find("ARMv6"), std::string::npos);
#elif defined(__arm__) && __ARM_ARCH >= 7
  EXPECT_EQ(missing_on(cortexA7), "");
  EXPECT_EQ(missing_on(cortexA9), "vfpv4, idiva");
  EXPECT_STREQ(cpu_check::instead, "use the ARMv6 package instead");
#elif defined(__arm__)
  EXPECT_EQ(missing_on(arm1176), "");
  // A newer core must pass an older build: v7l also counts as armv6.
  EXPECT_EQ(missing_on(cortexA7), "");
  EXPECT_EQ(missing_on(arm926), "armv6");
  EXPECT_EQ(missing_on(pxa270), "armv6, vfp");
#else
  GTEST_SKIP() << "x86-64: the check asks the compiler's CPU builtins, tested end to end";
#endif
}

// The table of targets says what a package needs of the processor (the
// fleet and the runner choose packages by it); the build's own list, from
// the compiler's macros under the build's flags, must be exactly that,
// but for the architecture itself ("armv6", "armv7").  The native
// package's needs are the building processor's: not in the table.
TEST(CpuCheck, TheBuildNeedsWhatTheTableOfTargetsSays) {
  if (std::strcmp(BENCH_PACKAGE, "native") == 0)
    GTEST_SKIP() << "the native package needs what the building processor has (march.txt)";
  std::set<std::string> table, build;
  std::istringstream words(BENCH_PACKAGE_NEEDS);
  for (std::string w; words >> w;) table.insert(w);
  for (const char *const *f = cpu_check::needed; *f; f++)
    if (std::strcmp(*f, "armv6") != 0 && std::strcmp(*f, "armv7") != 0) build.insert(*f);
  EXPECT_EQ(build, table) << "targets.tsv's needs of " << BENCH_PACKAGE << " and this build's";
  EXPECT_STREQ(cpu_check::instead, BENCH_PACKAGE_REFUSAL);
}

}  // namespace
