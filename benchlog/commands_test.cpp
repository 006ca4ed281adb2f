// benchlog's commands as a user runs them: the binary on the test logs,
// its standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "derive.h"
#include "logparse.h"
#include "output.h"

namespace {

const std::string kData = BENCHLOG_TESTDATA;

struct Result {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder of the test's own, removed at the end.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/benchlog-commands-XXXXXX";
    dir_ = mkdtemp(name) ? name : "";
  }
  ~Scratch() {
    if (!dir_.empty()) [[maybe_unused]]
      int rc = system(("rm -rf '" + dir_ + "'").c_str());
  }
  const std::string &dir() const { return dir_; }
  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::string dir_;
};

// Runs `benchlog ARGS` through the shell (ARGS may hold redirections and
// environment assignments go in `env`).
Result run_benchlog(const std::string &args, const std::string &env = "") {
  Scratch s;
  const std::string errFile = s.dir() + "/stderr";
  const std::string cmd = env + (env.empty() ? "" : " ") + std::string(BENCH_EMULATOR) + " " +
                          BENCHLOG_BIN + " " + args + " 2>" + errFile;
  Result r;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read(errFile);
  return r;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- benchlog json --lines ----

TEST(JsonLines, SameRecordsAndFiguresAsTheDocumentOneLineEach) {
  for (const char *shareSafe : {"", "--share-safe "}) {
    const std::string paths = kData + "/native " + kData + "/armv7a/Brasmoor.txt";
    const Result doc = run_benchlog(std::string("json ") + shareSafe + paths);
    const Result lines = run_benchlog(std::string("json --lines ") + shareSafe + paths);
    ASSERT_EQ(doc.status, 0) << doc.err;
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, doc.err);
    const auto j = nlohmann::ordered_json::parse(doc.out);
    ASSERT_FALSE(lines.out.empty());
    EXPECT_EQ(lines.out.back(), '\n');
    const std::vector<std::string> l = lines_of(lines.out);
    ASSERT_EQ(l.size(), j["records"].size() + 1);
    EXPECT_EQ(l[0], std::string("{\"schema_version\": 1, \"share_safe\": ") +
                        (*shareSafe ? "true" : "false") + "}");
    size_t figure = 0;
    for (size_t i = 1; i < l.size(); i++) {
      const auto line = nlohmann::ordered_json::parse(l[i]);
      ASSERT_EQ(line.size(), 2u) << l[i];
      EXPECT_EQ(line.begin().key(), "record");
      EXPECT_EQ(line["record"], j["records"][i - 1]);
      // A figure is the document's without the keys its record holds.
      for (const auto &f : line["figures"]) {
        ASSERT_LT(figure, j["figures"].size());
        nlohmann::ordered_json whole = j["figures"][figure];
        for (const char *key : {"file", "record", "program", "build", "start", "end", "machine_key",
                                "machine", "verdict", "emulated"}) {
          EXPECT_EQ(whole[key], line["record"][key]) << key;
          whole.erase(key);
          EXPECT_FALSE(f.contains(key)) << key;
        }
        EXPECT_EQ(f, whole) << figure;
        EXPECT_EQ(f.begin().key(), "measurement");
        figure++;
      }
    }
    EXPECT_EQ(figure, j["figures"].size());
    EXPECT_GT(figure, 100u);
  }
}

// The thinned form with room for every record of every series is the
// lines form itself.
TEST(JsonLines, ThinnedWithRoomForEveryRecordIsTheLinesForm) {
  const std::string history = kData + "/../../tools/testdata/report/history";
  for (const char *shareSafe : {"", "--share-safe "}) {
    const std::string paths = kData + "/native " + kData + "/armv7a " + history;
    const Result lines = run_benchlog(std::string("json --lines ") + shareSafe + paths);
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_GT(lines_of(lines.out).size(), 20u);
    // The whole range of counts: 2^63 and 2^64 - 1 keep every record too.
    for (const char *n : {"20", "9223372036854775808", "18446744073709551615"}) {
      SCOPED_TRACE(n);
      const Result thin =
          run_benchlog(std::string("json --lines --thin ") + n + " " + shareSafe + paths);
      EXPECT_EQ(thin.status, lines.status);
      EXPECT_EQ(thin.err, lines.err);
      EXPECT_EQ(thin.out, lines.out);
    }
  }
}

