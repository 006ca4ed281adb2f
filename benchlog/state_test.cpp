// The suite runner's state fields and run index, as pure functions: the
// runner's own test (tests/run_suite_test.sh) runs them end to end.
#include "state.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchlog::state {
namespace {

// note_line counts the " | " as part of the first field's cost: at 22 bytes the 23-byte line falls
// back to the bare label, with no dangling bar. Only values that hold a space are quoted.
TEST(StateNote, FieldsFollowTheLabelAndWholeOnesAreDropped) {
  const Fields f = {
      {"host", "bench 1"}, {"cpus", "4"}, {"model", "Example Board 2 Model B Rev 1.1"}};
  EXPECT_EQ(note_line("L, gcc", f),
            "L, gcc | host=\"bench 1\" cpus=4 model=\"Example Board 2 Model B Rev 1.1\"");
  EXPECT_EQ(note_line("L, gcc", {}), "L, gcc");
  // "L, gcc | host="bench 1"" is 23 bytes, " cpus=4" 7 more.
  EXPECT_EQ(note_line("L, gcc", f, 22), "L, gcc");
  EXPECT_EQ(note_line("L, gcc", f, 23), "L, gcc | host=\"bench 1\"");
  EXPECT_EQ(note_line("L, gcc", f, 29), "L, gcc | host=\"bench 1\"");
  EXPECT_EQ(note_line("L, gcc", f, 30), "L, gcc | host=\"bench 1\" cpus=4");
  // A field that does not fit ends the line, even when a later one would.
  EXPECT_EQ(note_line("L", {{"a", std::string(50, 'x')}, {"b", "1"}}, 20), "L");
  EXPECT_EQ(note_line(std::string(30, 'L'), f, 20), std::string(20, 'L'));
}

// An empty bind value counts as unset. Places alone hand the placing to the runtime, but an
// explicit false wins over them. Case and surrounding blanks do not matter, and a list such as
// "spread,close" counts as binding.
TEST(StateOmp, BindTellsWhoPlacesTheThreads) {
  const std::optional<std::string> unset;
  struct Case {
    std::optional<std::string> bind, places;
    const char *want;
  } cases[] = {
      {unset, unset, "ours"},
      {std::string(""), unset, "ours"},
      {std::string("true"), unset, "runtime"},
      {std::string("spread,close"), unset, "runtime"},
      {unset, std::string("cores"), "runtime"},
      {std::string("false"), unset, "none"},
      {std::string(" FALSE "), std::string("cores"), "none"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(omp_bind(c.bind, c.places), c.want)
        << c.bind.value_or("(unset)") << " " << c.places.value_or("(unset)");
}

// The team starts from the processor count, takes the first number of a list ("3,2" gives 3) and
// is capped by the limit (3 under 2 gives 2). Zero, text and numbers too large for an int are
// ignored, hence 8 in the last two cases.
TEST(StateOmp, TeamFollowsTheEnvironment) {
  const std::optional<std::string> unset;
  EXPECT_EQ(omp_team(8, unset, unset), 8);
  EXPECT_EQ(omp_team(8, std::string("3,2"), unset), 3);
  EXPECT_EQ(omp_team(8, std::string("3"), std::string("2")), 2);
  EXPECT_EQ(omp_team(8, unset, std::string("1")), 1);
  EXPECT_EQ(omp_team(8, std::string("0"), std::string("x")), 8);
  EXPECT_EQ(omp_team(8, std::string("99999999999"), unset), 8);
}

// The result is a number of processors, not a share: busy ticks over all ticks, times the
// processors counted. cpu1 gains 100 user, 50 system and 50 idle ticks, so 150 of 200. The total
// "cpu" line must not be taken for one of the set.
TEST(StateBusy, CountsOnlyTheRunsOwnCpus) {
  // cpu1 is 3/4 busy, cpu2 idle, cpu3 (outside the set) all busy.
  const std::string a =
      "cpu  9 9 9 9\ncpu1 100 0 100 1000 0 0 0 0 0 0\ncpu2 0 0 0 1000 0\ncpu3 0 0 0 0 0\n";
  const std::string b =
      "cpu  9 9 9 9\ncpu1 200 0 150 1050 0 0 0 0 0 0\ncpu2 0 0 0 1200 0\ncpu3 200 0 0 0 0\n";
  EXPECT_NEAR(*busy_between(a, b, {1}), 0.75, 1e-9);
  EXPECT_NEAR(*busy_between(a, b, {1, 2}), 0.75, 1e-9);  // 150 of 400 ticks, times 2
  EXPECT_NEAR(*busy_between(a, b, {3}), 1.0, 1e-9);
  EXPECT_FALSE(busy_between(a, b, {7}));
  // A processor needs a line in both readings, since one alone gives no difference to divide.
  EXPECT_FALSE(busy_between("", b, {1}));
  EXPECT_FALSE(busy_between(a, a, {1}));  // no time passed
}

TEST(StateDuration, RoundsToWhatAPersonReads) {
  EXPECT_EQ(duration_text(0.2), "about 1 s");
  EXPECT_EQ(duration_text(3.4), "about 3 s");
  EXPECT_EQ(duration_text(59.4), "about 59 s");
  EXPECT_EQ(duration_text(60), "about 1 min");
  EXPECT_EQ(duration_text(150), "about 2 min 30 s");
  EXPECT_EQ(duration_text(799.85), "about 13 min 20 s");
  // A wall time from a forged runs.jsonl line.
  EXPECT_EQ(duration_text(-5), "about 1 s");
  EXPECT_EQ(duration_text(NAN), "about 1 s");
  EXPECT_EQ(duration_text(1e300), "about 1666666 min 40 s");
}

// A record as the programs write it, cut to what the reader needs.
std::string record(const std::string &label, const std::string &note) {
  std::string r = " #####################################################\n\n Brasmoor " + label +
                  " Fri Dec 25 08:15:33 2026\n\n"
                  "    FPU Add & Multiply using 1, 2, 4 and 8 Threads\n\n"
                  "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\nprocessor\t: 0\n\n"
                  "From File /proc/version\nLinux version 1\n \n\n";
  if (!note.empty()) r += "Additional information - " + note + "\n\n";
  return r;
}

TEST(StateRecord, OwnRecordAmongThoseOfOtherRuns) {
  const std::string other = record("Linux/Intel v1.0", "Linux/Intel v1.0, x | host=other");
  // The title says Brasmoor here too, so the build label has to tell this record from brasmoor's.
  const std::string vel = record("NEON Intrinsics v1.0", "");
  const std::string ours = record("Linux/Intel v1.0", "Linux/Intel v1.0, x | host=me");
  const std::string bare = record("Linux/Intel v1.0", "");
  // A start other than zero shows that the ranges are offsets in the log, not in the text passed
  // in.
  const uint64_t from = 1000;
  using Range = std::optional<std::pair<uint64_t, uint64_t>>;
  auto at = [&](const std::string &before, const std::string &rec) {
    return Range(std::make_pair(from + before.size(), from + before.size() + rec.size()));
  };
  const std::string note = "Linux/Intel v1.0, x | host=me";
  // By its answer line, before or after the others.
  EXPECT_EQ(own_record(other + vel + ours, from, "brasmoor", "Linux/Intel v1.0", note),
            at(other + vel, ours));
  EXPECT_EQ(own_record(ours + other, from, "brasmoor", "Linux/Intel v1.0", note), at("", ours));
  // velshade shares brasmoor's log.
  EXPECT_EQ(own_record(other + vel, from, "velshade", "NEON Intrinsics v1.0", note),
            at(other, vel));
  // No answer line in the record (a program that asks for none): the one
  // of our program and build.
  EXPECT_EQ(own_record(other + vel + bare, from, "brasmoor", "Linux/Intel v1.0", note),
            at(other + vel, bare));
  // Records, none ours: nothing.
  EXPECT_EQ(own_record(other + vel, from, "brasmoor", "Linux/Intel v1.0", note), Range());
  // Text the reader knows no record in: all of it.
  EXPECT_EQ(own_record("record of alpha: x\n", from, "alpha", "L", "x"),
            Range(std::make_pair(from, from + 19)));
  // Starting inside another run's record (it was being written when ours
  // started): that part is not ours.
  const std::string cut = other.substr(40);
  EXPECT_EQ(own_record(cut + ours, from, "brasmoor", "Linux/Intel v1.0", note), at(cut, ours));
}

std::string temp_dir() {
  const char *tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/state_test.XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : "";
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// append_line in a child whose files may grow to `limit` bytes (the
// kernel then cuts a write short, as a full disk does); its result.
bool append_limited(const std::string &path, const std::string &line, rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(append_line(path, line) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StateIndex, AnAppendLandsWholeOnItsOwnLineOrNotAtAll) {
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/runs.jsonl";
  const std::string a = "{\"log\":\"Cindral.txt\",\"started\":\"2027-01-04T10:00:00\"}\n";
  const std::string b = "{\"log\":\"Tessivar.txt\",\"started\":\"2027-01-04T10:05:00\"}\n";
  struct Case {
    const char *what;
    std::string before;
    rlim_t limit;  // 0: none
    bool ok;
    std::string after;
  } cases[] = {
      {"an empty index", "", 0, true, b},
      {"after whole lines", a, 0, true, a + b},
      {"after a line cut by another writer", "{\"log\":\"Cin", 0, true, "{\"log\":\"Cin\n" + b},
      {"cut short by a full disk: taken back", a, a.size() + 10, false, a},
      {"no room at all", a, a.size(), false, a},
      {"cut short after a cut line: taken back", "{\"log", 8, false, "{\"log"},
  };
  for (const Case &c : cases) {
    std::ofstream(path, std::ios::binary) << c.before;
    const bool ok = c.limit ? append_limited(path, b, c.limit) : append_line(path, b);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(slurp(path), c.after) << c.what;
  }
  // A run cut short by the full disk, then one after space was freed: the
  // second lands whole on a line of its own.
  std::ofstream(path, std::ios::binary) << a;
  EXPECT_FALSE(append_limited(path, b, a.size() + 20));
  EXPECT_TRUE(append_line(path, b));
  EXPECT_EQ(slurp(path), a + b);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(StateIndex, LinesThatCannotBeReadAreNamedAndNeverJoined) {
  const std::string good =
      R"({"log":"Cindral.txt","program":"cindral","start_offset":100,"end_offset":200})";
  const std::string text =
      R"({"log":"Cindral.txt","program":"cindral","started":"2027-)"
      "\n" +
      std::string(
          R"({"log":"Cindral.txt","start_offset":-1,"end_offset":100000000000000000000000})") +
      "\n\n" +
      R"({"log":"Cindral.txt","start_offset":0.5,"end_offset":150})"
      "\n" +
      R"({"log":"Cindral.txt","start_offset":150,"end_offset":120})"
      "\n" +
      R"({"log":"Cindral.txt","start_offset":0,"end_offset":301})"
      "\n" +
      R"({"log":"Cindral.txt","start_offset":"0","end_offset":300})"
      "\n" +
      R"({"log":"Cindral.txt"})"
      "\n" +
      R"(["log","Cindral.txt"])"
      "\n" +
      R"({"log":7})"
      "\n" +
      R"({"log":"","start_offset":0,"end_offset":0})"
      "\n" +
      R"({"log":"Gone.txt","start_offset":0,"end_offset":18446744073709551615})"
      "\n" +
      good + "\n" + R"({"log":"Cindral.txt","start_offset":0,"end_offset":300})";
  std::vector<std::string> said;
  RunIndex index;
  index.load_text(
      "R", "R/runs.jsonl", text,
      [](const std::string &log) -> std::optional<uint64_t> {
        if (log == "Cindral.txt") return 300;
        return std::nullopt;
      },
      [&](const std::string &file, long line, const std::string &why) {
        said.push_back(file + ":" + std::to_string(line) + ": " + why);
      });
  const std::vector<std::string> want = {
      "R/runs.jsonl:1: not JSON",
      "R/runs.jsonl:2: its byte range (start_offset, end_offset) is not two whole numbers",
      "R/runs.jsonl:4: its byte range (start_offset, end_offset) is not two whole numbers",
      "R/runs.jsonl:5: its byte range 150 to 120 is not within Cindral.txt (300 bytes)",
      "R/runs.jsonl:6: its byte range 0 to 301 is not within Cindral.txt (300 bytes)",
      "R/runs.jsonl:7: its byte range (start_offset, end_offset) is not two whole numbers",
      "R/runs.jsonl:8: its byte range (start_offset, end_offset) is not two whole numbers",
      "R/runs.jsonl:9: not a run: no log named",
      "R/runs.jsonl:10: not a run: no log named",
  };
  EXPECT_EQ(said, want);
  // The good entry joins the records it holds; the forged range before it
  // joins none; the last line, whole but for its line end, is read too.
  const nlohmann::json *at100 = index.find("R/Cindral.txt", 100);
  ASSERT_NE(at100, nullptr);
  EXPECT_EQ(at100->dump(), nlohmann::json::parse(good).dump());
  const nlohmann::json *at0 = index.find("R/Cindral.txt", 0);
  ASSERT_NE(at0, nullptr);
  EXPECT_EQ((*at0)["end_offset"], 300);
  EXPECT_EQ(index.find("R/Cindral.txt", 300), nullptr);
  // A log that is not there keeps its entries: no record of it will ask.
  EXPECT_NE(index.find("R/Gone.txt", 5), nullptr);
}

// Parent directories are made first, so path must hold a slash. The temporary stream closes at the
// end of its statement, so the file is complete before gather reads it. A failed ASSERT leaves
// only this function, not the calling test.
void put(const std::string &path, const std::string &text) {
  const std::string dir = path.substr(0, path.rfind('/'));
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StateGather, EveryFieldFromAFakeMachineInOrder) {
  const char *tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/state_test.XXXXXX";
  // mkdtemp writes the unique name over the X's in place, so root is copied only afterwards.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string root = tmpl;
  const std::string cpu0 = root + "/sys/devices/system/cpu/cpu0";
  // The length 25 takes in the written zero byte and the literal's own, as device-tree strings end
  // in one. The field must come out without them, and with " and | replaced, because both have a
  // meaning in the answer line.
  put(root + "/proc/device-tree/model", std::string("Example Board 2 \"B\" 1|2\0", 25));
  put(root + "/proc/loadavg", "2.00 0.10 0.12 1/100 123\n");
  put(cpu0 + "/cpufreq/scaling_governor", "schedutil\n");
  put(cpu0 + "/cpufreq/scaling_cur_freq", "600000\n");
  put(cpu0 + "/cpufreq/cpuinfo_min_freq", "600000\n");
  // Clocks are in kHz: 1499500 is 1499.5 MHz and rounds to 1500.
  put(cpu0 + "/cpufreq/cpuinfo_max_freq", "1499500\n");
  put(root + "/sys/class/thermal/thermal_zone0/temp", "45678\n");
  // Readings are thousandths of a degree: 45678 gives 45.7, and this colder zone must not replace
  // it.
  put(root + "/sys/class/thermal/thermal_zone1/temp", "-3000\n");
  put(cpu0 + "/cache/index0/level", "1\n");
  put(cpu0 + "/cache/index0/type", "Data\n");
  put(cpu0 + "/cache/index0/size", "32K\n");
  put(cpu0 + "/cache/index1/level", "2\n");
  put(cpu0 + "/cache/index1/size", "512K\n");  // no type: still an L2
  Sources s;
  s.sysroot = root;
  s.host = "bench-1";
  s.suite = "v1";
  s.march = "cortex-a72";
  s.cpus = {0, 1, 2, 3};
  s.tz = "UTC";
  s.ompNumThreads = "2";
  // Order is part of the comparison, because note_line drops fields from the end. throttled has no
  // file of its own above, so gather derives it from other readings.
  const Fields want = {{"host", "bench-1"},
                       {"load1", "2.00"},
                       {"cpus", "4"},
                       {"omp_threads", "2"},
                       {"omp_bind", "ours"},
                       {"suite", "v1"},
                       {"model", "Example Board 2 'B' 1/2"},
                       {"governor", "schedutil"},
                       {"cur_mhz", "600"},
                       {"min_mhz", "600"},
                       {"max_mhz", "1500"},
                       {"throttled", "yes"},
                       {"temp_c", "45.7"},
                       {"march", "cortex-a72"},
                       {"tz", "UTC"},
                       {"cache_l1d", "32K"},
                       {"cache_l2", "512K"}};
  EXPECT_EQ(gather(s), want);
  // Nothing there: what the runner knows itself.
  s.sysroot = root + "/none";
  s.host.clear();
  s.suite.clear();
  s.march.clear();
  // host and march vanish when empty, but suite becomes "unknown"; the other four need no file.
  const Fields bare = {{"cpus", "4"},
                       {"omp_threads", "2"},
                       {"omp_bind", "ours"},
                       {"suite", "unknown"},
                       {"tz", "UTC"}};
  EXPECT_EQ(gather(s), bare);
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

}  // namespace
}  // namespace benchlog::state