// tools/testdata/report/history holds nine korrantis records of one
// machine: #1 10:00 and #2 11:00 on Dec 22 (suite=a), #3 and #4 cut short
// on Dec 23 (09:00, 10:00), #5 Dec 22 12:00 (suite=b), #6 Dec 23 10:00
// (suite=b), #7 Dec 24 08:00, #8 Dec 21 08:00 (suite=a), #9 Dec 22 13:00
// with host=lab.  Each has its own first figure, so which record a line
// carries shows.
TEST(JsonLines, ThinnedKeepsTheFirstRecordsTheLatestAndEachDatesLatest) {
  const std::string history = kData + "/../../tools/testdata/report/history";
  const std::string series =
      R"({"series":{"program":"korrantis","machine_key":"x86-amd-epyc-15","build":"Linux/Intel v1.0","emulated":false,"host":null,"cpus":null})";
  struct Case {
    const char *options;
    // Record lines by record number (0: a line of the series' dates), in
    // order, after the header; then the count of what was left out.
    std::vector<int> records;
    std::vector<const char *> dates;  // the dated lines' starts, in order
    std::vector<int> dateRecords;     // the records whose figures they hold
    std::string leftOut;
  } cases[] = {
      // #1 the first, #3 the first cut short, #9 the first of host lab;
      // then #7, the latest; Dec 22's latest is #5, Dec 23's #6 (the later
      // of two at 10:00), Dec 21's #8.
      {"--thin 1",
       {1, 3, 9, 7, 0, 0, 0},
       {"2026-12-22T12:00:00", "2026-12-23T10:00:00", "2026-12-21T08:00:00"},
       {5, 6, 8},
       series +
           R"(,"left_out":5,"not_passed":1,"first_start":"2026-12-21T08:00:00","suites":{"a":2,"b":2}})"},
      {"--thin 2",
       {1, 2, 3, 4, 9, 7, 0, 0, 0},
       {"2026-12-22T12:00:00", "2026-12-23T10:00:00", "2026-12-21T08:00:00"},
       {5, 6, 8},
       series +
           R"(,"left_out":3,"not_passed":0,"first_start":"2026-12-21T08:00:00","suites":{"a":1,"b":2}})"},
      // Share-safe output has no host: #9 is of the one series, and the
      // latest of Dec 22.
      {"--thin 1 --share-safe",
       {1, 3, 7, 0, 0, 0},
       {"2026-12-23T10:00:00", "2026-12-21T08:00:00", "2026-12-22T13:00:00"},
       {6, 8, 9},
       series +
           R"(,"left_out":6,"not_passed":1,"first_start":"2026-12-21T08:00:00","suites":{"a":2,"b":2}})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    const bool shareSafe = std::string(c.options).find("share") != std::string::npos;
    const Result all =
        run_benchlog(std::string("json --lines ") + (shareSafe ? "--share-safe " : "") + history);
    const Result thin = run_benchlog(std::string("json --lines ") + c.options + " " + history);
    ASSERT_EQ(thin.status, 0) << thin.err;
    const std::vector<std::string> full = lines_of(all.out), got = lines_of(thin.out);
    ASSERT_EQ(full.size(), 10u);
    ASSERT_EQ(got.size(), 1 + c.records.size() + 1);
    EXPECT_EQ(got[0], full[0]);
    size_t date = 0;
    for (size_t i = 0; i < c.records.size(); i++) {
      if (c.records[i]) {
        // Byte for byte the record's line of the lines form.
        EXPECT_EQ(got[1 + i], full[c.records[i]]) << i;
        continue;
      }
      const auto line = nlohmann::ordered_json::parse(got[1 + i]);
      ASSERT_EQ(line.size(), 3u) << got[1 + i];
      EXPECT_EQ(line["series"], nlohmann::ordered_json::parse(series + "}")["series"]);
      EXPECT_EQ(line["start"], c.dates[date]);
      EXPECT_EQ(line["figures"],
                nlohmann::ordered_json::parse(full[c.dateRecords[date]])["figures"]);
      date++;
    }
    EXPECT_EQ(date, c.dates.size());
    EXPECT_EQ(got.back(), c.leftOut);
  }
}

TEST(JsonLines, ThinNeedsTheLinesFormAndACount) {
  const std::string log = kData + "/native/Korrantis.txt";
  for (const char *args : {"json --thin 2 ", "json --lines --thin 0 ", "json --lines --thin x "}) {
    const Result r = run_benchlog(args + log);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args;
    EXPECT_NE(r.err.find("--thin"), std::string::npos) << args << r.err;
  }
}

// The runner's commands: a saved state that begin did not write is refused
// in words, never a crash; an output that cannot be written is status 2.
TEST(Failures, StateCommandsRefuseForeignStatesAndCheckTheirOutput) {
  Scratch s;
  const std::string state = "state end --sysroot " + s.dir() + " --results " + s.dir() +
                            " --status 0 --saved " + s.dir() + "/saved";
  const std::string head =
      "benchlog state end: " + s.dir() + "/saved is not a saved state of benchlog state begin";
  struct Case {
    std::string saved, said;
  } cases[] = {
      {R"({"log":"Quennick.txt","fields":[],"before":0,"t0":"soon"})",
       head + ": its t0 is not a number of seconds\n"},
      {R"({"log":"Quennick.txt","fields":[],"before":0,"t0":null})",
       head + ": its t0 is not a number of seconds\n"},
      {R"({"log":"Quennick.txt","fields":[],"before":"12","t0":5})",
       head + ": its before is not a whole number of bytes\n"},
      {R"({"log":"Quennick.txt","fields":[],"before":-1,"t0":5})",
       head + ": its before is not a whole number of bytes\n"},
      {R"({"log":"Quennick.txt","fields":[],"before":1.5,"t0":5})",
       head + ": its before is not a whole number of bytes\n"},
      {R"({"log":"Quennick.txt","before":0,"t0":5})", head + "\n"},
  };
  for (const Case &c : cases) {
    s.write("saved", c.saved);
    const Result r = run_benchlog(state);
    EXPECT_EQ(r.status, 2) << c.saved;
    EXPECT_EQ(r.err, c.said) << c.saved;
    struct stat st;
    EXPECT_NE(stat((s.dir() + "/runs.jsonl").c_str(), &st), 0) << c.saved;
  }
  // A saved state of begin's own is taken.
  s.write("saved", R"({"log":"Quennick.txt","fields":[],"before":0,"t0":5})");
  EXPECT_EQ(run_benchlog(state).status, 0);

  const std::string begin = "state begin --sysroot " + s.dir() + " --bindir " + s.dir() +
                            " --results " + s.dir() +
                            " --program quennick --binary quennick --label L --step 1/1 --note " +
                            s.dir() + "/note --save " + s.dir() + "/saved";
  EXPECT_EQ(run_benchlog(begin + " >/dev/null").status, 0);
  const Result full = run_benchlog(begin + " >/dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err.find("benchlog: the output could not be written"), 0u) << full.err;
}

// A numeric option out of its range is refused with the range it takes.
TEST(Failures, NumbersOutOfRangeAreRefusedInWords) {
  const std::string log = kData + "/native/Korrantis.txt";
  const std::string thin =
      "--thin: needs a whole number from 1 to 18446744073709551615 (the records of each series "
      "to keep), not ";
  const std::string gate =
      "--fail-above: needs a number of percent, 0 or more (how much slower than the first column "
      "a figure may be), not ";
  const std::string noisy =
      "--noisy: needs a number of percent, 0 or more (the spread that makes a figure noisy), not ";
  const std::string latest =
      "--latest: needs a whole number from 1 to 2147483647 (how many of the latest run dates "
      "count), not ";
  struct Case {
    std::string args, said;
  } cases[] = {
      {"json --lines --thin 0", thin + "0"},
      {"json --lines --thin -1", thin + "-1"},
      {"json --lines --thin 2.5", thin + "2.5"},
      {"json --lines --thin 18446744073709551616", thin + "18446744073709551616"},
      {"compare --fail-above -5", gate + "-5"},
      {"compare --fail-above 5%", gate + "5%"},
      {"show --noisy -1", noisy + "-1"},
      {"steps --fail-on-step --latest 0", latest + "0"},
      {"steps --fail-on-step --latest 2147483648", latest + "2147483648"},
  };
  for (const Case &c : cases) {
    const Result r = run_benchlog(c.args + " " + log);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_EQ(r.err, c.said + "\nRun with --help for more information.\n") << c.args;
  }
  // The ends of the ranges are taken (compare's own check refuses a
  // threshold that is not finite).
  for (const char *args : {"compare --fail-above 0", "compare --fail-above 2.5",
                           "json --lines --thin 1", "steps --latest 2147483647"}) {
    const Result r = run_benchlog(std::string(args) + " " + log);
    EXPECT_EQ(r.err.find("needs a"), std::string::npos) << args << r.err;
    EXPECT_EQ(r.err.find("Run with --help"), std::string::npos) << args << r.err;
  }
  const Result inf = run_benchlog("compare --fail-above inf " + log);
  EXPECT_EQ(inf.status, 2);
  EXPECT_EQ(inf.err, "benchlog: compare: --fail-above: not a finite number\n");
}

}  // namespace

// ---- --share-safe ----

TEST(ShareSafe, LogsNamedWithinTheFoldersGivenAndNoHost) {
  // A run folder whose note and index name the host.
  Scratch s;
  const std::string suite = std::string(BENCHLOG_TESTDATA) + "/../../tools/testdata/report/suite";
  std::string log = read(suite + "/Brasmoor.txt");
  for (size_t p; (p = log.find(" tz=UTC")) != std::string::npos;) log.replace(p, 7, " host=Q");
  std::string index = read(suite + "/runs.jsonl");
  for (size_t p; (p = index.find("\"fields\": {")) != std::string::npos;)
    index.replace(p, 11, "\"fields\":{\"host\": \"Q\", ");
  ASSERT_EQ(mkdir((s.dir() + "/results").c_str(), 0755), 0);
  s.write("results/Brasmoor.txt", log);
  s.write("results/runs.jsonl", index);

  const Result plain = run_benchlog("json " + s.dir() + "/results/");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"file\":\"" + s.dir() + "/results/Brasmoor.txt\""), std::string::npos);
  EXPECT_NE(plain.out.find("host=Q"), std::string::npos);
  EXPECT_NE(plain.out.find("\"host\":\"Q\""), std::string::npos);

  struct Case {
    std::string args, file;
  };
  const std::vector<Case> cases = {
      {s.dir() + "/results/", "results/Brasmoor.txt"},
      {s.dir() + "/results/Brasmoor.txt", "Brasmoor.txt"},
      {"results", "results/Brasmoor.txt"},
      {"results/.", "results/Brasmoor.txt"},
      {".", "results/Brasmoor.txt"},
  };
  for (const Case &c : cases) {
    for (const char *form : {"json", "json --lines"}) {
      SCOPED_TRACE(std::string(form) + " " + c.args);
      const Result r = run_benchlog(std::string(form) + " --share-safe " + c.args,
                                    "cd '" +
                                        (c.args[0] == '/' ? "/"
                                         : c.args == "."  ? s.dir() + "/results"
                                                          : s.dir()) +
                                        "' &&");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.find(s.dir()), std::string::npos);
      EXPECT_EQ(r.out.find("host=Q"), std::string::npos);
      // No host's name: the series has "host":null.
      EXPECT_EQ(r.out.find("\"host\":\""), std::string::npos);
      EXPECT_NE(r.out.find("\"host\":null"), std::string::npos);
      EXPECT_NE(r.out.find("\"file\":\"" + c.file + "\""), std::string::npos)
          << r.out.substr(0, 300);
      // The rest of the note and of the index entry stays.
      EXPECT_NE(r.out.find("cache_l3=32768K"), std::string::npos);
      EXPECT_NE(r.out.find("\"compiler\":"), std::string::npos);
    }
  }
  const Result csv = run_benchlog("csv --share-safe " + s.dir() + "/results");
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out.find(s.dir()), std::string::npos);
  EXPECT_NE(csv.out.find("\nresults/Brasmoor.txt,1,brasmoor,"), std::string::npos);
}

// ---- Failures are said, with status 2 ----

TEST(Failures, OutputThatCannotBeWrittenIsAnError) {
  const std::string log = kData + "/native/Ostrelle.txt";
  for (const std::string &args :
       {"list " + log, "show " + log, "csv " + log, "json " + log, "json --lines " + log,
        "compare " + log, "check " + log, std::string("--version")}) {
    SCOPED_TRACE(args);
    const Result r = run_benchlog(args + " >/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("benchlog: the output could not be written"), std::string::npos) << r.err;
  }
}

TEST(Failures, CheckOfNoRecordsIsNoPass) {
  Scratch s;
  s.write("passwd", "root:x:0:0:root:/root:/bin/bash\n");
  ASSERT_EQ(mkdir((s.dir() + "/empty").c_str(), 0755), 0);
  for (const std::string &path : {s.dir() + "/empty", s.dir() + "/passwd", std::string("/dev/null"),
                                  "--program dravolt " + kData + "/native/Ostrelle.txt"}) {
    SCOPED_TRACE(path);
    const Result r = run_benchlog("check " + path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "0 records checked: no records read\n");
    EXPECT_NE(r.err.find("benchlog: check: no records in the paths given"), std::string::npos)
        << r.err;
  }
}

TEST(Failures, ShowOfARecordTheLogsDoNotHold) {
  const Result r = run_benchlog("show --record 9 " + kData + "/native/Ostrelle.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "benchlog: show: no record 9 in the logs given\n");
  const Result one = run_benchlog("show --record 1 " + kData + "/native/Ostrelle.txt");
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out.substr(0, 16), "Ostrelle.txt#1  ");
}

// runs.jsonl beside the logs is read only when it is a regular file: a
// FIFO there would wait for a writer for ever, a link to /dev/zero would
// never end its one line.  The logs are read all the same.
TEST(Failures, RunsIndexThatIsNoRegularFileIsLeftUnread) {
  Scratch s;
  s.write("Brasmoor.txt", read(kData + "/native/Brasmoor.txt"));
  const Result plain = run_benchlog("list '" + s.dir() + "'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const bool fifo : {true, false}) {
    const std::string runs = s.dir() + "/runs.jsonl";
    unlink(runs.c_str());
    ASSERT_EQ(fifo ? mkfifo(runs.c_str(), 0600) : symlink("/dev/zero", runs.c_str()), 0);
    const Result r = run_benchlog("list '" + s.dir() + "'", "timeout 60");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err,
              "benchlog: " + runs + ": not a regular file; the runs it would note are not read\n");
  }
}

TEST(Failures, VersionIsAnswered) {
  const Result r = run_benchlog("--version");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 24), "benchlog, suite version ");
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

// A log of `copies` real records of each native log, large enough that the
// document's figures go to the temporary file.
std::string big_log(int copies) {
  std::string one;
  for (const char *name : {"Brasmoor.txt", "Cindral.txt", "Korrantis.txt", "Mirevand.txt"})
    one += read(kData + "/native/" + name);
  std::string text;
  for (int i = 0; i < copies; i++) text += one;
  return text;
}

TEST(Failures, JsonDocumentWithoutItsTemporaryFileFailsAndLinesNeedNone) {
  Scratch s;
  const std::string log = s.write("Big.txt", big_log(50));
  const std::string tmp = s.dir() + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  // With a temporary folder: the same figures as the lines form.
  const Result doc = run_benchlog("json " + log, "TMPDIR=" + tmp);
  ASSERT_EQ(doc.status, 0) << doc.err;
  const auto j = nlohmann::json::parse(doc.out);
  const Result lines = run_benchlog("json --lines " + log, "TMPDIR=/nonexistent");
  ASSERT_EQ(lines.status, 0) << lines.err;
  size_t figures = 0, line = 0;
  for (const std::string &l : lines_of(lines.out)) {
    if (!line++) continue;
    const auto record = nlohmann::json::parse(l);
    for (nlohmann::json f : record["figures"]) {
      ASSERT_LT(figures, j["figures"].size());
      for (const char *key : {"file", "record", "program", "build", "start", "end", "machine_key",
                              "machine", "verdict", "emulated"})
        f[key] = record["record"][key];
      ASSERT_EQ(f, j["figures"][figures]) << figures;
      figures++;
    }
  }
  EXPECT_EQ(figures, j["figures"].size());
  // More figure text than is kept in memory.
  EXPECT_GT(doc.out.size() - doc.out.find("\n\"figures\": ["), size_t(4) << 20);

  struct Case {
    const char *what, *env, *message;
  };
  for (const Case &c : std::vector<Case>{
           {"no temporary folder", "TMPDIR=/nonexistent",
            "benchlog: json: no temporary file for the figures in /nonexistent: No such file"},
           {"temporary file cannot grow", "trap '' XFSZ; ulimit -f 200;",
            "benchlog: json: the figures' temporary file in "}}) {
    SCOPED_TRACE(c.what);
    const Result r = run_benchlog("json " + log, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
    EXPECT_NE(r.err.find("the output is incomplete"), std::string::npos) << r.err;
    // The document cannot pass for a whole one with fewer figures.
    EXPECT_FALSE(nlohmann::json::accept(r.out));
    const std::string lost = "\nbenchlog json: figures lost, the document is incomplete: ";
    const size_t said = r.out.rfind(lost);
    ASSERT_NE(said, std::string::npos) << r.out.substr(r.out.size() - 200);
    const std::string why = std::string(c.message).substr(strlen("benchlog: json: "));
    EXPECT_EQ(r.out.substr(said + lost.size(), why.size()), why);
  }
}

TEST(Failures, NulBytesAreReplacedNeverCutALine) {
  std::string log = read(kData + "/native/Ostrelle.txt");
  const size_t model = log.find("AMD", log.find("model name"));
  ASSERT_NE(model, std::string::npos);
  log.insert(model + 3, 1, '\0');
  const size_t build = log.find("Linux/Intel v1.0");
  log.insert(build + 5, 1, '\0');
  Scratch s;
  const std::string path = s.write("Ostrelle.txt", log);
  const std::string fffd = "\xEF\xBF\xBD";

  const Result csv = run_benchlog("csv " + path);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = lines_of(csv.out);
  ASSERT_EQ(rows.size(), 1u + 12u);
  for (size_t i = 1; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].find('\0'), std::string::npos);
    EXPECT_NE(rows[i].find(",Linux" + fffd + "/Intel v1.0,"), std::string::npos) << rows[i];
    EXPECT_NE(rows[i].find(",AMD" + fffd + " EPYC (15 CPUs),"), std::string::npos) << rows[i];
    EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 17);
  }
  for (const char *form : {"json", "json --lines"}) {
    const Result json = run_benchlog(std::string(form) + " " + path);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"build\":\"Linux\\u0000/Intel v1.0\""), std::string::npos);
    EXPECT_NE(json.out.find("model name\\t: AMD\\u0000 EPYC"), std::string::npos);
  }
  for (const char *text : {"list", "show", "check", "compare"}) {
    SCOPED_TRACE(text);
    const Result r = run_benchlog(std::string(text) + " " + path);
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
    EXPECT_NE(r.out.find("Linux" + fffd + "/Intel v1.0"), std::string::npos) << r.out;
  }
}

TEST(Failures, ControlBytesReachATerminalEscapedAndCsvAndJsonAsTheyAre) {
  // A log whose note, processor name and file name hold escape sequences
  // (clear the screen, retitle the window, an 8-bit CSI).
  std::string log = read(kData + "/native/Ostrelle.txt");
  const size_t model = log.find("AMD", log.find("model name"));
  ASSERT_NE(model, std::string::npos);
  log.insert(model + 3, "\x1b]0;owned\x07");
  const size_t note = log.find("Additional information - ");
  ASSERT_NE(note, std::string::npos);
  log.insert(note + 25,
             "\x1b[2J\xc2\x9b"
             "31m\t\x7f");
  Scratch s;
  const std::string path = s.write("Ostrelle\x1b[1m.txt", log);
  const std::string quoted = "'" + path + "'";
  for (const char *text : {"list", "show", "check", "compare"}) {
    SCOPED_TRACE(text);
    const Result r = run_benchlog(std::string(text) + " " + quoted);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char c : r.out)
      ASSERT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
          << static_cast<int>(static_cast<unsigned char>(c)) << " in " << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
    if (std::string(text) != "check") {
      EXPECT_NE(r.out.find("AMD\\x1b]0;owned\\x07 EPYC"), std::string::npos) << r.out;
    }
    if (std::string(text) != "compare") {
      EXPECT_NE(r.out.find("Ostrelle\\x1b[1m.txt#1"), std::string::npos) << r.out;
    }
    if (std::string(text) == "list") {
      EXPECT_NE(r.out.find("\\x1b[2J\\xc2\\x9b31m\\x09\\x7f"), std::string::npos) << r.out;
    }
  }
  const Result csv = run_benchlog("csv " + quoted);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("AMD\x1b]0;owned\x07 EPYC"), std::string::npos) << csv.out;
  const Result json = run_benchlog("json --lines " + quoted);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\\u001b[2J\xc2\x9b"
                          "31m\\t\x7f"),
            std::string::npos)
      << json.out;
}

// ---- compare ----

TEST(Compare, MannWhitneyPValuesAsComputedIndependently) {
  // The references were computed apart from this code, in Python: U by
  // counting pairs, the exact p by enumerating every split of the pooled
  // values, the normal approximation with tie and continuity corrections.
  struct Case {
    const char *what;
    std::vector<double> a, b;
    double p;
  };
  const std::vector<Case> cases = {
      {"exact, no ties",
       {10.1, 11.3, 9.8, 12.0, 10.7},
       {9.1, 9.5, 10.0, 8.7, 9.9, 9.3},
       0.017316017316017316},
      {"ties: normal approximation",
       {5, 5, 6, 7, 7, 7, 8},
       {4, 5, 5, 6, 6, 6, 3, 4, 5},
       0.02587738106921728},
      {"each side one value",
       {100, 100, 100, 100, 100},
       {80, 80, 80, 80, 80},
       0.003976751709788652},
      {"every b below every a", {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 2.0 / 252},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(benchlog::mann_whitney_p(c.a, c.b), c.p, 1e-12);
    EXPECT_NEAR(benchlog::mann_whitney_p(c.b, c.a), c.p, 1e-12);
  }
  EXPECT_EQ(benchlog::mann_whitney_p({1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}), 1.0);
}

TEST(Compare, ThreeSignificantDigits) {
  const std::vector<std::pair<double, const char *>> cases = {
      {0.004123, "0.00412"},  {0.953, "0.953"}, {1.0, "1.00"},    {1.024, "1.02"},
      {9.996, "10.0"},        {12.34, "12.3"},  {99.96, "100"},   {123.4, "123"},
      {38830641, "38830641"}, {0, "0"},         {-0.5, "-0.500"}, {0.09996, "0.100"}};
  for (const auto &[v, text] : cases) EXPECT_EQ(benchlog::three_digits(v), text) << v;
}

// ostrelle records whose 1-thread Dhrystones per second are `values`.
std::string ostrelle_records(const std::vector<long> &values) {
  const std::string one = read(kData + "/native/Ostrelle.txt");
  std::string log;
  for (long v : values) {
    std::string r = one;
    const size_t p = r.find(" 38830641 ");
    char text[16];
    snprintf(text, sizeof text, " %8ld ", v);
    r.replace(p, 10, text);
    log += r;
  }
  return log;
}

TEST(Compare, ByFieldRecordPicksPValuesAndFailAbove) {
  Scratch s;
  for (const char *d : {"/a", "/b", "/mixed"}) ASSERT_EQ(mkdir((s.dir() + d).c_str(), 0755), 0);
  s.write("a/Ostrelle.txt", ostrelle_records({38830641, 38830000, 38831000, 38829000, 38832000}));
  // 20 % slower, every record below every one of a: p = 2/252.
  s.write("b/Ostrelle.txt", ostrelle_records({31064513, 31060000, 31070000, 31050000, 31080000}));
  // 20 % slower in the median, but two records faster than all of a.
  s.write("mixed/Ostrelle.txt",
          ostrelle_records({31064513, 45000000, 30000000, 46000000, 31000000}));
  const std::string a = s.dir() + "/a", b = s.dir() + "/b", mixed = s.dir() + "/mixed";
  const std::string row = "ostrelle Dhrystones per Second, 1 thread (Dhrys/sec)";

  // A column per PATH, of one machine and build as of several; --by
  // splits further.
  Result r = run_benchlog("compare " + a + " " + b);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("Cells")),
            "[1] " + a + ", 5 records\n[2] " + b + ", 5 records\n")
      << r.out;
  EXPECT_NE(r.out.find("\n\nostrelle: [1] [2] AMD EPYC (15 CPUs) / Linux/Intel v1.0\n"),
            std::string::npos)
      << r.out;
  r = run_benchlog("compare --by file " + a + " " + b);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[2] " + b + ", file=" + b + "/Ostrelle.txt, 5 records\n"),
            std::string::npos)
      << r.out;
  const size_t at = r.out.find("\n" + row + " ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
  // Median, range and spread (the scaled median absolute deviation over
  // the median: 641 * 1.4826 / 38830641 = 0.0024 %).
  EXPECT_NE(line.find(" 38830641 [38829000-38832000] 0.0 %  "), std::string::npos) << line;
  const std::string cell = "  31064513 [31050000-31080000] 0.0 % x0.800 p=0.008";
  EXPECT_EQ(line.substr(line.size() - cell.size()), cell) << line;
  // 1064513 * 1.4826 / 31064513 = 5.08 %.
  r = run_benchlog("compare " + a + " " + mixed);
  EXPECT_NE(r.out.find("  31064513 [30000000-46000000] 5.1 % x0.800 p="), std::string::npos)
      << r.out;

  struct Case {
    std::string what, args;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"slower, significant", "--fail-above 10 " + a + " " + b, 1,
       "\n1 figure slower than [1] by more than 10%:\n  [2] " + row +
           ": x0.800 p=0.008, 20.0% slower\n"},
      {"slower, less than the limit", "--fail-above 25 " + a + " " + b, 0,
       "\nNo figure slower than [1] by more than 25%.\n"},
      {"slower median, not significant", "--fail-above 10 " + a + " " + mixed, 0,
       "\nNo figure slower than [1] by more than 10%.\n"},
      {"faster is never slower", "--fail-above 10 " + b + " " + a, 0,
       "\nNo figure slower than [1] by more than 10%.\n"},
      {"one record each: outright",
       "--fail-above 10 --record " + a + "/Ostrelle.txt#1 --record b/Ostrelle.txt#2 " + a + " " + b,
       1, "  [2] " + row + ": x0.800, 20.0% slower\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    r = run_benchlog("compare --by file " + c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }

  // Picked records only, each named as given or by its last parts.
  r = run_benchlog("compare --by file,record --record a/Ostrelle.txt#2 --record Ostrelle.txt#5 " +
                   a + " " + b);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[1] " + a + ", file=" + a + "/Ostrelle.txt, record=2, 1 record\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("record=5, 1 record\n[3] "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[4]"), std::string::npos) << r.out;

  for (const auto &[args, message] : std::vector<std::pair<std::string, std::string>>{
           {"--record a/Ostrelle.txt#9 " + a,
            "benchlog: compare: no record a/Ostrelle.txt#9 in the logs given\n"},
           {"--record Ostrelle.txt " + a,
            "benchlog: compare: --record Ostrelle.txt: not FILE#N (e.g. results/Ostrelle.txt#2)\n"},
           {"--record Ostrelle.txt#x " + a,
            "benchlog: compare: --record Ostrelle.txt#x: not FILE#N (e.g. "
            "results/Ostrelle.txt#2)\n"}}) {
    r = run_benchlog("compare " + args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err, message);
  }
}

TEST(Compare, ByRunIndexFieldsAndTimesWhereLongerIsSlower) {
  // The suite fixture's run index gives cpus; share-safe output has no host
  // to split by.
  const std::string suite = std::string(BENCHLOG_TESTDATA) + "/../../tools/testdata/report/suite";
  Result r = run_benchlog("compare --program ostrelle --by cpus,host " + suite);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("/ Linux/Intel v1.0, cpus=11, host=-, 1 record\n"), std::string::npos)
      << r.out;

  Scratch s;
  std::string slow = read(kData + "/native/Ostrelle.txt");
  slow.replace(slow.find("     0.82 "), 10, "     1.64 ");
  const std::string fast = s.write("Fast.txt", read(kData + "/native/Ostrelle.txt"));
  const std::string slowPath = s.write("Slow.txt", slow);
  r = run_benchlog("compare --by file --fail-above 50 " + fast + " " + slowPath);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("  [2] ostrelle Seconds, 1 thread (seconds): x2.00, 100% slower\n"),
            std::string::npos)
      << r.out;
  r = run_benchlog("compare --by file --fail-above 50 " + slowPath + " " + fast);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The records of a log, each as its own text.
std::vector<std::string> record_texts(const std::string &path) {
  const std::string log = read(path);
  std::vector<std::string> texts;
  benchlog::parse_text(
      log, path,
      [&](benchlog::Record &&r) {
        texts.push_back(log.substr(r.startOffset, r.endOffset - r.startOffset));
      },
      nullptr);
  return texts;
}

// The text of `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The lines of one block of the table: from the program's heading to the
// blank line after it.
std::vector<std::string> block_of(const std::string &out, const std::string &program) {
  std::vector<std::string> block;
  bool in = false;
  for (const std::string &line : lines_of(out)) {
    if (!in && line.rfind(program + ":", 0) == 0) in = true;
    if (in && line.empty()) break;
    if (in) block.push_back(line);
  }
  return block;
}

// Two folders of a suite run's brasmoor records (its Linux/Intel and
// Double Precision builds, one record each), in either order: a column
// per folder, each build against the same build of the first.
TEST(Compare, EachPathAColumnEachBuildAgainstItsOwn) {
  const auto records = record_texts(kData + "/../../tools/testdata/report/suite/Brasmoor.txt");
  ASSERT_EQ(records.size(), 3u);
  const std::string &intel = records[0], &dp = records[1];
  Scratch s;
  for (const char *d : {"/a", "/b"}) ASSERT_EQ(mkdir((s.dir() + d).c_str(), 0755), 0);
  s.write("a/Brasmoor.txt", intel + dp);
  s.write("b/Brasmoor.txt", dp + replaced(intel, " 1T     1334 ", " 1T     2668 "));
  const std::string a = s.dir() + "/a", b = s.dir() + "/b";
  const Result r = run_benchlog("compare " + a + " " + b);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("Cells")),
            "[1] " + a + ", 2 records\n[2] " + b + ", 2 records\n");
  // Share-safe: the columns named without the folders above the paths.
  const Result safe = run_benchlog("compare --share-safe " + a + "/ " + b + "/Brasmoor.txt");
  ASSERT_EQ(safe.status, 0) << safe.err;
  EXPECT_EQ(
      safe.out.substr(0, safe.out.find("Cells")),
      std::string(benchlog::kShareSafeLine) + "\n[1] a, 2 records\n[2] Brasmoor.txt, 2 records\n");
  EXPECT_EQ(safe.out.find(s.dir()), std::string::npos);
  const std::vector<std::string> block = block_of(r.out, "brasmoor");
  ASSERT_EQ(block.size(), 28u) << r.out;
  const std::string machine = "Example Cloud Machine, AMD EPYC (15 CPUs)";
  EXPECT_EQ(block[0], "brasmoor:");
  EXPECT_EQ(block[1], "  [1a] [2b] " + machine + " / Linux/Intel v1.0");
  EXPECT_EQ(block[2], "  [1b] [2a] " + machine + " / Double Precision v1.0");
  EXPECT_EQ(block[3].substr(0, 6), "figure");
  EXPECT_NE(block[3].find(" [1a]   [1b]         [2a]        [2b]"), std::string::npos) << block[3];
  // The double-precision build's figures of b against a's, the Intel
  // build's likewise: every ratio 1, but the one figure doubled.
  EXPECT_EQ(block[4],
            "brasmoor 2 Ops/Word 12.8, 1 thread (MFLOPS)     1334   4012   4012 x1.00  2668 x2.00");
  for (size_t i = 5; i < block.size(); i++) {
    SCOPED_TRACE(block[i]);
    const std::string &line = block[i];
    EXPECT_EQ(line.size() - line.rfind(" x1.00"), 6u);
    size_t n = 0;
    for (size_t at = line.find(" x"); at != std::string::npos; at = line.find(" x", at + 1)) n++;
    EXPECT_EQ(n, 2u);
    EXPECT_NE(line.find(" x1.00  "), std::string::npos);
  }
}

// The gate holds each series of a later column against the same series of
// the first, and fails on a figure slowed or missing; where it cannot
// judge it says why and ends with status 2.
TEST(Compare, GateHoldsLikeWithLike) {
  const std::string suite = kData + "/../../tools/testdata/report/suite";
  const auto records = record_texts(suite + "/Brasmoor.txt");
  ASSERT_EQ(records.size(), 3u);
  const std::string &intel = records[0], &dp = records[1];
  // Stopped by a signal in its second row, after two figures.
  const std::string cut = intel.substr(0, intel.find(" 2T ") + 4 + 16) +
                          "\n Run interrupted by signal 2, figures above are those measured "
                          "before it\n";
  Scratch s;
  for (const char *d : {"base", "swapped", "slowed", "cut", "empty", "other"})
    ASSERT_EQ(mkdir((s.dir() + "/" + d).c_str(), 0755), 0);
  s.write("base/Brasmoor.txt", intel + dp);
  s.write("swapped/Brasmoor.txt", dp + intel);
  // The Intel build's first 1-thread figure 25 % lower.
  s.write("slowed/Brasmoor.txt", replaced(intel, " 1T     1334 ", " 1T     1000 ") + dp);
  s.write("cut/Brasmoor.txt", dp + cut);
  s.write("other/Brasmoor.txt", read(kData + "/armv7a/Brasmoor.txt"));
  const std::string notALog = s.write("notes.txt", "Not a results log.\n");
  auto in = [&](const std::string &d) { return s.dir() + "/" + d; };
  const std::string row1 = "brasmoor 2 Ops/Word 12.8, 1 thread (MFLOPS), Linux/Intel v1.0";
  struct Case {
    std::string what, args;
    int status;
    std::string out;      // the text after the table ("": none)
    std::string err;      // standard error, whole
    bool begins = false;  // out is how that text begins
  };
  const std::string none = "\nNo figure slower than [1] by more than 10%.\n";
  const std::vector<Case> cases = {
      {"identical, the builds in either order", in("base") + " " + in("swapped"), 0, none, ""},
      {"the same, the other way round", in("swapped") + " " + in("base"), 0, none, ""},
      {"split by file as well", "--by file " + in("base") + " " + in("swapped"), 0, none, ""},
      {"one figure slower", in("base") + " " + in("slowed"), 1,
       "\n1 figure slower than [1] by more than 10%:\n  [2] " + row1 + ": x0.750, 25.0% slower\n",
       ""},
      {"faster is never slower", in("slowed") + " " + in("base"), 0, none, ""},
      {"an interrupted record: its missing figures", in("base") + " " + in("cut"), 1,
       none + "\n16 figures of [1] missing from a later column:\n  [2] brasmoor 2 Ops/Word 12800, "
              "2 threads (MFLOPS), Linux/Intel v1.0\n  [2] brasmoor 32 Ops/Word 12.8, 2 threads "
              "(MFLOPS), Linux/Intel v1.0\n",
       "", true},
      {"one column", kData + "/native/Ostrelle.txt", 2, "",
       "benchlog: compare: --fail-above: the records given make one column; the gate needs two "
       "or more\n"},
      {"one PATH: a column per build, none in common", in("base"), 2, "",
       "benchlog: compare: --fail-above: [2] has no series (program, build, machine, emulated, "
       "CPU count) in common with [1]\n"},
      {"no series in common", in("base") + " " + in("other"), 2, "",
       "benchlog: compare: --fail-above: [2] has no series (program, build, machine, emulated, "
       "CPU count) in common with [1]\n"},
      {"an empty folder", in("base") + " " + in("empty"), 2, "",
       "benchlog: " + in("empty") + ": no results logs in this folder\n" +
           "benchlog: compare: --fail-above: " + in("empty") + " holds no records to compare\n"},
      {"a file that is no log", in("base") + " " + notALog, 2, "",
       "benchlog: " + notALog + ":1: skipped 1 line: text outside any record\n" +
           "benchlog: compare: --fail-above: " + notALog + " holds no records to compare\n"},
      {"a PATH that is not there", in("base") + " " + in("nothing"), 2, "",
       "benchlog: " + in("nothing") + ": cannot be read\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run_benchlog("compare --fail-above 10 " + c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    const size_t after = r.out.find("\n\n", r.out.rfind("\nbrasmoor "));
    if (c.out.empty())
      EXPECT_EQ(r.out.find("slower than [1]"), std::string::npos) << r.out;
    else if (c.begins)
      EXPECT_EQ(r.out.substr(after + 1, c.out.size()), c.out) << r.out;
    else
      EXPECT_EQ(r.out.substr(after + 1), c.out) << r.out;
  }
  // The later column's figures are all listed, in the order of [1]'s.
  const Result r = run_benchlog("compare --fail-above 10 " + in("base") + " " + in("cut"));
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines.back(), "  [2] brasmoor 32 Ops/Word 12800, 8 threads (MFLOPS), Linux/Intel v1.0");

  // Not a finite threshold, and one below 0: nothing read.
  for (const char *bad : {"nan", "-nan", "NaN"}) {
    const Result n = run_benchlog(std::string("compare --fail-above ") + bad + " " + in("base") +
                                  " " + in("swapped"));
    EXPECT_EQ(n.status, 2) << bad;
    EXPECT_EQ(n.out, "") << bad;
    EXPECT_EQ(n.err, "benchlog: compare: --fail-above: not a finite number\n") << bad;
  }
  const Result below = run_benchlog("compare --fail-above -1 " + in("base") + " " + in("swapped"));
  EXPECT_EQ(below.status, 2);
  EXPECT_EQ(below.out, "");
  EXPECT_NE(below.err.find("--fail-above"), std::string::npos) << below.err;
  // A --by field no record has splits nothing, as before.
  const Result by = run_benchlog("compare --by nosuch " + in("base") + " " + in("swapped"));
  EXPECT_EQ(by.status, 0) << by.err;
  EXPECT_NE(by.out.find("[2] " + in("swapped") + ", nosuch=-, 2 records\n"), std::string::npos)
      << by.out;
}

// Splits a table row at its runs of two or more blanks: the figure, then
// its cells.
std::vector<std::string> cells_of(const std::string &line) {
  std::vector<std::string> cells;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find("  ", at);
    if (end == std::string::npos) end = line.size();
    if (end > at) cells.push_back(line.substr(at, end - at));
    at = line.find_first_not_of(' ', end);
    if (at == std::string::npos) break;
  }
  return cells;
}

// A fleet's whole suite from three hosts (the suite fixture's records, a
// host each in the run index as the runner writes it, the third host's
// first 1-thread brasmoor figure halved): a column per host in every
// program's block, each later one with its ratio, against the first or
// the host named.
TEST(Compare, FleetHostsAColumnEach) {
  const std::string suite = kData + "/../../tools/testdata/report/suite";
  Scratch s;
  const std::vector<std::string> hosts = {"board-x1", "board-x2", "board-x3"};
  std::string dirs;
  for (const std::string &h : hosts) {
    ASSERT_EQ(mkdir((s.dir() + "/" + h).c_str(), 0755), 0);
    for (const char *log : {"Brasmoor.txt", "Quennick.txt", "Ostrelle.txt", "Dravolt.txt",
                            "Cindral.txt", "Korrantis.txt", "Mirevand.txt", "Tessivar.txt"}) {
      std::string text = read(suite + "/" + log);
      if (h == "board-x3") text = replaced(text, " 1T     1334 ", " 1T      667 ");
      s.write(h + "/" + log, text);
    }
    std::string index;
    for (const std::string &line : lines_of(read(suite + "/runs.jsonl")))
      index += replaced(line, "\"fields\": {", "\"fields\": {\"host\": \"" + h + "\", ") + "\n";
    s.write(h + "/runs.jsonl", index);
    dirs += " " + s.dir() + "/" + h;
  }
  const std::string brasmoorRow = "brasmoor 2 Ops/Word 12.8, 1 thread (MFLOPS)";
  for (const char *by : {"", "--by host "}) {
    SCOPED_TRACE(by);
    const Result r = run_benchlog(std::string("compare ") + by + dirs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string header;
    for (size_t i = 0; i < hosts.size(); i++)
      header += "[" + std::to_string(i + 1) + "] " + s.dir() + "/" + hosts[i] +
                ", host=" + hosts[i] + ", 13 records\n";
    EXPECT_EQ(r.out.substr(0, r.out.find("Cells")), header);
    // Ten blocks, every later cell with its ratio, no line of 196
    // characters.
    int blocks = 0, rows = 0;
    size_t firstParts = 0;
    bool inTable = false;
    for (const std::string &line : lines_of(r.out)) {
      if (line.rfind("Cells", 0) == 0) continue;
      EXPECT_LE(line.size(), 130u) << line;
      // A block's heading: "program: [1] [2] [3] ..." or "program:" and its
      // parts ("  [1a] [2a] [3a] ..."); then "figure" and the rows.
      if (line.find(": [1] [2] [3] ") != std::string::npos ||
          (!line.empty() && line.back() == ':')) {
        firstParts = line.back() == ':' ? 2 : 1;
        blocks++;
      }
      if (line.rfind("figure", 0) == 0) {
        inTable = true;
        continue;
      }
      if (line.empty()) inTable = false;
      if (!inTable) continue;
      rows++;
      const std::vector<std::string> cells = cells_of(line);
      ASSERT_GT(cells.size(), 1 + firstParts) << line;
      for (size_t c = 1 + firstParts; c < cells.size(); c++) {
        if (cells[c] != "-") {
          EXPECT_NE(cells[c].find(" x"), std::string::npos) << line;
        }
      }
    }
    EXPECT_EQ(blocks, 10) << r.out;
    EXPECT_GT(rows, 400) << r.out;
    EXPECT_NE(r.out.find(brasmoorRow + "     1334   4012  1334 x1.00   4012 x1.00  667 x0.500 "),
              std::string::npos)
        << r.out;
  }

  // Against the host named, shown first.
  Result r = run_benchlog("compare --baseline board-x3" + dirs);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "[1] " + s.dir() + "/board-x3, host=board-x3, 13 records");
  EXPECT_NE(r.out.find(brasmoorRow + "      667   4012  1334 x2.00   4012 x1.00  1334 x2.00 "),
            std::string::npos)
      << r.out;
  r = run_benchlog("compare --baseline board-x9" + dirs);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "benchlog: compare: --baseline board-x9: no column holds records of this host\n");
  // The gate: hosts of one machine are one series.
  r = run_benchlog("compare --fail-above 10" + dirs);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out.substr(r.out.rfind("\n\n") + 1),
            "\n1 figure slower than [1] by more than 10%:\n  [3] " + brasmoorRow +
                ", Linux/Intel v1.0: x0.500, 50.0% slower\n");
}

TEST(Failures, CsvFieldsQuotedAndNulReplacedAnywhereInThem) {
  std::vector<benchlog::Record> records;
  benchlog::parse_text(
      read(kData + "/native/Ostrelle.txt"), "Ostrelle.txt",
      [&](benchlog::Record &&r) { records.push_back(std::move(r)); }, nullptr);
  ASSERT_EQ(records.size(), 1u);
  benchlog::Entry e = benchlog::derive(std::move(records[0]), benchlog::RunIndex());
  struct Case {
    std::string field, csv;
  };
  for (const Case &c : std::vector<Case>{
           {"A build label of some length, v2", "\"A build label of some length, v2\""},
           {"Twenty-four characters\"q", "\"Twenty-four characters\"\"q\""},
           {"Sixteen bytes...\r\n", "\"Sixteen bytes...\r\n\""},
           {std::string("Seventeen bytes..\0", 18), "Seventeen bytes..\xEF\xBF\xBD"},
           {"Plain text of thirty-two bytes..", "Plain text of thirty-two bytes.."}}) {
    e.rec.build = c.field;
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    {
      benchlog::CsvWriter w(out);
      w.add(e);
    }
    fclose(out);
    const std::string csv(buf, len);
    free(buf);
    EXPECT_NE(csv.find("\nOstrelle.txt,1,ostrelle," + c.csv + ",2026-12-22T19:59:03,"),
              std::string::npos)
        << csv.substr(0, 400);
  }
}

// state begin of a build "b" labelled "l" of the program, with the scratch
// folder as bin/ and results folder, its note and saved state there.
Result state_begin(Scratch &s, const std::string &program, const std::string &more = "") {
  return run_benchlog("state begin --bindir " + s.dir() + " --results " + s.dir() + " --program " +
                      program + " --binary b --label l --note " + s.dir() + "/note --save " +
                      s.dir() + "/saved" + more);
}

// state begin without --log saves the program's own results log, as the
// table of programs names it (velshade and korrantis2 share another's);
// a program the table does not have saves none.
TEST(StateBegin, WithoutALogTakesTheProgramsOwn) {
  Scratch s;
  const std::pair<const char *, const char *> cases[] = {{"korrantis2", "Korrantis.txt"},
                                                         {"velshade", "Brasmoor.txt"},
                                                         {"tessivar", "Tessivar.txt"},
                                                         {"nosuch", ""}};
  for (const auto &[program, log] : cases) {
    const Result r = state_begin(s, program);
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    const auto saved = nlohmann::json::parse(read(s.dir() + "/saved"), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << program;
    EXPECT_EQ(saved.value("log", "?"), log) << program;
  }
}

// state begin --step announces the program with the typical length of a
// whole run on a PC from the table of programs, when there is no run of
// the build in the results folder yet; a program the table does not have
// is announced without one.
TEST(StateBegin, StepAnnouncesTheTypicalLengthOfARun) {
  Scratch s;
  const std::pair<const char *, const char *> cases[] = {
      {"brasmoor", "[2/9] brasmoor (l): about 3 s (typical of a PC)\n"},
      {"velshade", "[2/9] velshade (l): about 1 s (typical of a PC)\n"},
      {"dravolt", "[2/9] dravolt (l): about 2 min 30 s (typical of a PC)\n"},
      {"korrantis2", "[2/9] korrantis2 (l): about 12 s (typical of a PC)\n"},
      {"nosuch", "[2/9] nosuch (l)\n"}};
  for (const auto &[program, line] : cases) {
    const Result r = state_begin(s, program, " --step 2/9");
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), line) << program;
  }
}

TEST(StateBegin, RoundOfASet) {
  Scratch s;
  Result r = state_begin(s, "ostrelle", " --step 2/9 --set 20270104T151436Z-17664 --round 2/5");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find(':') + 1), "[2/9] ostrelle (l), round 2 of 5:") << r.out;
  const std::string bad =
      "benchlog state begin: --set ID and --round R/N go together (1 <= R <= N; the id printable "
      "ASCII as a host name)\n";
  for (const char *more :
       {" --set a --round 0/3", " --set a --round 4/3", " --set a --round x", " --set a --round 2/",
        " --set a --round 1/3x", " --set a", " --round 1/3", " --set 'a|b' --round 1/3"}) {
    r = state_begin(s, "ostrelle", more);
    EXPECT_EQ(r.status, 2) << more;
    EXPECT_EQ(r.err, bad) << more;
  }
}

// ---- sets of rounds, and steps ----

// set/: three rounds of ostrelle (run_suite.sh --repeat 3), as measured
// on a busy machine.
TEST(Sets, ShowGivesEachFigureItsMedianRangeAndSpread) {
  const Result r = run_benchlog("show " + kData + "/set");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t at = r.out.find("\nSet ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::vector<std::string> l = lines_of(r.out.substr(at + 1));
  const std::vector<std::string> want = {
      "Set 20270104T151436Z-17664: ostrelle Linux/Intel v1.0 on AMD EPYC (15 CPUs), 3 of 3 rounds",
      "  figure                                           median  range                 spread",
      "  Seconds, 1 thread (seconds)                       0.620  0.590-0.630            2.4 %",
      "  Seconds, 2 threads (seconds)                      0.660  0.650-0.680            2.2 %",
      "  Seconds, 4 threads (seconds)                      0.670  0.660-0.700            2.2 %",
      "  Seconds, 8 threads (seconds)                       1.01  0.970-1.04             4.4 %",
      "  Dhrystones per Second, 1 thread (Dhrys/sec)    64425717  63907900-67514667      1.2 %",
      "  Dhrystones per Second, 2 threads (Dhrys/sec)  121076881  116793632-123939498    3.5 %",
      "  Dhrystones per Second, 4 threads (Dhrys/sec)  237378222  227665897-241685680    2.7 %",
      "  Dhrystones per Second, 8 threads (Dhrys/sec)  315686950  307214223-330391344    4.0 %",
      "  VAX MIPS rating, 1 thread (VAX MIPS)              36668  36373-38426            1.2 %",
      "  VAX MIPS rating, 2 threads (VAX MIPS)             68911  66473-70540            3.5 %",
      "  VAX MIPS rating, 4 threads (VAX MIPS)            135104  129576-137556          2.7 %",
      "  VAX MIPS rating, 8 threads (VAX MIPS)            179674  174852-188043          4.0 %",
      "  Spread: the median absolute deviation from the median (x 1.4826) over the median; noisy: "
      "above 5 %.",
      "  Round 1, Ostrelle.txt#1: load1=15.02",
      "  Round 2, Ostrelle.txt#2: load1=14.54",
      "  Round 3, Ostrelle.txt#3: load1=14.41",
      "",
  };
  EXPECT_EQ(l, want) << r.out;
  // By hand: 1 thread's Dhrystones are 63907900, 64425717 and 67514667;
  // deviations 517817, 0 and 3088950, their median 517817; x 1.4826 over
  // 64425717 is 1.19 %.
  // The records before the sets' tables are as without sets.
  EXPECT_EQ(r.out.substr(0, at + 1),
            run_benchlog("show " + kData + "/set/Ostrelle.txt").out.substr(0, at + 1));

  // A lower threshold: the figures past it are marked, and counted.
  const Result loud = run_benchlog("show --noisy 3.6 " + kData + "/set");
  ASSERT_EQ(loud.status, 0) << loud.err;
  size_t marked = 0;
  for (const std::string &line : lines_of(loud.out))
    if (line.size() > 7 && line.compare(line.size() - 7, 7, "  noisy") == 0) {
      marked++;
      EXPECT_TRUE(line.find("4.4 %") != std::string::npos ||
                  line.find("4.0 %") != std::string::npos)
          << line;
    }
  EXPECT_EQ(marked, 3u) << loud.out;
  EXPECT_NE(loud.out.find("noisy: above 3.6 %, 3 here: see the rounds' state.\n"),
            std::string::npos);
}

TEST(Sets, SetsCommandAsTextAndJson) {
  const Result shown = run_benchlog("show " + kData + "/set");
  Result r = run_benchlog("sets " + kData + "/set");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, shown.out.substr(shown.out.find("\nSet ") + 1));
  r = run_benchlog("sets --json --noisy 3.6 " + kData + "/set");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(j["sets"].size(), 1u);
  const auto &set = j["sets"][0];
  EXPECT_EQ(set["id"], "20270104T151436Z-17664");
  EXPECT_EQ(set["series"]["program"], "ostrelle");
  EXPECT_EQ(set["rounds"], 3);
  EXPECT_EQ(set["planned"], 3);
  ASSERT_EQ(set["records"].size(), 3u);
  EXPECT_EQ(set["records"][2]["round"], 3);
  ASSERT_EQ(set["figures"].size(), 12u);
  // Dhrystones per second, 1 thread: see the hand-worked figures above.
  const auto &d = set["figures"][4];
  EXPECT_EQ(d["measurement"], "Dhrystones per Second");
  EXPECT_EQ(d["threads"], 1);
  EXPECT_FALSE(d.contains("value"));
  EXPECT_FALSE(d.contains("text"));  // the latest figure's: not the set's
  EXPECT_EQ(d["median"], 64425717.0);
  EXPECT_EQ(d["min"], 63907900.0);
  EXPECT_EQ(d["max"], 67514667.0);
  // As the table above shows them, for readers that show them.
  EXPECT_EQ(d["median_text"], "64425717");
  EXPECT_EQ(d["min_text"], "63907900");
  EXPECT_EQ(d["max_text"], "67514667");
  EXPECT_EQ(set["figures"][0]["median_text"], "0.620");
  EXPECT_NEAR(d["spread"].get<double>(), 517817 * 1.482602218505602 / 64425717, 1e-12);
  EXPECT_EQ(d["spread_text"], "1.2 %");  // as the table shows it
  EXPECT_FALSE(d["noisy"]);
  EXPECT_TRUE(set["figures"][7]["noisy"]);  // 8 threads: 4.0 %
  // No sets: said so.
  r = run_benchlog("sets " + kData + "/slowed");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "No sets of rounds in these records (run_suite.sh --repeat N makes them).\n");
}

TEST(Sets, OneRoundHasNoSpread) {
  // A set stopped after its first round: its one record, with the run
  // index line that names its set.
  Scratch s;
  const std::string log = read(kData + "/set/Ostrelle.txt");
  const std::string index = read(kData + "/set/runs.jsonl");
  const size_t second = log.find(" #####", 10);
  ASSERT_NE(second, std::string::npos);
  s.write("Ostrelle.txt", log.substr(0, second));
  s.write("runs.jsonl", index.substr(0, index.find('\n') + 1));
  const Result r = run_benchlog("show " + s.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nSet 20270104T151436Z-17664: ostrelle Linux/Intel v1.0 on AMD EPYC (15 "
                       "CPUs), 1 of 3 rounds: one round, no spread\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("\n  Seconds, 1 thread (seconds)                       0.590  -            -\n"),
      std::string::npos)
      << r.out;
  // Without a run index there is no set.
  ASSERT_EQ(mkdir((s.dir() + "/alone").c_str(), 0755), 0);
  s.write("alone/Ostrelle.txt", log.substr(0, second));
  const Result alone = run_benchlog("show " + s.dir() + "/alone");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out.find("\nSet "), std::string::npos);
}

// slowed/: ostrelle on a made-up board, 16 run dates a week apart; from
// 2026-11-09 (the tenth) on, every figure is 15 % slower.
TEST(Steps, FoundAtTheirDateWithMediansRatioAndP) {
  Result r = run_benchlog("steps " + kData + "/slowed");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> l = lines_of(r.out);
  ASSERT_EQ(l.size(), 17u) << r.out;
  EXPECT_EQ(l[2],
            "ostrelle Linux/ARM V7A v1.0 on SOC2000 Cortex-A7 (4 CPUs): 16 run dates, 2026-09-07 "
            "to 2026-12-21");
  EXPECT_EQ(
      l[7],
      "  Dhrystones per Second, 1 thread (Dhrys/sec)   2026-11-09  3100530 -> 2632818  x0.849 "
      " p=0.003  slower");
  EXPECT_EQ(l[3].substr(0, 76),
            "  Seconds, 1 thread (seconds)                   2026-11-09  0.520 -> 0.610  ");
  for (size_t i = 3; i < 15; i++) EXPECT_NE(l[i].find("  2026-11-09  "), std::string::npos) << l[i];
  EXPECT_EQ(l[16], "12 steps in 1 of 1 series.");

  // The gate: the step is seven run dates old.
  struct Case {
    const char *args;
    int status;
    const char *last;
  };
  for (const Case &c : std::vector<Case>{
           {"--fail-on-step", 0, "No slower step in the latest 5 run dates of any figure."},
           {"--fail-on-step --latest 7", 1, "12 slower steps in the latest 7 run dates."},
           {"--fail-on-step --latest 6", 0,
            "No slower step in the latest 6 run dates of any figure."},
       }) {
    r = run_benchlog(std::string("steps ") + c.args + " " + kData + "/slowed");
    EXPECT_EQ(r.status, c.status) << c.args << r.err;
    EXPECT_EQ(lines_of(r.out).back(), c.last) << c.args;
  }
  r = run_benchlog("steps --fail-on-step --latest 0 " + kData + "/slowed");
  EXPECT_EQ(r.status, 2);

  // JSON: every step, largest first, with its series and figure keys.
  r = run_benchlog("steps --json " + kData + "/slowed");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(j["steps"].size(), 12u);
  const auto &first = j["steps"][0];
  EXPECT_EQ(first["date"], "2026-11-09");
  EXPECT_EQ(first["series"]["program"], "ostrelle");
  EXPECT_EQ(first["series"]["build"], "Linux/ARM V7A v1.0");
  EXPECT_EQ(first["figure"]["unit"], "seconds");
  EXPECT_FALSE(first["figure"].contains("value"));
  EXPECT_FALSE(first["figure"].contains("text"));
  // The step as the text form shows it.
  EXPECT_EQ(first["before_text"], "0.710");
  EXPECT_EQ(first["after_text"], "0.840");
  EXPECT_EQ(first["ratio_text"], "1.18");
  EXPECT_EQ(first["p_text"], "p=0.002");
  EXPECT_NE(run_benchlog("steps " + kData + "/slowed").out.find("0.710 -> 0.840  x1.18  p=0.002"),
            std::string::npos);
  EXPECT_TRUE(first["slower"]);
  EXPECT_FALSE(first["latest"]);
  EXPECT_EQ(first["dates_before"], 9);
  EXPECT_EQ(first["dates_after"], 7);
  double last = 1e9;
  for (const auto &s : j["steps"]) {
    const double size = std::fabs(std::log(s["ratio"].get<double>()));
    EXPECT_LE(size, last);
    last = size;
    EXPECT_LE(s["p"].get<double>(), 0.01);
  }
  EXPECT_EQ(j["series"][0]["run_dates"], 16);
  EXPECT_FALSE(j["series"][0]["too_short"]);
}

TEST(Steps, AnotherMachineBuildOrCpuCountIsAnotherSeries) {
  // The same slowed history, but from the tenth date on the records are of
  // something else: each part is a series of its own, flat.
  const std::string log = read(kData + "/slowed/Ostrelle.txt");
  std::vector<std::string> records;
  for (size_t at = 0; at < log.size();) {
    const size_t next = log.find(" #####", at + 1);
    records.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? log.size() : next;
  }
  ASSERT_EQ(records.size(), 16u);
  auto edited = [&](const std::string &from, const std::string &to, const std::string &from2 = "",
                    const std::string &to2 = "") {
    std::string out;
    for (size_t i = 0; i < records.size(); i++) {
      std::string r = records[i];
      if (i >= 9) {
        r.replace(r.find(from), from.size(), to);
        if (!from2.empty()) r.replace(r.find(from2), from2.size(), to2);
      }
      out += r;
    }
    return out;
  };
  const std::string note = "Example Board 2, GNU 12.2.0 -O3 -mcpu=cortex-a7 -mfpu=neon-vfpv4";
  struct Case {
    const char *what;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"another board", edited("SOC2000", "SOC3000")},
      {"another CPU count", edited(note, note + " | cpus=2")},
      {"another build", edited("Benchmark Linux/ARM V7A v1.0", "Benchmark Linux/ARM v1.0")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Scratch s;
    s.write("Ostrelle.txt", c.log);
    const Result r = run_benchlog("steps --fail-on-step --latest 7 " + s.dir());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n0 steps in 0 of 2 series.\n"), std::string::npos) << r.out;
  }
}

TEST(Steps, TooShortAHistoryIsSaid) {
  // The set: three records of one day, one run date.
  Result r = run_benchlog("steps " + kData + "/set");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\nostrelle Linux/Intel v1.0 on AMD EPYC (15 CPUs): 1 run date: too few "
                       "for steps (6 needed)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n0 steps in 0 of 1 series.\n"), std::string::npos) << r.out;
  r = run_benchlog("steps --fail-on-step " + kData + "/set");
  EXPECT_EQ(r.status, 0) << r.err;
}

// series: set/Ostrelle.txt's three rounds (machine "AMD EPYC", records 1-3)
// and its first two again on another machine ("Example CPU"), then record 2
// once more with pass count errors printed (it fails check).
struct TwoMachines {
  Scratch s;
  std::string dir;
  TwoMachines() {
    const std::string log = read(kData + "/set/Ostrelle.txt");
    const size_t second = log.find(" #####", 10), third = log.find(" #####", second + 10);
    std::string other = log.substr(0, third);
    for (size_t at; (at = other.find("model name\t: AMD EPYC\n")) != std::string::npos;)
      other.replace(at, 21, "model name\t: Example CPU");
    std::string failed = log.substr(second, third - second);
    const size_t pass = failed.find("Internal pass count correct all threads");
    failed.replace(pass, 39, "Internal pass count 2 ERRORS");
    s.write("Ostrelle.txt", log + other + failed);
    dir = s.dir();
  }
};

// The figure of `doc`'s series whose measurement and threads are these.
const nlohmann::ordered_json &figure_of(const nlohmann::ordered_json &series,
                                        const std::string &measurement, int threads) {
  for (const auto &f : series["figures"])
    if (f["measurement"] == measurement && f["threads"] == threads) return f;
  static const nlohmann::ordered_json none;
  return none;
}

TEST(Series, LatestRecordOrItsSetAndRatiosToTheProgramsFirstSeries) {
  // A set of rounds: drawn from the set's medians (as benchlog sets gives
  // them), as its latest record is one of its rounds.
  Result r = run_benchlog("series " + kData + "/set");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["mode"], "latest");
  ASSERT_EQ(j["programs"].size(), 1u);
  ASSERT_EQ(j["programs"][0]["series"].size(), 1u);
  auto set = j["programs"][0]["series"][0];
  EXPECT_EQ(set["drawn"], "set");
  EXPECT_EQ(set["set"], "20270104T151436Z-17664");
  EXPECT_EQ(set["record"]["record"], 3);
  EXPECT_EQ(set["records"], 3);
  ASSERT_EQ(set["figures"].size(), 12u);
  const auto &d = figure_of(set, "Dhrystones per Second", 1);
  EXPECT_EQ(d["value"], 64425717.0);
  EXPECT_EQ(d["n"], 3);
  EXPECT_EQ(d["text"], "64425717");
  EXPECT_EQ(d["min_text"], "63907900");
  EXPECT_EQ(d["max_text"], "67514667");
  EXPECT_EQ(figure_of(set, "Seconds", 8)["text"], "1.01");
  EXPECT_FALSE(set.contains("groups"));  // the first series: nothing to hold it against
  EXPECT_FALSE(d.contains("ratio"));

  // Two machines: each series drawn from its latest record (AMD EPYC's
  // record 3, not the later-read failed one, which started earlier;
  // Example CPU's record 2), the second held against the first.
  TwoMachines two;
  r = run_benchlog("series " + two.dir);
  ASSERT_EQ(r.status, 0) << r.err;
  j = nlohmann::ordered_json::parse(r.out);
  const auto &list = j["programs"][0]["series"];
  ASSERT_EQ(list.size(), 2u) << r.out;
  EXPECT_EQ(list[0]["drawn"], "latest");
  EXPECT_EQ(list[0]["record"]["record"], 3);
  EXPECT_EQ(list[0]["records"], 4);
  EXPECT_EQ(list[0]["series"]["machine_key"], "x86-amd-epyc-15");
  EXPECT_EQ(list[1]["record"]["record"], 5);
  EXPECT_NE(list[1]["series"]["machine_key"], list[0]["series"]["machine_key"]);
  // Record 2 over record 3, figure by figure: 0.63 / 0.62 s, 63907900 /
  // 64425717 and 315686950 / 330391344 Dhrystones per second.
  const struct {
    const char *measurement;
    int threads;
    const char *ratio;
  } ratios[] = {{"Seconds", 1, "1.02"},
                {"Seconds", 2, "0.971"},
                {"Dhrystones per Second", 1, "0.992"},
                {"Dhrystones per Second", 8, "0.955"},
                {"VAX MIPS rating", 2, "1.04"}};
  for (const auto &c : ratios) {
    const auto &f = figure_of(list[1], c.measurement, c.threads);
    EXPECT_EQ(f["ratio_text"], c.ratio) << c.measurement << " " << c.threads;
  }
  EXPECT_NEAR(figure_of(list[1], "Seconds", 1)["ratio"].get<double>(), 0.63 / 0.62, 1e-12);
  // A group: the figures of one measurement along the thread count; the
  // geometric mean of its four ratios, the lowest and the highest.
  ASSERT_EQ(list[1]["groups"].size(), 3u);
  const auto &g = list[1]["groups"][1];
  EXPECT_EQ(g["first"]["measurement"], "Dhrystones per Second");
  EXPECT_EQ(g["first"]["threads"], 1);
  EXPECT_FALSE(g["first"].contains("value"));
  EXPECT_EQ(g["figures"], 4);
  const double gm = std::pow(63907900.0 / 64425717 * 121076881.0 / 116793632 * 241685680.0 /
                                 237378222 * 315686950.0 / 330391344,
                             0.25);
  EXPECT_NEAR(g["ratio"].get<double>(), gm, 1e-12);
  EXPECT_EQ(g["ratio_text"], "1.00");
  EXPECT_EQ(g["min_text"], "0.955");
  EXPECT_EQ(g["max_text"], "1.04");
  EXPECT_EQ(list[1]["groups"][0]["first"]["measurement"], "Seconds");

  // --program and --build may be given more than once: any of them.
  for (const char *args : {"--program brasmoor --program ostrelle", "--build 'Linux/Intel v1.0'",
                           "--build x --build 'Linux/Intel v1.0'"}) {
    const Result some = run_benchlog("series " + std::string(args) + " " + two.dir);
    EXPECT_EQ(some.out, r.out) << args;
  }
  const Result none = run_benchlog("list --program brasmoor --program cindral " + two.dir);
  EXPECT_EQ(lines_of(none.out).size(), 1u) << none.out;  // the heading alone
}

TEST(Series, MedianOfThePassingRecordsAndEachOtherOnItsOwn) {
  TwoMachines two;
  const Result r = run_benchlog("series --median " + two.dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(j["mode"], "median");
  const auto &list = j["programs"][0]["series"];
  ASSERT_EQ(list.size(), 3u) << r.out;
  // AMD EPYC: the median of its three rounds (the set's medians), then its
  // failed record on its own; Example CPU: the median of two.
  EXPECT_EQ(list[0]["drawn"], "median");
  EXPECT_EQ(list[0]["records"], 3);
  EXPECT_FALSE(list[0].contains("record"));
  const auto &d = figure_of(list[0], "Dhrystones per Second", 1);
  EXPECT_EQ(d["text"], "64425717");
  EXPECT_EQ(d["n"], 3);
  EXPECT_EQ(d["min_text"], "63907900");
  EXPECT_EQ(list[1]["drawn"], "single");
  EXPECT_EQ(list[1]["record"]["record"], 6);
  EXPECT_EQ(list[1]["series"], list[0]["series"]);
  EXPECT_EQ(figure_of(list[1], "Seconds", 1)["text"], "0.630");
  EXPECT_FALSE(figure_of(list[1], "Seconds", 1).contains("n"));
  EXPECT_EQ(list[2]["drawn"], "median");
  EXPECT_EQ(list[2]["records"], 2);
  // An even count: the mean of the two middle values, rounded as every
  // figure is: (67514667 + 63907900) / 2 and (0.59 + 0.63) / 2.
  const auto &even = figure_of(list[2], "Dhrystones per Second", 1);
  EXPECT_EQ(even["value"], 65711283.5);
  EXPECT_EQ(even["text"], "65711284");
  EXPECT_EQ(figure_of(list[2], "Seconds", 1)["text"], "0.610");
  // Held against the first series, the median of AMD EPYC's rounds.
  EXPECT_EQ(even["ratio_text"], "1.02");
  EXPECT_EQ(figure_of(list[2], "Seconds", 1)["ratio_text"], "0.984");
  EXPECT_EQ(figure_of(list[1], "Seconds", 1)["ratio_text"], "1.02");
}

TEST(Series, GroupsRunAlongEachProgramsAxis) {
  // Every program's record of testdata/native twice, the second on another
  // machine: one group per measurement (and size, data type, thread count
  // where those are no axis), as many figures in each as the axis has
  // points, every ratio 1.
  Scratch s;
  for (const char *name : {"Brasmoor.txt", "Cindral.txt", "Dravolt.txt", "Korrantis.txt",
                           "Mirevand.txt", "Ostrelle.txt", "Quennick.txt", "Tessivar.txt"}) {
    const std::string log = read(kData + "/native/" + name);
    std::string other = log;
    for (size_t at; (at = other.find("model name\t: AMD EPYC\n")) != std::string::npos;)
      other.replace(at, 21, "model name\t: Example CPU");
    s.write(name, log + other);
  }
  const Result r = run_benchlog("series " + s.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  const struct {
    const char *program;
    size_t figures, groups, each;  // figures in each group: the points along its axis
  } want[] = {{"brasmoor", 24, 6, 4},   {"velshade", 24, 6, 4},     // along threads
              {"quennick", 40, 10, 4},  {"ostrelle", 12, 3, 4},     // threads
              {"dravolt", 12, 3, 4},                                // workers
              {"cindral", 144, 9, 16},                              // sizes
              {"korrantis", 72, 12, 6}, {"korrantis2", 72, 12, 6},  // strides
              {"mirevand", 48, 12, 4},                              // read kinds
              {"tessivar", 9, 3, 3}};                               // sizes
  ASSERT_EQ(j["programs"].size(), std::size(want)) << r.out;
  for (const auto &w : want) {
    SCOPED_TRACE(w.program);
    const nlohmann::ordered_json *program = nullptr;
    for (const auto &p : j["programs"])
      if (p["program"] == w.program) program = &p;
    ASSERT_NE(program, nullptr);
    ASSERT_EQ((*program)["series"].size(), 2u);
    const auto &later = (*program)["series"][1];
    EXPECT_EQ(later["figures"].size(), w.figures);
    ASSERT_EQ(later["groups"].size(), w.groups);
    for (const auto &g : later["groups"]) {
      EXPECT_EQ(g["figures"], w.each) << g.dump();
      EXPECT_EQ(g["ratio_text"], "1.00");
    }
  }
}

TEST(Series, TheSerialBuildIsHeldAgainstTheTeamsFigures) {
  // tessivar's OpenMP build measures with its team, the serial build with
  // one thread: the same figure, held against each other (189 MFLOPS over
  // the team's 9.00 at 2 operations per word and 100,000 words).
  const Result r =
      run_benchlog("series " + kData + "/native/Tessivar.txt " + kData + "/armv7a/Tessivar.txt " +
                   kData + "/native/Cindral.txt " + kData + "/armv6/Cindral.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(j["programs"].size(), 2u);
  const auto &tessivar = j["programs"][0]["series"];
  ASSERT_EQ(tessivar.size(), 2u);
  EXPECT_EQ(tessivar[0]["series"]["build"], "OpenMP MFLOPS Benchmark 1");
  const auto &serial = tessivar[1]["figures"][0];
  EXPECT_EQ(serial["threads"], 1);
  EXPECT_EQ(serial["ratio_text"], "21.0");
  EXPECT_EQ(tessivar[1]["groups"].size(), 3u);
  // cindral: every one of its 144 figures, 9 groups of 16 sizes.
  const auto &cindral = j["programs"][1]["series"];
  ASSERT_EQ(cindral.size(), 2u);
  size_t held = 0;
  for (const auto &f : cindral[1]["figures"]) held += f.contains("ratio");
  EXPECT_EQ(held, 144u);
  ASSERT_EQ(cindral[1]["groups"].size(), 9u);
  for (const auto &g : cindral[1]["groups"]) EXPECT_EQ(g["figures"], 16);
}
