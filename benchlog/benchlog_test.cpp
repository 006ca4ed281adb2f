// benchlog's reader on real logs of every program and build (testdata/,
// written by this suite's programs natively and under qemu-arm), on those
// logs damaged in the ways logs get damaged, and on figures too wide for
// their fields.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_builds.h"
#include "benchtest.h"
#include "derive.h"
#include "logparse.h"
#include "output.h"
#include "program_reader.h"
#include "reading.h"

namespace {

using namespace benchlog;

const std::string kData = BENCHLOG_TESTDATA;

// A file that cannot be opened gives an empty string, not an error, which is why the tests assert
// on what they read. Binary mode keeps each byte, so offsets in the text are offsets in the file.
std::string read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using benchtest::fmt;

// One call of the skip callback: the first line of the run of skipped lines, how many there are,
// and the reason.
struct Skip {
  long line, count;
  std::string why;
};
// All that parse_text() hands out for one text, in the order it came.
struct Parsed {
  std::vector<Record> records;
  std::vector<Skip> skips;
};

// Collects both callbacks of parse_text(). The name only matters to tests that look at the file a
// record carries.
Parsed parse(const std::string &text, const std::string &name = "log") {
  Parsed p;
  parse_text(
      text, name, [&](Record &&r) { p.records.push_back(std::move(r)); },
      [&](const std::string &, long line, long count, const std::string &why) {
        p.skips.push_back({line, count, why});
      });
  return p;
}

// Replaces the first line starting with `start` by `line`.
std::string replace_line(std::string text, const std::string &start, const std::string &line) {
  // The line is found by the line end before it, so the very first line of a text can never match.
  // The line's own end is kept, and without one the replacement runs to the end of the text.
  size_t p = text.find("\n" + start);
  EXPECT_NE(p, std::string::npos) << start;
  // EXPECT does not stop the test, so the text goes back unchanged rather than being edited at a
  // position that was not found.
  if (p == std::string::npos) return text;
  p++;
  const size_t e = text.find('\n', p);
  return text.replace(p, e - p, line);
}

// ---- Every layout: each real log, what it holds ----

struct LogCase {
  // The four lists run in parallel, with one element for each record the log holds, in file order.
  const char *file;
  std::vector<std::string> programs, builds;
  std::vector<size_t> figures;
  std::vector<Verdict> printed;
};

TEST(Layouts, EveryRealLogReadsAsItsRecords) {
  const Verdict ok = Verdict::ok, err = Verdict::errors;
  const LogCase cases[] = {
      {"native/Brasmoor.txt",
       {"brasmoor", "velshade"},
       {"Linux/Intel v1.0", "NEON Intrinsics v1.0"},
       {48, 48},
       {ok, ok}},
      {"native/Quennick.txt", {"quennick"}, {"Linux/Intel v1.0"}, {40}, {ok}},
      {"native/Ostrelle.txt", {"ostrelle"}, {"Linux/Intel v1.0"}, {12}, {ok}},
      {"native/Dravolt.txt", {"dravolt"}, {"Using NEON Intrinsics"}, {27}, {err}},
      {"native/Cindral.txt", {"cindral"}, {"OpenMP Version 2"}, {144}, {ok}},
      {"native/Korrantis.txt",
       {"korrantis", "korrantis2"},
       {"Linux/Intel v1.0", "ARM V7A v2"},
       {72, 72},
       {ok, ok}},
      {"native/Mirevand.txt", {"mirevand"}, {"Linux/Intel v1.0"}, {48}, {ok}},
      {"native/Tessivar.txt", {"tessivar"}, {"OpenMP MFLOPS Benchmark 1"}, {36}, {ok}},
      {"native/CindralOmp1.txt", {"cindral"}, {"OpenMP Version 1"}, {144}, {ok}},
      {"armv7a/Brasmoor.txt",
       {"brasmoor", "brasmoor", "velshade"},
       {"Linux/ARM V7A v1.0", "Compiled NEON v1.0", "NEON Intrinsics v1.0"},
       {48, 48, 48},
       {ok, ok, ok}},
      {"armv7a/Quennick.txt", {"quennick"}, {"Linux/ARM V7A v1.0"}, {40}, {ok}},
      {"armv7a/Ostrelle.txt", {"ostrelle"}, {"Linux/ARM V7A v1.0"}, {12}, {ok}},
      {"armv7a/Korrantis.txt", {"korrantis2"}, {"ARM V7A v2"}, {72}, {ok}},
      {"armv7a/Mirevand.txt", {"mirevand"}, {"Linux/ARM V7A v1.0"}, {48}, {ok}},
      {"armv7a/Tessivar.txt", {"tessivar"}, {"Not OpenMP MFLOPS Benchmark 1"}, {36}, {ok}},
      {"armv6/Brasmoor.txt",
       {"brasmoor", "brasmoor"},
       {"Linux/ARM v1.0", "Double Precision v1.0"},
       {48, 48},
       {ok, ok}},
      {"armv6/Ostrelle.txt", {"ostrelle"}, {"Linux/ARM v1.0"}, {12}, {ok}},
      {"armv6/Korrantis.txt", {"korrantis"}, {"Linux/ARM v1.0"}, {72}, {ok}},
      {"armv6/Cindral.txt", {"cindral"}, {"Not OpenMP Version 2"}, {144}, {ok}},
      {"aarch64/Brasmoor.txt",
       {"brasmoor", "brasmoor", "brasmoor", "velshade"},
       {"Linux/AArch64 v1.0", "Compiled NEON v1.0", "Double Precision v1.0",
        "NEON Intrinsics v1.0"},
       {48, 48, 48, 48},
       {ok, ok, ok, ok}},
      {"aarch64/Quennick.txt", {"quennick"}, {"Linux/AArch64 v1.0"}, {40}, {ok}},
      {"aarch64/Ostrelle.txt", {"ostrelle"}, {"Linux/AArch64 v1.0"}, {12}, {ok}},
      {"aarch64/Korrantis.txt",
       {"korrantis", "korrantis2"},
       {"Linux/AArch64 v1.0", "ARM V7A v2"},
       {72, 72},
       {ok, ok}},
      {"aarch64/Mirevand.txt", {"mirevand"}, {"Linux/AArch64 v1.0"}, {48}, {ok}},
  };
  for (const LogCase &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = read(kData + "/" + c.file);
    ASSERT_FALSE(text.empty());
    const Parsed p = parse(text);
    EXPECT_TRUE(p.skips.empty());
    ASSERT_EQ(p.records.size(), c.programs.size());
    uint64_t next = 0;
    for (size_t i = 0; i < p.records.size(); i++) {
      const Record &r = p.records[i];
      EXPECT_EQ(program_name(r.program), c.programs[i]);
      EXPECT_EQ(r.build, c.builds[i]);
      EXPECT_EQ(r.figures.size(), c.figures[i]);
      EXPECT_EQ(r.index, static_cast<int>(i + 1));
      EXPECT_TRUE(r.complete);
      EXPECT_EQ(r.printedErrors, c.printed[i] == err);
      EXPECT_EQ(r.start.size(), 19u);
      // Records tile the log: each starts where the last ended.
      EXPECT_EQ(r.startOffset, next);
      next = r.endOffset;
      EXPECT_EQ(r.cpuinfo.substr(0, 11), "processor\t:");
      EXPECT_EQ(r.version.substr(0, 14), "Linux version ");
      EXPECT_EQ(r.hasNote, program_info(r.program)->promptsForNote);
    }
    EXPECT_EQ(next, text.size());
  }
}

// The log files of testdata/, every target's.
std::vector<std::string> real_logs() {
  std::vector<std::string> out;
  for (const char *target : {"native", "armv7a", "armv6", "aarch64"})
    for (const char *log : log_names()) {
      const std::string path = kData + "/" + target + "/" + log;
      struct stat st;
      if (stat(path.c_str(), &st) == 0) out.push_back(path);
    }
  return out;
}

// The readers' contract (program_reader.h): blank lines and a reader's
// declared headings never reach its line(), so neither can be taken for a
// damaged table row.  Blank lines between every two lines of each body,
// and each heading repeated, read as the log without them.
TEST(Readers, BlankLinesAndHeadingsInABodyAreNoRows) {
  for (const std::string &path : real_logs()) {
    SCOPED_TRACE(path);
    const std::string text = read(path);
    std::string padded;
    bool body = false;
    size_t p = 0;
    while (p < text.size()) {
      size_t e = text.find('\n', p);
      e = e == std::string::npos ? text.size() : e + 1;
      const std::string line = text.substr(p, e - p);
      p = e;
      padded += line;
      if (line.find("##########") != std::string::npos) body = true;
      if (line.rfind("SYSTEM INFORMATION", 0) == 0) body = false;
      if (!body || line.back() != '\n') continue;
      padded += "      \n";
      // A heading line twice.
      for (Program prog : programs())
        for (const std::string &h : program_info(prog)->reader->headings())
          if (line.find(h) != std::string::npos && line.size() - 1 - line.find(h) == h.size())
            padded += line;
    }
    ASSERT_GT(padded.size(), text.size());
    const Parsed a = parse(text), b = parse(padded);
    EXPECT_TRUE(b.skips.empty()) << b.skips.front().why;
    ASSERT_EQ(a.records.size(), b.records.size());
    for (size_t i = 0; i < a.records.size(); i++) {
      const Record &x = a.records[i], &y = b.records[i];
      EXPECT_EQ(x.program, y.program);
      EXPECT_EQ(x.rows, y.rows);
      EXPECT_EQ(y.damagedRows, 0);
      ASSERT_EQ(x.figures.size(), y.figures.size());
      for (size_t k = 0; k < x.figures.size(); k++) {
        EXPECT_EQ(x.figures[k].measurement, y.figures[k].measurement);
        EXPECT_EQ(x.figures[k].value, y.figures[k].value);
      }
      const Entry ex = derive(Record(x), RunIndex()), ey = derive(Record(y), RunIndex());
      EXPECT_EQ(ex.problems, ey.problems);
      EXPECT_EQ(ex.derived, ey.derived);
    }
  }
}

// Every heading a reader declares is a line of its programs' real logs:
// a declared text that no log holds is a typo, and the line it meant
// would reach line().  (A program with no real log here yet is left out.)
TEST(Readers, DeclaredHeadingsAreLinesOfTheRealLogs) {
  std::set<std::string> lines, logs;
  for (const std::string &path : real_logs()) {
    logs.insert(path.substr(path.rfind('/') + 1));
    std::istringstream in(read(path));
    std::string line;
    while (std::getline(in, line)) {
      const size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
      if (b != std::string::npos) lines.insert(line.substr(b, e - b + 1));
    }
  }
  ASSERT_FALSE(lines.empty());
  for (Program prog : programs()) {
    const ProgramInfo *info = program_info(prog);
    if (!logs.count(info->logName)) continue;
    for (const std::string &h : info->reader->headings())
      EXPECT_TRUE(lines.count(h)) << info->name << ": " << h;
  }
}

// The CSV of one record.
std::string csv_of(const Entry &e) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  {
    CsvWriter w(out);
    w.add(e);
  }
  fclose(out);
  std::string text(buf, len);
  free(buf);
  return text;
}

// The numbers of a text, as doubles.  Figures printed with the same
// decimals that touch ("9689.310044.5": 9689.3 and 10044.5) are told apart
// by the decimals of the last.
std::multiset<double> numbers_of(const std::string &text) {
  static const std::regex number(R"([-+]?[0-9][0-9.]*(e[-+][0-9]+)?)");
  std::multiset<double> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    std::string t = it->str();
    while (!t.empty() && t.back() == '.') t.pop_back();
    const size_t last = t.rfind('.');
    const size_t decimals = last == std::string::npos ? 0 : t.size() - last - 1;
    size_t point;
    while ((point = t.find('.')) != t.rfind('.')) {
      out.insert(std::stod(t.substr(0, point + 1 + decimals)));
      t.erase(0, point + 1 + decimals);
    }
    out.insert(std::stod(t));
  }
  return out;
}

// For one real record of every build (every record of testdata/), every
// number of its table rows is in its CSV lines and in its JSON figures: the
// rates, the check tables, the residual summary, the passes, seconds and
// first results.  (Rows: the body's lines but the banner, the lines with a
// time, the declared headings and the summary's legend.)
TEST(Outputs, EveryNumberOfTheTableRowsIsInTheCsvAndTheJson) {
  std::set<std::string> builds;
  for (const std::string &path : real_logs()) {
    const std::string text = read(path);
    const Parsed p = parse(text);
    for (const Record &r : p.records) {
      SCOPED_TRACE(path + " #" + std::to_string(r.index) + " " + r.build);
      builds.insert(std::string(program_name(r.program)) + " " + r.build);
      const Entry e = derive(Record(r), RunIndex());
      const std::string csvText = csv_of(e);
      std::multiset<double> inCsv, inJson;
      for (size_t q = csvText.find('\n') + 1; q < csvText.size();) {
        const size_t nl = csvText.find('\n', q);
        // From the measurement on: the figure's own fields.
        std::string line = csvText.substr(q, nl - q);
        size_t field = 0;
        for (int commas = 0; commas < 8 && field != std::string::npos; commas++)
          field = line.find(',', field + 1);
        for (double v : numbers_of(line.substr(field + 1))) inCsv.insert(v);
        q = nl + 1;
      }
      for (const Figure &f : e.rec.figures) {
        const nlohmann::json j = nlohmann::json::parse(figure_json(e, f).dump());
        for (const char *k : {"size", "threads", "value", "ops", "workers", "size_bytes"})
          if (j.contains(k) && j[k].is_number()) inJson.insert(j[k].get<double>());
        for (double v : numbers_of(j["measurement"].get<std::string>())) inJson.insert(v);
      }
      // The record's rows.
      std::set<std::string> headings;
      for (Program prog : programs())
        for (const std::string &h : program_info(prog)->reader->headings()) headings.insert(h);
      const std::string body = text.substr(r.startOffset, r.endOffset - r.startOffset);
      std::istringstream in(body.substr(0, body.find("SYSTEM INFORMATION")));
      std::string line;
      bool banner = false;
      int checked = 0;
      while (std::getline(in, line)) {
        const size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line.find("####") != std::string::npos) continue;
        const std::string t = line.substr(b, line.find_last_not_of(" \t") - b + 1);
        std::string_view before;
        std::string iso;
        if (!banner || reading::split_time(t, &before, &iso) || headings.count(t) ||
            t.find('=') != std::string::npos) {
          banner = true;
          continue;
        }
        for (double v : numbers_of(t)) {
          EXPECT_TRUE(inCsv.count(v)) << v << " of \"" << t << "\" not in the CSV";
          EXPECT_TRUE(inJson.count(v)) << v << " of \"" << t << "\" not in the JSON";
          checked++;
        }
      }
      EXPECT_GT(checked, 0);
    }
  }
  // Every build of the tables, on some target.
  EXPECT_GE(builds.size(), 20u);
}

// Figures by their place in the table, from the native logs.
TEST(Layouts, FiguresCarryHeadingSizeThreadsAndUnit) {
  struct Want {
    const char *file;
    size_t record, index;
    const char *measurement;
    double size;
    const char *sizeUnit;
    long long bytes;
    int threads;
    const char *kind, *unit;
  };
  const Want wants[] = {
      {"native/Brasmoor.txt", 0, 0, "2 Ops/Word 12.8", 12.8, "KB", 12800, 1, "threads", "MFLOPS"},
      {"native/Brasmoor.txt", 0, 23, "32 Ops/Word 12800", 12800, "KB", 12800000, 8, "threads",
       "MFLOPS"},
      {"native/Brasmoor.txt", 1, 2, "2 Ops/Word 12800", 12800, "KB", 12288000, 1, "threads",
       "MFLOPS"},
      {"native/Quennick.txt", 0, 0, "MWIPS", 0, nullptr, -1, 1, "threads", "MWIPS"},
      {"native/Quennick.txt", 0, 4, "Cos MOPS", 0, nullptr, -1, 1, "threads", "MOPS"},
      {"native/Quennick.txt", 0, 39, "Overall Seconds", 0, nullptr, -1, 8, "threads", "seconds"},
      {"native/Ostrelle.txt", 0, 0, "Seconds", 0, nullptr, -1, 1, "threads", "seconds"},
      {"native/Ostrelle.txt", 0, 7, "Dhrystones per Second", 0, nullptr, -1, 8, "threads",
       "Dhrys/sec"},
      {"native/Ostrelle.txt", 0, 11, "VAX MIPS rating", 0, nullptr, -1, 8, "threads", "VAX MIPS"},
      {"native/Dravolt.txt", 0, 0, "MFLOPS", 100, "N", 40000, 0, "workers", "MFLOPS"},
      {"native/Dravolt.txt", 0, 11, "MFLOPS", 1000, "N", 4000000, 4, "workers", "MFLOPS"},
      {"native/Cindral.txt", 0, 0, "x[m]=x[m]+s*y[m] Dble", 4, "KB", 4000, -2, "team", "MB/S"},
      {"native/Cindral.txt", 0, 143, "x[m]=y[m] Int32", 131072, "KB", 131072000, -2, "team",
       "MB/S"},
      {"armv6/Cindral.txt", 0, 5, "x[m]=x[m]+y[m] Int32", 4, "KB", 4000, 1, "threads", "MB/S"},
      {"native/Korrantis.txt", 0, 0, "Inc32", 12.3, "KB", 12288, 1, "threads", "MB/S"},
      {"native/Korrantis.txt", 1, 71, "RdAll", 12288, "KB", 12288000, 8, "threads", "MB/S"},
      {"native/Mirevand.txt", 0, 47, "RndRDWR", 12288, "KB", 12288000, 8, "threads", "MB/S"},
      {"native/Tessivar.txt", 0, 0, "2 Ops/Word", 100000, "words", 400000, -2, "team", "MFLOPS"},
      // Each row's rate, then its passes, seconds and first result.
      {"native/Tessivar.txt", 0, 32, "32 Ops/Word", 10000000, "words", 40000000, -2, "team",
       "MFLOPS"},
      {"armv7a/Tessivar.txt", 0, 16, "8 Ops/Word", 1000000, "words", 4000000, 1, "threads",
       "MFLOPS"},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(std::string(w.file) + " " + w.measurement);
    const Parsed p = parse(read(kData + "/" + w.file));
    ASSERT_GT(p.records.size(), w.record);
    ASSERT_GT(p.records[w.record].figures.size(), w.index);
    const Figure &f = p.records[w.record].figures[w.index];
    EXPECT_EQ(f.measurement, w.measurement);
    EXPECT_EQ(f.hasSize, w.sizeUnit != nullptr);
    if (w.sizeUnit) {
      EXPECT_EQ(f.size, w.size);
      EXPECT_STREQ(f.sizeUnit, w.sizeUnit);
    }
    EXPECT_EQ(f.sizeBytes, w.bytes);
    EXPECT_EQ(f.threads, w.threads);
    EXPECT_STREQ(f.threadKind, w.kind);
    EXPECT_STREQ(f.unit, w.unit);
  }
}

// ---- Figures wider than their fields ----

TEST(Fields, FiguresThatTouchOrOverflowAreReadWhole) {
  // A printed row, the widths, decimals and kinds its format gave the fields, and the numbers that
  // must come back.
  struct Case {
    std::string text;
    std::vector<FieldSpec> specs;
    std::vector<double> values;
  };
  // Each field is width, decimals and conversion: f9 is four columns of "%9.0f", d8 six columns of
  // "%8d".
  const std::vector<FieldSpec> d9(4, {9, 0, 'd'}), f9(4, {9, 0, 'f'}), d8(6, {8, 0, 'd'});
  // In the second row the fields take 9 + 9 + 9 + 10 = 37 characters where the widths add up to
  // 36, and no space shows where one number ends. Cutting blindly every 9 characters would give
  // the last field a number one digit short.
  const Case cases[] = {
      // Nine digits in "%9.0lf": the figures touch.
      {fmt("%9.0f%9.0f%9.0f%9.0f", 123456789., 234567890., 345678901., 456789012.),
       f9,
       {123456789., 234567890., 345678901., 456789012.}},
      // Ten digits: the last one widened its field.
      {fmt("%9.0f%9.0f%9.0f%9.0f", 12345678., 234567890., 345678901., 4567890123.),
       f9,
       {12345678., 234567890., 345678901., 4567890123.}},
      // A widened field in the middle, and one at the end of a touching run.
      {fmt("%8d%8d%8d%8d%8d%8d", 1, 123456789, 1234567, 4, 5, 6),
       d8,
       {1, 123456789, 1234567, 4, 5, 6}},
      {fmt("%8d%8d%8d%8d%8d%8d", 1, 2, 3, 12345678, 23456789, 345678901),
       d8,
       {1, 2, 3, 12345678, 23456789, 345678901}},
      {fmt("%9d%9d%9d%9d", 1, 2, 4, 8), d9, {1, 2, 4, 8}},
      // Decimals say where a figure ends, however wide.
      {fmt("%7.1f%7.1f%6.1f%6.1f", 12345.6, 123456.7, 1234.5, 98765.4),
       {{7, 1, 'f'}, {7, 1, 'f'}, {6, 1, 'f'}, {6, 1, 'f'}},
       {12345.6, 123456.7, 1234.5, 98765.4}},
      {fmt("%15.8e%15.8e", -1.26898289e-04, 1.19209290e-07),
       {{16, 8, 'e'}, {16, 8, 'e'}},
       {-1.26898289e-04, 1.19209290e-07}},
      {"    nan   -inf", {{7, 1, 'f'}, {7, 1, 'f'}}, {NAN, -INFINITY}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> got(c.specs.size());
    ASSERT_EQ(read_fields(c.text, c.specs, got.data()), static_cast<int>(c.values.size()));
    for (size_t i = 0; i < c.values.size(); i++) {
      // NaN is unequal to itself, so EXPECT_EQ would fail on a value read correctly.
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(got[i]));
      } else {
        EXPECT_EQ(got[i], c.values[i]) << i;
      }
    }
  }
  // A field that holds no number ends the row there.
  double v[4];
  // Two fields of 7: "     12" is read and "     ab" is not, so the count is 1 and the first value
  // stands.
  EXPECT_EQ(read_fields("     12     ab", std::vector<FieldSpec>(2, {7, 0, 'd'}), v), 1);
}

// The same widened figures inside whole logs, where the row must also be recognised as a row and
// its figures filed under the right thread counts.
TEST(Fields, WideFiguresInRealRows) {
  const std::string ostrelle = read(kData + "/native/Ostrelle.txt");
  const std::string wide = replace_line(ostrelle, " Dhrystones per Second",
                                        fmt(" Dhrystones per Second  %9.0f%9.0f%9.0f%9.0f",
                                            123456789., 234567890., 345678901., 1456789012.));
  const Parsed p = parse(wide);
  ASSERT_EQ(p.records.size(), 1u);
  const auto &f = p.records[0].figures;
  ASSERT_EQ(f.size(), 12u);
  // Index 4 opens the second table row, since the Seconds row before it holds 4 figures; index 7
  // is that row's 8 thread column, where the ten digit number stands.
  EXPECT_EQ(f[4].value, 123456789.);
  EXPECT_EQ(f[7].value, 1456789012.);
  EXPECT_EQ(f[7].threads, 8);

  const std::string quennick = read(kData + "/native/Quennick.txt");
  // Two figures outgrow their fields: 123456.7 takes 8 characters in a field of 7, and 67890.1
  // takes 7 in a field of 6. The decimal point still marks where each one ends.
  const std::string row = fmt(" 8T %7.1f%7.1f%7.1f%7.1f%6.1f%6.1f%7.1f%7.1f%7.1f", 123456.7, 2345.6,
                              3456.7, 4567.8, 5678.9, 67890.1, 78901.2, 89012.3, 90123.4);
  const Parsed q = parse(replace_line(quennick, " 8T ", row));
  ASSERT_EQ(q.records.size(), 1u);
  ASSERT_EQ(q.records[0].figures.size(), 40u);
  const double want[] = {123456.7, 2345.6,  3456.7,  4567.8, 5678.9,
                         67890.1,  78901.2, 89012.3, 90123.4};
  // The 8T row is the fourth, so its 9 figures start at 3 x 9 = 27.
  for (int i = 0; i < 9; i++) EXPECT_EQ(q.records[0].figures[27 + i].value, want[i]) << i;
}

// ---- Damaged logs ----

TEST(Damage, CutOffRecordKeepsItsCompleteRows) {
  const std::string log = read(kData + "/native/Mirevand.txt");
  // Cut after the fifth table row, and in the middle of the sixth.
  size_t p = log.find("122.9 1T");
  // Now at the start of the sixth row: four rows for the first size, then the 1T row of 122.9.
  p = log.find('\n', p) + 1;
  // 12 bytes into the row are its 8 characters of label and half of a field 8 wide, so no whole
  // figure is there and the count stays 5 x 4.
  for (const size_t cut : {p, p + 12}) {
    SCOPED_TRACE(cut);
    const Parsed r = parse(log.substr(0, cut));
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_FALSE(r.records[0].complete);
    EXPECT_EQ(r.records[0].figures.size(), 5u * 4);
    // The record takes in the torn row too: it ends where the text ends, not after its last whole
    // row.
    EXPECT_EQ(r.records[0].endOffset, cut);
    // derive() consumes the record it is given, so the tests hand it a copy when they still need
    // the original. The empty run index leaves the log text as the only source.
    const Entry e = derive(Record(r.records[0]), RunIndex());
    EXPECT_EQ(e.printed, Verdict::incomplete);
    EXPECT_EQ(e.derived, Verdict::incomplete);
  }
  // A cut-off record followed by a whole one: both found.
  const Parsed two = parse(log.substr(0, p) + log);
  // The banner of the next run has to end a record that never reached its own end, or the whole
  // record after it would be lost.
  ASSERT_EQ(two.records.size(), 2u);
  EXPECT_FALSE(two.records[0].complete);
  EXPECT_TRUE(two.records[1].complete);
  EXPECT_EQ(two.records[1].figures.size(), 48u);
}

// When a run is interrupted, the torn row is closed by a line end before the message. That row
// must count as cut off, not as damaged, and the message must end the record.
TEST(Damage, InterruptedRecordIsIncompleteWithWhatWasMeasured) {
  const std::string log = read(kData + "/native/Brasmoor.txt");
  // Stopped in the second row after two figures: the line end comes first.
  const size_t row = log.find(" 2T ");
  // 4 characters of label and two figures of 8, so the cut row keeps 2 figures; with the 6 of the
  // first row that makes 8.
  const std::string cut = log.substr(0, row + 4 + 16) + "\n" +
                          " Run interrupted by signal 2, figures above are those measured "
                          "before it\n";
  const Parsed p = parse(cut + log);
  // The interrupted record and the two that the whole log holds.
  ASSERT_EQ(p.records.size(), 3u);
  const Record &r = p.records[0];
  EXPECT_TRUE(r.interrupted);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.figures.size(), 8u);
  EXPECT_EQ(r.endOffset, cut.size());
  // No skip means that neither the short row nor the interrupted line was taken for text belonging
  // to no record.
  EXPECT_TRUE(p.skips.empty());
  const Entry e = derive(Record(r), RunIndex());
  EXPECT_EQ(e.printed, Verdict::incomplete);
  const nlohmann::ordered_json j = record_json(e, false);
  EXPECT_EQ(j["interrupted"], true);
  EXPECT_EQ(j["verdict"], "INCOMPLETE");
  EXPECT_TRUE(p.records[1].complete);
}

TEST(Damage, CrlfLineEndsReadTheSame) {
  for (const char *file : {"native/Ostrelle.txt", "native/Tessivar.txt", "native/Dravolt.txt"}) {
    SCOPED_TRACE(file);
    const std::string log = read(kData + "/" + file);
    std::string crlf;
    for (char c : log) {
      // The carriage return goes in before each line feed, as a transfer in text mode would do it.
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const Parsed a = parse(log), b = parse(crlf);
    ASSERT_EQ(a.records.size(), 1u);
    ASSERT_EQ(b.records.size(), 1u);
    EXPECT_TRUE(b.records[0].complete);
    ASSERT_EQ(a.records[0].figures.size(), b.records[0].figures.size());
    for (size_t i = 0; i < a.records[0].figures.size(); i++)
      EXPECT_EQ(a.records[0].figures[i].value, b.records[0].figures[i].value);
    // The note and the end time stand last on their lines, so a carriage return left on the line
    // would show up in them.
    EXPECT_EQ(a.records[0].note, b.records[0].note);
    EXPECT_EQ(a.records[0].end, b.records[0].end);
  }
}

TEST(Damage, NonUtf8BytesStayReadableAndJsonStaysValid) {
  std::string log = read(kData + "/native/Korrantis.txt");
  log = replace_line(log, "Additional information - ",
                     "Additional information - caf\xe9 \xff\xfe board");
  // The odd bytes go in as a line of their own in the middle of the first record's cpuinfo text,
  // so the long text fields are tried as well as the note.
  log.insert(log.find("model name"), "odd\x80\xc3 bytes\n");
  const Parsed p = parse(log);
  ASSERT_EQ(p.records.size(), 2u);
  // The record keeps the bytes as they were logged; making them valid is left to the JSON writer.
  EXPECT_EQ(p.records[0].note, "caf\xe9 \xff\xfe board");
  EXPECT_EQ(p.records[0].figures.size(), 72u);
  const Entry e = derive(Record(p.records[0]), RunIndex());
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  JsonWriter w(out, false);
  w.add(e);
  w.finish();
  // The buffer and length of a memory stream are only up to date after a flush or close, so they
  // are read after this, and the buffer is then freed by the caller.
  fclose(out);
  const std::string text(buf, len);
  free(buf);
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next line can report together with the text.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << text;
  EXPECT_EQ(j["records"].size(), 1u);
  EXPECT_EQ(j["figures"].size(), 72u);
}

// Lines next to each other that belong to no record are told as one skip with a count, and blank
// lines are not counted.
TEST(Damage, TextBetweenRecordsIsSkippedAndSaidWithItsLine) {
  const std::string a = read(kData + "/native/Ostrelle.txt");
  const std::string b = read(kData + "/native/Quennick.txt");
  const std::string junk = "scp'd from the board\nrandom words 1T 2T\n";
  const std::string log = a + junk + b + "\n\ntrailing words\n";
  const Parsed p = parse(log);
  ASSERT_EQ(p.records.size(), 2u);
  EXPECT_TRUE(p.records[0].complete);
  EXPECT_TRUE(p.records[1].complete);
  EXPECT_EQ(p.records[0].endOffset, a.size());
  // The junk belongs to neither record: the first ends before it and the second starts after it.
  EXPECT_EQ(p.records[1].startOffset, a.size() + junk.size());
  ASSERT_EQ(p.skips.size(), 2u);
  const long linesA = std::count(a.begin(), a.end(), '\n');
  const long linesB = std::count(b.begin(), b.end(), '\n');
  EXPECT_EQ(p.skips[0].line, linesA + 1);
  EXPECT_EQ(p.skips[0].count, 2);
  // After the first log, 2 junk lines and the second log come two blank lines, so the trailing
  // words are on the third line from there. Only that line is counted.
  EXPECT_EQ(p.skips[1].line, linesA + 2 + linesB + 3);
  EXPECT_EQ(p.skips[1].count, 1);
  // A hash line with no banner after it is no record either.
  const Parsed q = parse(" ##############################################\nnot a banner\n" + a);
  ASSERT_EQ(q.records.size(), 1u);
  // The hash line and the line after it are reported one by one, unlike the two junk lines above.
  EXPECT_EQ(q.skips.size(), 2u);
}

// Truncations, flipped bytes, inserted and deleted lines: the parser must
// end, without a crash, in a time that does not depend on the damage.
TEST(Damage, RandomMutationsNeverCrashOrHang) {
  std::string base;
  for (const char *f : {"native/Brasmoor.txt", "native/Quennick.txt", "native/Ostrelle.txt",
                        "native/Dravolt.txt", "native/Cindral.txt", "native/Korrantis.txt",
                        "native/Mirevand.txt", "native/Tessivar.txt", "native/CindralOmp1.txt"})
    base += read(kData + "/" + f);
  // A fixed seed gives the same 300 damaged logs on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < 300; round++) {
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    // A truncation at position 0 leaves nothing to edit; without the test for an empty text the
    // modulo below would divide by zero.
    for (int k = 0; k < edits && !s.empty(); k++) {
      const size_t at = rng() % s.size();
      switch (rng() % 5) {
        case 0:
          s.resize(at);
          break;
        case 1:
          s[at] = static_cast<char>(rng());
          break;
        case 2: {
          // A line from elsewhere in the log.
          const size_t from = base.find('\n', rng() % base.size());
          const size_t to = from == std::string::npos ? from : base.find('\n', from + 1);
          // The piece runs from after one line end through the next, so a whole line goes in with
          // its end, mostly in the middle of another line.
          if (to != std::string::npos) s.insert(at, base.substr(from + 1, to - from));
          break;
        }
        case 3:
          s.erase(at, rng() % 400);
          break;
        case 4:
          // One to three copies of one random byte, which may be a line end, a zero or a byte that
          // is not valid UTF-8.
          s.insert(at, std::string(1 + rng() % 3, static_cast<char>(rng())));
          break;
      }
    }
    size_t figures = 0, records = 0;
    parse_text(
        s, "mutated",
        [&](Record &&r) {
          records++;
          figures += r.figures.size();
          // Deriving and dumping belong to the test: values the parser lets through must not upset
          // the later stages either.
          const Entry e = derive(std::move(r), RunIndex());
          (void)record_json(e, true).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          for (const Figure &f : e.rec.figures)
            (void)figure_json(e, f).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        },
        nullptr);
    // The undamaged text holds 11 records and 601 figures. The bounds leave room for inserted
    // lines but catch a reader that hands out the same text again and again.
    EXPECT_LE(records, 40u);
    EXPECT_LE(figures, 2000u);
  }
  // Generous bound: a loop would never end, a slow path would take minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
}

// Both ways of failing: a path that cannot be opened, and one that opens but gives an error on
// reading.
TEST(Damage, UnreadableFileSaysWhy) {
  std::string error;
  EXPECT_FALSE(parse_file(
      "/nonexistent/Brasmoor.txt", [](Record &&) {}, nullptr, &error));
  EXPECT_FALSE(error.empty());
  // A folder opens but does not read.
  EXPECT_FALSE(parse_file(
      kData, [](Record &&) {}, nullptr, &error));
}

TEST(Damage, FileAndMemoryReadAlike) {
  // A line longer than the reader's buffer chunk does not stop it.
  const std::string log = read(kData + "/native/Brasmoor.txt");
  const std::string path = testing::TempDir() + "benchlog_long.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // The first line is 3 MiB of one letter, followed by two copies of the log.
    out << std::string(3 << 20, 'x') << "\n" << log << log;
  }
  std::vector<Record> got;
  long skipped = 0;
  std::string error;
  ASSERT_TRUE(parse_file(
      path, [&](Record &&r) { got.push_back(std::move(r)); },
      [&](const std::string &, long, long count, const std::string &) { skipped += count; },
      &error));
  unlink(path.c_str());
  ASSERT_EQ(got.size(), 4u);
  // The long line counts as one skipped line, not as one for each piece read.
  EXPECT_EQ(skipped, 1);
  const Parsed mem = parse(log + log);
  for (size_t i = 0; i < 4; i++) {
    // Offsets count from the start of the file, so each is the offset in memory plus the 3 << 20
    // bytes of the long line and its line end. An offset lost while passing over that line would
    // show here.
    EXPECT_EQ(got[i].startOffset, mem.records[i].startOffset + (3 << 20) + 1);
    EXPECT_EQ(got[i].figures.size(), mem.records[i].figures.size());
  }
}

// A table row whose figures do not fill its columns by the field widths
// (a figure deleted, blanked or added) is reported with its line, none of
// its figures is filed under a column, and the record fails its check.
TEST(Damage, RowThatDoesNotFillItsColumnsIsReportedNotShifted) {
  struct Case {
    const char *what, *file, *row;  // the row: the first line starting so
    size_t at, erase;               // bytes of it replaced
    const char *insert;
    size_t figuresLost;
  };
  const Case cases[] = {
      {"brasmoor figure deleted", "native/Brasmoor.txt", " 1T ", 12, 8, "", 6},
      {"brasmoor figure blanked", "native/Brasmoor.txt", " 1T ", 12, 8, "        ", 6},
      {"brasmoor figure added", "native/Brasmoor.txt", " 1T ", 12, 0, "    1234", 6},
      {"brasmoor check row short", "native/Brasmoor.txt", " 2T ", 0, 0, "", 6},
      {"quennick figure blanked", "native/Quennick.txt", " 4T ", 4, 7, "       ", 9},
      {"ostrelle figure deleted", "native/Ostrelle.txt", " Seconds", 24, 9, "", 4},
      {"dravolt figure deleted", "native/Dravolt.txt", " N  500", 9, 9, "", 4},
      {"korrantis figure blanked", "native/Korrantis.txt", "122.9 1T", 15, 7, "       ", 6},
      {"mirevand figure deleted", "native/Mirevand.txt", "12288 1T", 8, 8, "", 4},
      {"cindral figure deleted", "native/Cindral.txt", "      16", 16, 7, "", 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = read(kData + "/" + c.file);
    std::string bad = log;
    size_t p = std::string(c.what).find("check row") != std::string::npos
                   ? bad.find("\n" + std::string(c.row), bad.find("Results x 100000"))
                   : bad.find("\n" + std::string(c.row));
    ASSERT_NE(p, std::string::npos);
    p++;
    const long line = 1 + std::count(bad.begin(), bad.begin() + static_cast<long>(p), '\n');
    if (std::string(c.what).find("check row") != std::string::npos)
      bad.erase(bad.find('\n', p) - 8, 8);  // the last check value
    else
      bad.replace(p + c.at, c.erase, c.insert);
    const Parsed good = parse(log), got = parse(bad);
    ASSERT_EQ(got.records.size(), good.records.size());
    ASSERT_EQ(got.skips.size(), 1u);
    EXPECT_EQ(got.skips[0].line, line);
    EXPECT_EQ(got.skips[0].count, 1);
    EXPECT_EQ(got.skips[0].why, "table row damaged: its figures do not fill the columns");
    const Record &r = got.records[0];
    EXPECT_EQ(r.damagedRows, 1);
    ASSERT_EQ(r.figures.size(), good.records[0].figures.size() - c.figuresLost);
    // Every figure kept is one of the good log's, under its own column.
    // (A check table's rows hold the same values: a figure is matched by its
    // value, threads and unit.)
    size_t g = 0;
    for (const Figure &f : r.figures) {
      auto other = [&](const Figure &o) {
        return o.value != f.value || o.threads != f.threads || std::string(o.unit) != f.unit;
      };
      while (g < good.records[0].figures.size() && other(good.records[0].figures[g])) g++;
      ASSERT_LT(g, good.records[0].figures.size()) << f.measurement << " " << f.value;
      EXPECT_EQ(f.measurement, good.records[0].figures[g].measurement);
      EXPECT_EQ(f.threads, good.records[0].figures[g].threads);
    }
    const Entry e = derive(Record(r), RunIndex());
    EXPECT_EQ(e.derived, Verdict::errors);
    EXPECT_FALSE(passes(e));
  }
}

// Declared here for the test below; the default for out comes only with the definition further
// down, so this call has to pass it.
int run_cli(const std::string &args, std::string *out);

TEST(Damage, CheckFailsADamagedRowAndNamesFileAndLine) {
  std::string log = read(kData + "/native/Brasmoor.txt");
  const size_t p = log.find("\n 1T ") + 1;
  const long line = 1 + std::count(log.begin(), log.begin() + static_cast<long>(p), '\n');
  // Takes the second figure out of the 1T row: 4 characters of label and one field of 8 come
  // before it.
  log.erase(p + 12, 8);
  const std::string path = testing::TempDir() + "benchlog_damaged.txt";
  std::ofstream(path, std::ios::binary) << log;
  std::string out;
  // The skip message goes to standard error and the verdict to standard output, so the two are
  // joined to find both in one text.
  const int status = run_cli("check " + path + " 2>&1", &out);
  unlink(path.c_str());
  // Status 1 and not 2: the file was read, and the damage counts against the record, not against
  // the reading.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find(path + ":" + std::to_string(line) +
                     ": skipped 1 line: table row damaged: its figures do not fill the columns"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    1 table row damaged: figures do not fill the columns\n"),
            std::string::npos)
      << out;
}

// Numbers no program prints, too large for the conversions that follow
// (check values to integers, sizes to bytes): the row is damaged, and no
// conversion is undefined (the sanitizer build runs this).
TEST(Damage, NumbersTooLargeForTheirConversionAreRejected) {
  // Far more digits than a 64-bit integer holds, yet a valid double, so the number reads well and
  // only the conversion after it would go wrong.
  const std::string huge = "111111111111111111111111111111111111111111111";
  std::string brasmoor = read(kData + "/native/Brasmoor.txt");
  // The 1T row of the check table, whose values are turned into integers; the search starts at
  // that table's heading because the speed table has a 1T row too.
  const size_t check = brasmoor.find("\n 1T ", brasmoor.find("Results x 100000")) + 1;
  brasmoor.replace(check + 4, 8, huge);
  std::string cindral = read(kData + "/native/Cindral.txt");
  const size_t row = cindral.find("\n      16") + 1;
  // Here the number replaces the row's size in KB, the one that is turned into bytes.
  cindral.replace(row, 8, huge);
  std::string tessivar = read(kData + "/native/Tessivar.txt");
  // 15 is the length of " Data in & out ", so this is where the row's first number begins.
  const size_t data = tessivar.find(" Data in & out ") + 15;
  tessivar.replace(data, 10, " " + huge);
  for (const std::string *log : {&brasmoor, &cindral, &tessivar}) {
    const Parsed p = parse(*log);
    ASSERT_FALSE(p.records.empty());
    ASSERT_EQ(p.skips.size(), 1u) << *log;
    EXPECT_EQ(p.records[0].damagedRows, 1);
    EXPECT_EQ(derive(Record(p.records[0]), RunIndex()).derived, Verdict::errors);
  }
}

// A signal at the closing prompt: the interrupted line comes after the
// system information block.  The record is INCOMPLETE and interrupted.
TEST(Damage, SignalAtTheClosingPromptIsAnInterruptedRecord) {
  const std::string log = read(kData + "/native/Ostrelle.txt");
  const std::string line =
      " Run interrupted by signal 1, figures above are those measured before it\n";
  // Cut right before the prompt's text, so the message follows the system information directly.
  const std::string cut = log.substr(0, log.find("Additional information - ")) + line;
  const Parsed p = parse(cut + log);
  EXPECT_TRUE(p.skips.empty());
  ASSERT_EQ(p.records.size(), 2u);
  const Record &r = p.records[0];
  EXPECT_TRUE(r.interrupted);
  EXPECT_FALSE(r.complete);
  // The prompt was never answered, so the record has no note, and all 12 figures measured before
  // it stay.
  EXPECT_FALSE(r.hasNote);
  EXPECT_EQ(r.figures.size(), 12u);
  EXPECT_EQ(r.endOffset, cut.size());
  EXPECT_TRUE(p.records[1].complete);
  const Entry e = derive(Record(r), RunIndex());
  EXPECT_EQ(e.printed, Verdict::incomplete);
  const nlohmann::ordered_json j = record_json(e, false);
  EXPECT_EQ(j["interrupted"], true);
  EXPECT_EQ(j["verdict"], "INCOMPLETE");
}

// An interrupted ostrelle run writes its log table with the columns it
// measured: rows shorter than four columns but as long as the Threads row
// are whole rows, not damaged ones.
TEST(Damage, InterruptedOstrelleTableHasTheColumnsItMeasured) {
  const std::string log = read(kData + "/native/Ostrelle.txt");
  // The table is rebuilt with two columns instead of four; the Threads row then says how many
  // figures the rows below must have.
  const std::string cut = log.substr(0, log.find(" Threads ")) +
                          " Threads                        1        2\n"
                          " Seconds                     0.82     1.26\n"
                          " Dhrystones per Second   30487805 39682540\n"
                          " VAX MIPS rating            17352    22585\n\n"
                          " Run interrupted by signal 15, figures above are those measured "
                          "before it\n";
  const Parsed p = parse(cut);
  EXPECT_TRUE(p.skips.empty());
  ASSERT_EQ(p.records.size(), 1u);
  const Record &r = p.records[0];
  EXPECT_TRUE(r.interrupted);
  EXPECT_EQ(r.damagedRows, 0);
  // Three rows of two columns; the Threads row itself gives no figures. Index 1 is thus the 2
  // thread time and index 3 the second Dhrystones figure.
  ASSERT_EQ(r.figures.size(), 6u);
  EXPECT_EQ(r.figures[1].threads, 2);
  EXPECT_EQ(r.figures[3].value, 39682540);
  EXPECT_EQ(r.figures[5].measurement, "VAX MIPS rating");
}

// Where a record stopped, said as it is.
TEST(Damage, CutShortSaysWhere) {
  const std::string log = read(kData + "/native/Ostrelle.txt");
  // Where the text is cut, and the words the record must use for it.
  struct Case {
    size_t cut;
    const char *says;
  };
  // Each cut falls just before the text searched for, the last one 30 bytes into the part on
  // /proc/version, so both halves of the system information block are tried.
  const Case cases[] = {
      {log.find("Internal pass count"), "no end of test"},
      {log.find("SYSTEM INFORMATION"), "before the system information block"},
      {log.find("model name"), "inside the system information block"},
      {log.find("From File /proc/version") + 30, "inside the system information block"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.says);
    const Parsed p = parse(log.substr(0, c.cut));
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_FALSE(p.records[0].complete);
    EXPECT_EQ(p.records[0].cutShort, c.says);
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    // The same words must also reach the user, so the line that check prints is looked at too.
    check_line(out, derive(Record(p.records[0]), RunIndex()));
    fclose(out);
    const std::string text(buf, len);
    free(buf);
    EXPECT_NE(text.find(std::string("    record cut short: ") + c.says + "\n"), std::string::npos)
        << text;
  }
  // A record that reached its end says nothing here.
  EXPECT_EQ(parse(log).records[0].cutShort, "");
}

// A record cut mid-run keeps every whole figure of its last row, also
// when the log ends inside that row (a run killed while it measured).
TEST(Damage, RowCutByTheEndOfTheLogKeepsItsWholeFigures) {
  const std::string log = read(kData + "/native/Dravolt.txt");
  const size_t row = log.find(" N  100 ");
  struct Case {
    // The label and each column are 9 characters wide: 27 keeps two figures, 25 cuts the last two
    // characters off the second, and 45 keeps all four with only the line end missing.
    size_t length;  // of the row kept
    size_t figures;
  };
  for (const Case c : {Case{9 + 9 + 9, 2}, Case{9 + 9 + 9 - 2, 1}, Case{9 + 4 * 9, 4}}) {
    SCOPED_TRACE(c.length);
    const Parsed p = parse(log.substr(0, row + c.length));
    ASSERT_EQ(p.records.size(), 1u);
    // The end of the text excuses a short row; the same row followed by more lines would be
    // reported as damaged.
    EXPECT_TRUE(p.skips.empty());
    const Record &r = p.records[0];
    EXPECT_FALSE(r.complete);
    ASSERT_EQ(r.figures.size(), c.figures);
    EXPECT_EQ(r.figures[0].value, 4244.45);
    EXPECT_EQ(r.figures[0].workers, 0);
    if (c.figures > 1) {
      // With 25 characters the row ends in "166.", which would still read as a number; it must be
      // dropped, not kept as a wrong figure.
      EXPECT_EQ(r.figures[1].value, 166.80);
    }
    EXPECT_EQ(r.damagedRows, 0);
  }
}

// A last line longer than the reader holds, without a line end, is said
// as the other long lines are.
TEST(Damage, OverlongLastLineWithoutLineEndIsSaid) {
  const std::string log = read(kData + "/native/Ostrelle.txt");
  const std::string path = testing::TempDir() + "benchlog_long_tail.txt";
  // 5 MiB with no line end after it, so the reader meets the end of the file while it is still
  // inside the long line.
  std::ofstream(path, std::ios::binary) << log << std::string(5 << 20, 'x');
  std::vector<Skip> skips;
  size_t records = 0;
  std::string error;
  ASSERT_TRUE(parse_file(
      path, [&](Record &&) { records++; },
      [&](const std::string &, long line, long count, const std::string &why) {
        skips.push_back({line, count, why});
      },
      &error));
  unlink(path.c_str());
  EXPECT_EQ(records, 1u);
  ASSERT_EQ(skips.size(), 1u);
  EXPECT_EQ(skips[0].why, "line too long");
  // The long line comes right after the log's last line end, so its number is one more than the
  // count of line ends.
  EXPECT_EQ(skips[0].line, 1 + std::count(log.begin(), log.end(), '\n'));
}

// ---- Notes, time, machines ----

TEST(Notes, FieldsAfterTheLastBar) {
  std::string human;
  std::map<std::string, std::string> fields;
  // The text has two bars: the first stays in the human part, and the fields start after the last.
  // Quotes let a value hold spaces and are not part of it.
  note_fields(
      "Linux/Intel v1.0, GNU 12.2.0 -O3 | with a bar | model=\"Example Board 4 Model B Rev 1.4\" "
      "governor=ondemand cur_mhz=600 temp_c=47.2 throttled=no load1=0.08 cpus=7",
      &human, &fields);
  EXPECT_EQ(human, "Linux/Intel v1.0, GNU 12.2.0 -O3 | with a bar");
  const std::map<std::string, std::string> want = {{"model", "Example Board 4 Model B Rev 1.4"},
                                                   {"governor", "ondemand"},
                                                   {"cur_mhz", "600"},
                                                   {"temp_c", "47.2"},
                                                   {"throttled", "no"},
                                                   {"load1", "0.08"},
                                                   {"cpus", "7"}};
  EXPECT_EQ(fields, want);
  // Emptied so that the check for no fields below speaks of this call alone.
  fields.clear();
  note_fields("just a note", &human, &fields);
  EXPECT_EQ(human, "just a note");
  EXPECT_TRUE(fields.empty());
  note_fields("x | model=\"unclosed", &human, &fields);
  // With no closing quote the value runs to the end of the note.
  EXPECT_EQ(fields["model"], "unclosed");
}

TEST(Notes, AsctimeBecomesIso) {
  // asctime pads a one digit day with a space, which becomes a zero: " 3" gives "03". An unknown
  // month or a missing year gives an empty string, not a guess.
  EXPECT_EQ(iso_time("Tue Dec 22 19:50:09 2026"), "2026-12-22T19:50:09");
  EXPECT_EQ(iso_time("Mon Feb  3 04:05:06 2025"), "2025-02-03T04:05:06");
  EXPECT_EQ(iso_time("Mon Foo  3 04:05:06 2025"), "");
  EXPECT_EQ(iso_time("Mon Feb  3 04:05:06"), "");
}

// The text a 32-bit ARM kernel writes: one block for each of four processors, then the board's
// Hardware, Revision and Serial lines.
const char kArmCpuinfo[] =
    "processor\t: 0\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nBogoMIPS\t: 38.40\n"
    "CPU implementer\t: 0x41\nCPU architecture: 7\nCPU variant\t: 0x0\nCPU part\t: 0xc07\n\n"
    "processor\t: 1\nmodel name\t: ARMv7 Processor rev 5 (v7l)\n\n"
    "processor\t: 2\nmodel name\t: ARMv7 Processor rev 5 (v7l)\n\n"
    "processor\t: 3\nmodel name\t: ARMv7 Processor rev 5 (v7l)\n\n"
    "Hardware\t: SOC2000\nRevision\t: e10001\nSerial\t\t: 00000000abcdef01\n";

TEST(Machines, KeysFromProcTextAndBoardModel) {
  const Parsed p = parse(read(kData + "/native/Brasmoor.txt"));
  // The record's /proc text alone is given; the second argument is the board model, empty where
  // none is known.
  const Machine x86 = machine_of(p.records[0].cpuinfo, "");
  EXPECT_EQ(x86.key, "x86-amd-epyc-15");
  EXPECT_EQ(x86.name, "AMD EPYC (15 CPUs)");
  // Two programs logged on the same machine must come out with the same key, or their records
  // could not be put side by side.
  EXPECT_EQ(machine_of(p.records[1].cpuinfo, "").key, x86.key);
  const Machine arm = machine_of(kArmCpuinfo, "");
  // "ARMv7 Processor" names no core, so Cortex-A7 comes from implementer 0x41 and part 0xc07. The
  // key then adds the revision and the number of processors, 4.
  EXPECT_EQ(arm.key, "arm-soc2000-cortex-a7-rev-e10001-4");
  EXPECT_EQ(arm.name, "SOC2000 Cortex-A7 (4 CPUs)");
  // Where /proc/cpuinfo could not be read there is still a key, the same one each time.
  EXPECT_EQ(machine_of(" Cannot open /proc/cpuinfo\n", "").key, "unknown-unknown-processor");
}

// The key is the /proc text's alone: a record whose note names the board and
// one without a note (cindral, dravolt and tessivar read none) share it when
// they ran on the same machine; the model only names the machine.  Boards
// are told apart by what their /proc text shows (here the Revision line).
TEST(Machines, SameMachineSameKeyWithOrWithoutTheBoardModel) {
  const Machine bare = machine_of(kArmCpuinfo, "");
  const Machine board = machine_of(kArmCpuinfo, "Example Board 2 Model B Rev 1.1");
  EXPECT_EQ(board.key, bare.key);
  EXPECT_EQ(board.name, "Example Board 2 Model B Rev 1.1, SOC2000 Cortex-A7 (4 CPUs)");
  const std::string x86 = parse(read(kData + "/native/Brasmoor.txt")).records[0].cpuinfo;
  EXPECT_EQ(machine_of(x86, "Some PC").key, machine_of(x86, "").key);
  EXPECT_EQ(machine_of(x86, "Some PC").name, "Some PC, AMD EPYC (15 CPUs)");
  // Another board revision with the same processor: another key, note or not.
  std::string other = kArmCpuinfo;
  other.replace(other.find("e10001"), 6, "e10002");
  EXPECT_EQ(machine_of(other, "").key, "arm-soc2000-cortex-a7-rev-e10002-4");
  EXPECT_NE(machine_of(other, "Example Board 2 Model B Rev 1.2").key, board.key);
  // A kernel that writes a zero Revision (or none) leaves it out.
  std::string zero = kArmCpuinfo;
  // Six zeros keep the line's form but say nothing about the board, so the key has no "rev" part.
  zero.replace(zero.find("e10001"), 6, "000000");
  EXPECT_EQ(machine_of(zero, "").key, "arm-soc2000-cortex-a7-4");
  // A 64-bit kernel writes no Hardware line; its "CPU revision" is the core's.
  const std::string arm64 =
      "processor\t: 0\nBogoMIPS\t: 38.40\nFeatures\t: fp asimd evtstrm crc32 cpuid\n"
      "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0xd03\n"
      "CPU revision\t: 4\n\nprocessor\t: 1\nBogoMIPS\t: 38.40\nCPU implementer\t: 0x41\n"
      "CPU part\t: 0xd03\nCPU revision\t: 4\n";
  // No Hardware and no Revision line, so only the core and the count of 2 are left. Taking "CPU
  // revision : 4" for the board's revision would put a wrong part into the key.
  EXPECT_EQ(machine_of(arm64, "").key, "arm-cortex-a53-2");
  EXPECT_EQ(machine_of(arm64, "Some Board").key, "arm-cortex-a53-2");
  EXPECT_EQ(machine_of(arm64, "Some Board").name, "Some Board, Cortex-A53 (2 CPUs)");
}

TEST(Machines, EmulatedWhenArmCodeSawAnX86) {
  // A record is emulated when something marks its code as ARM while its /proc text shows an x86.
  // runBinary is the run index's binary name, null where there is no entry.
  struct Case {
    const char *file;
    size_t record;
    const char *runBinary;
    bool emulated;
  };
  const Case cases[] = {
      {"armv7a/Brasmoor.txt", 0, nullptr, true},    // "Linux/ARM V7A v1.0"
      {"armv7a/Brasmoor.txt", 1, nullptr, true},    // "Compiled NEON v1.0"
      {"armv6/Ostrelle.txt", 0, nullptr, true},     // "Linux/ARM v1.0"
      {"native/Korrantis.txt", 1, nullptr, false},  // "ARM V7A v2" built natively
      {"native/Brasmoor.txt", 0, nullptr, false},
      {"armv7a/Korrantis.txt", 0, "korrantis2", false},  // nothing says ARM
      {"armv6/Cindral.txt", 0, "cindral-serial-armv6", true},
      {"aarch64/Korrantis.txt", 0, nullptr, true},  // "Linux/AArch64 v1.0"
      {"aarch64/Korrantis.txt", 1, nullptr, true},  // "aarch64" in the typed note
      {"aarch64/Quennick.txt", 0, nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.record));
    const Parsed p = parse(read(kData + "/" + c.file));
    ASSERT_GT(p.records.size(), c.record);
    nlohmann::json run;
    // The entry is built only where a binary is named; otherwise is_emulated() gets a null
    // pointer, as for a log with no run index.
    if (c.runBinary) run = {{"binary", c.runBinary}};
    EXPECT_EQ(is_emulated(p.records[c.record], c.runBinary ? &run : nullptr), c.emulated);
  }
  // The ARM flags of the runner's note give it away too.
  Record r = parse(read(kData + "/native/Korrantis.txt")).records[1];
  r.note = "ARM V7A v2, GNU 12.2.0 -mcpu=cortex-a7 -mfpu=neon-vfpv4 -O3";
  EXPECT_TRUE(is_emulated(r, nullptr));
  // The same note on a real ARM machine's text: the code is still ARM, but now it ran on its own
  // processor.
  r.cpuinfo = kArmCpuinfo;
  EXPECT_FALSE(is_emulated(r, nullptr));
  // The 64-bit label alone says ARM code; for the others the run index's
  // binary name or flags decide.
  struct Mark {
    size_t record;
    const char *key, *value;
    bool emulated;
  };
  // "-march=armv8-a" marks ARM code, but "-march=native" does not, since it names no processor.
  const Mark marks[] = {
      {0, nullptr, nullptr, true},   // "Linux/AArch64 v1.0", no note
      {1, nullptr, nullptr, false},  // "ARM V7A v2", no note
      {1, "binary", "korrantis2-aarch64", true},
      {1, "flags", "-O3 -march=armv8-a", true},
      {1, "compiler", "GNU 12.2.0 -march=native -O3", false},
  };
  const Parsed a64 = parse(read(kData + "/aarch64/Korrantis.txt"));
  ASSERT_EQ(a64.records.size(), 2u);
  for (const Mark &m : marks) {
    SCOPED_TRACE(std::to_string(m.record) + " " + (m.value ? m.value : "-"));
    Record rec = a64.records[m.record];
    // The note typed for these logs holds "aarch64" and would decide by itself, hiding what the
    // label or the run index says.
    rec.note.clear();
    rec.hasNote = false;
    nlohmann::json run;
    if (m.key) run = {{m.key, m.value}};
    EXPECT_EQ(is_emulated(rec, m.key ? &run : nullptr), m.emulated);
  }
}

// What benchlog knows of the builds is their declarations: every declared
// build names a program benchlog reads, and a label declared for no native
// build is ARM code, so on an x86 machine's /proc text it ran emulated.
TEST(Machines, EveryDeclaredBuildIsKnownAndArmLabelsComeFromTheDeclarations) {
  const std::string x86 = read(kData + "/native/Ostrelle.txt");
  std::set<std::string> programs;
  for (Program p : benchlog::programs()) programs.insert(program_name(p));
  // Keeps the loop below from passing on an empty or nearly empty table.
  ASSERT_GT(std::size(bench_builds::kAll), 20u);
  for (const bench_builds::Build &b : bench_builds::kAll) {
    SCOPED_TRACE(b.binary);
    EXPECT_TRUE(programs.count(b.program));
    // Several builds may share a label, so a label counts as native when any build that carries it
    // is declared for the native target.
    bool native = false;
    for (const bench_builds::Build &o : bench_builds::kAll)
      if (std::string(o.label) == b.label &&
          (" " + std::string(o.targets) + " ").find(" native ") != std::string::npos)
        native = true;
    // A record with an x86 machine's text; only its build label is changed and its note removed,
    // so the label alone decides.
    Record r = parse(x86).records.at(0);
    r.build = b.label;
    r.hasNote = false;
    r.note.clear();
    EXPECT_EQ(is_emulated(r, nullptr), !native);
  }
}

// The table of programs: every program has its entry, reader, log, banner
// and row count; the suite's programs come first, in its order.
TEST(Machines, TableOfProgramsHasEveryProgramAndItsLog) {
  const std::vector<Program> all = benchlog::programs();
  const std::vector<std::string> suite = {"brasmoor", "velshade", "quennick",  "ostrelle",
                                          "dravolt",  "cindral",  "korrantis", "korrantis2",
                                          "mirevand", "tessivar"};
  ASSERT_GE(all.size(), suite.size());
  EXPECT_EQ(all.front(), Program::brasmoor);
  for (size_t i = 0; i < suite.size(); i++) EXPECT_EQ(program_name(all[i]), suite[i]);
  for (Program p : all) {
    const ProgramInfo *info = program_info(p);
    EXPECT_EQ(info->program, p);
    EXPECT_STREQ(info->name, program_name(p));
    EXPECT_NE(info->reader, nullptr) << info->name;
    EXPECT_NE(info->logName, nullptr) << info->name;
    EXPECT_EQ(program_named(info->name), p) << info->name;
    EXPECT_NE(info->banner == nullptr, !info->ownBanner) << info->name;
    if (info->ownBanner) {
      EXPECT_NE(info->reader->banner, nullptr) << info->name;
    }
    EXPECT_GT(info->rows, 0) << info->name;
    EXPECT_GT(info->typicalSeconds, 0) << info->name;
  }
  EXPECT_EQ(program_named("unknown"), Program::unknown);
  EXPECT_EQ(program_named("brasmoor2"), Program::unknown);
  EXPECT_EQ(program_named(""), Program::unknown);
  EXPECT_EQ(program_info(Program::unknown)->reader, nullptr);
  EXPECT_EQ(program_info(Program::unknown)->rows, 0);
  EXPECT_EQ(program_info(Program::unknown)->typicalSeconds, 0);
  // Each log once, in the order of the programs that write it first.
  const std::vector<const char *> logs = log_names();
  const std::vector<std::string> names(logs.begin(), logs.end());
  const std::vector<std::string> suiteLogs = {"Brasmoor.txt", "Quennick.txt", "Ostrelle.txt",
                                              "Dravolt.txt",  "Cindral.txt",  "Korrantis.txt",
                                              "Mirevand.txt", "Tessivar.txt"};
  ASSERT_GE(names.size(), suiteLogs.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + suiteLogs.size()), suiteLogs);
  std::vector<std::string> firsts;
  for (Program p : all)
    if (std::find(firsts.begin(), firsts.end(), program_info(p)->logName) == firsts.end())
      firsts.push_back(program_info(p)->logName);
  EXPECT_EQ(names, firsts);
}

// A complete record with a table row fewer than its program's has: check
// names both counts (ostrelle's count takes in its threads row).
TEST(Derive, ARowFewerIsCountedAgainstTheProgramsRows) {
  // The expected counts are those of the figure tables; Ostrelle has three rows of figures and its
  // threads row, which makes 4.
  const std::pair<const char *, const char *> cases[] = {
      {"Brasmoor.txt", "3 table rows, 4 expected"},
      {"Quennick.txt", "3 table rows, 4 expected"},
      {"Ostrelle.txt", "3 table rows, 4 expected"},
      {"Dravolt.txt", "2 table rows, 3 expected"},
      {"Cindral.txt", "15 table rows, 16 expected"},
      {"Korrantis.txt", "11 table rows, 12 expected"},
      {"Mirevand.txt", "11 table rows, 12 expected"},
      {"Tessivar.txt", "8 table rows, 9 expected"}};
  for (const auto &[log, problem] : cases) {
    SCOPED_TRACE(log);
    Record r = parse(read(kData + "/native/" + log)).records.at(0);
    ASSERT_TRUE(r.complete);
    // The untouched record must have no problems, or the one looked for below could have been
    // there from the start.
    EXPECT_TRUE(derive(Record(r), RunIndex()).problems.empty());
    // Only the count is lowered and the figures stay, so the row count is the one thing that can
    // fail.
    r.rows--;
    const Entry e = derive(std::move(r), RunIndex());
    EXPECT_EQ(e.derived, Verdict::errors);
    EXPECT_NE(std::find(e.problems.begin(), e.problems.end(), problem), e.problems.end());
  }
}

TEST(Machines, ShareSafeLeavesOutSerialAndBuildHost) {
  // Exactly the Serial line goes, with its line end: the length shrinks by that line and by
  // nothing else.
  const std::string safe = share_safe_cpuinfo(kArmCpuinfo);
  EXPECT_EQ(safe.find("Serial"), std::string::npos);
  EXPECT_EQ(safe.size(),
            std::string(kArmCpuinfo).size() - strlen("Serial\t\t: 00000000abcdef01\n"));
  // The first bracket, user and host, is dropped, while the compiler's bracket stays. A version
  // without a user and host is left as it is.
  EXPECT_EQ(share_safe_version("Linux version 6.1.0 (someone@somehost) (gcc 12.2.0) #1 SMP\n"),
            "Linux version 6.1.0 (gcc 12.2.0) #1 SMP\n");
  EXPECT_EQ(share_safe_version("Linux version 6.1.0 (gcc 12.2.0) #1\n"),
            "Linux version 6.1.0 (gcc 12.2.0) #1\n");
}

// ---- The run index ----

TEST(RunIndex, EntriesJoinTheRecordWhoseFirstByteTheyHold) {
  const std::string dir = testing::TempDir() + "benchlog_runs";
  mkdir(dir.c_str(), 0755);
  const std::string a = read(kData + "/native/Dravolt.txt");
  const std::string b = read(kData + "/native/Cindral.txt");
  {
    std::ofstream log(dir + "/Dravolt.txt", std::ios::binary);
    log << a << a;
    std::ofstream runs(dir + "/runs.jsonl");
    runs << "{\"log\":\"Dravolt.txt\",\"program\":\"dravolt\",\"binary\":\"dravolt\","
            "\"label\":\"Using NEON Intrinsics\",\"start_offset\":"
         << a.size() << ",\"end_offset\":" << 2 * a.size()
         << ",\"status\":0,\"wall_s\":12.3,\"fields\":{\"model\":\"Test Board\",\"load1\":"
            "\"0.08\"}}\nnot json\n{\"log\":\"Cindral.txt\",\"start_offset\":0,\"end_offset\":"
         << b.size() << "}\n";
  }
  RunIndex index;
  testing::internal::CaptureStderr();
  index.load_for(dir + "/Dravolt.txt");
  // The line that is not an entry is named, by file and line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "benchlog: " + dir + "/runs.jsonl:2: skipped 1 line: not JSON\n");
  std::vector<Entry> got;
  std::string error;
  ASSERT_TRUE(parse_file(
      dir + "/Dravolt.txt", [&](Record &&r) { got.push_back(derive(std::move(r), index)); },
      nullptr, &error));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].run.is_null());
  EXPECT_TRUE(got[0].fields.empty());
  ASSERT_FALSE(got[1].run.is_null());
  EXPECT_EQ(got[1].run["wall_s"], 12.3);
  EXPECT_EQ(got[1].fields.at("load1"), "0.08");
  // The model names the machine; the key stays that of the record without it.
  EXPECT_EQ(got[1].machine.name, "Test Board, AMD EPYC (15 CPUs)");
  EXPECT_EQ(got[0].machine.name, "AMD EPYC (15 CPUs)");
  EXPECT_EQ(got[1].machine.key, got[0].machine.key);
  // An entry joins only the log it names.
  EXPECT_EQ(index.find(dir + "/Quennick.txt", 0), nullptr);
  EXPECT_NE(index.find(dir + "/Cindral.txt", 0), nullptr);
  unlink((dir + "/Dravolt.txt").c_str());
  unlink((dir + "/runs.jsonl").c_str());
  rmdir(dir.c_str());
}

// ---- Verdicts ----

Entry entry_of(const std::string &text, size_t record = 0) {
  Parsed p = parse(text);
  // EXPECT only notes the failure; at() then throws when the record is missing instead of reading
  // past the end.
  EXPECT_GT(p.records.size(), record);
  return derive(std::move(p.records.at(record)), RunIndex());
}

TEST(Check, VerdictsRederivedFromTheFigures) {
  const std::string brasmoor = read(kData + "/native/Brasmoor.txt");
  struct Case {
    const char *what;
    std::string text;
    size_t record;
    Verdict printed, derived;
  };
  const std::string checkRow = brasmoor.substr(brasmoor.find("Results x 100000"));
  const size_t row2 = brasmoor.find(" 2T ", brasmoor.find("Results x 100000"));
  std::string changedRow = brasmoor;
  changedRow.replace(row2 + 4, 8, fmt("%8d", 86724));
  std::string zeroRow = brasmoor;
  zeroRow.replace(row2 + 4, 8, fmt("%8d", 0));
  const std::string velshadeText = brasmoor.substr(brasmoor.find(" #####", 10));
  std::string velshadeMark = velshadeText;
  velshadeMark.replace(velshadeMark.find(" 8T ", velshadeMark.find("Results")) + 4, 8,
                       fmt("%8d", 12345));
  const size_t speed = brasmoor.find(" 4T ");
  std::string zeroRate = brasmoor;
  zeroRate.replace(speed + 4, 8, fmt("%8d", 0));
  std::string wrongBuild = brasmoor;
  wrongBuild.replace(wrongBuild.find("Linux/Intel v1.0"), 16, "Linux/ARM v1.0  ");
  const std::string dravolt = read(kData + "/native/Dravolt.txt");
  std::string dravoltSame = dravolt;
  for (size_t p; (p = dravoltSame.find("Errors Found")) != std::string::npos;)
    dravoltSame.replace(p, 12, "Same Results");
  std::string dravoltResid =
      replace_line(dravoltSame, " NR ", fmt(" NR %15.2f %15.2f %15.2f", 2.17, 5.42, 950.0));
  // Threaded solves that differ: harmless while the bounds hold, not beyond.
  const std::string dravoltDiffResid =
      replace_line(dravolt, " NR ", fmt(" NR %15.2f %15.2f %15.2f", 2.17, 5.42, 950.0));
  const std::string dravoltDiffX0 =
      replace_line(dravolt, " X0 ", fmt(" X0 %15.8e %15.8e %15.8e", 1e-5, 0.5, 1e-5));
  const std::string korrantis = read(kData + "/native/Korrantis.txt");
  const std::string korrErr =
      replace_line(korrantis, "         No Errors Found", "         ERRORS found on sum check ");
  const std::string mirevand = read(kData + "/native/Mirevand.txt");
  const std::string mirErr =
      replace_line(mirevand, "     No Errors Found", "     Inconsistent Results");
  const std::string quennick = read(kData + "/native/Quennick.txt");
  const std::string queErr =
      replace_line(quennick, "   All calculations produced", "   Numeric results incorrect");
  const std::string ostrelle = read(kData + "/native/Ostrelle.txt");
  const std::string ostErr = replace_line(ostrelle, "         Internal pass count",
                                          "         Internal pass count 2 ERRORS");
  const std::string tessivar = read(kData + "/native/Tessivar.txt");
  size_t yes = tessivar.find("   Yes");
  std::string tesErr = tessivar;
  tesErr.replace(yes - 11, 17, "   See later   No");
  // A first result still the start value, marked Yes: no calculations were
  // done, which the program itself fails.
  std::string tesStart = tessivar;
  tesStart.replace(yes - 11, 11, fmt(" %10.6f", 0.999999));
  // The ARMv7-A build fuses its multiply-adds: its check row is 66015 at
  // 10000 passes, and the unfused 66014 is not its.
  const std::string v7All = read(kData + "/armv7a/Brasmoor.txt");
  const std::string v7 = v7All.substr(0, v7All.find(" #####", 10));
  std::string v7Unfused = v7;
  for (size_t p; (p = v7Unfused.find("   66015 ")) != std::string::npos;)
    v7Unfused.replace(p, 9, "   66014 ");
  // The 64-bit reference build fuses as the ARMv7-A build does: the unfused
  // triadplus2 row (66014 at 10000 passes) is not its.
  const std::string a64All = read(kData + "/aarch64/Brasmoor.txt");
  const std::string a64 = a64All.substr(0, a64All.find(" #####", 10));
  std::string a64Unfused = a64;
  for (size_t p; (p = a64Unfused.find("   66015 ")) != std::string::npos;)
    a64Unfused.replace(p, 9, "   66014 ");
  const Verdict ok = Verdict::ok, err = Verdict::errors, inc = Verdict::incomplete;
  const Case cases[] = {
      {"aarch64 brasmoor", a64, 0, ok, ok},
      {"aarch64 brasmoor unfused rows", a64Unfused, 0, ok, err},
      {"good brasmoor", brasmoor, 0, ok, ok},
      {"check row differs", changedRow, 0, ok, err},
      {"check row error mark", zeroRow, 0, err, err},
      {"velshade good", velshadeText, 0, ok, ok},
      {"velshade error mark", velshadeMark, 0, err, err},
      {"rate of 0", zeroRate, 0, ok, err},
      {"check values of another build", wrongBuild, 0, ok, err},
      {"dravolt as logged (Errors Found)", dravolt, 0, err, ok},
      {"dravolt differs, residual too large", dravoltDiffResid, 0, err, err},
      {"dravolt differs, x[0]-1 too large", dravoltDiffX0, 0, err, err},
      {"dravolt same results", dravoltSame, 0, ok, ok},
      {"dravolt residual too large", dravoltResid, 0, ok, err},
      {"korrantis sum check", korrErr, 0, err, err},
      {"mirevand inconsistent", mirErr, 0, err, err},
      {"quennick incorrect", queErr, 0, err, err},
      {"ostrelle pass count", ostErr, 0, err, err},
      {"tessivar not all same", tesErr, 0, err, err},
      {"tessivar first result the start value", tesStart, 0, ok, err},
      {"armv7a brasmoor", v7, 0, ok, ok},
      {"armv7a brasmoor unfused rows", v7Unfused, 0, ok, err},
      {"cut short", brasmoor.substr(0, brasmoor.find("Results x")), 0, inc, inc},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Entry e = entry_of(c.text, c.record);
    EXPECT_EQ(e.printed, c.printed);
    EXPECT_EQ(e.derived, c.derived);
    EXPECT_EQ(e.problems.empty(), c.derived != Verdict::errors);
    // Only dravolt's differing threaded solves within the bounds of the
    // unthreaded one are neither passed nor failed: the log holds the
    // unthreaded solve's residuals only.  They are unverified, and say why.
    const bool unverified = c.text == dravolt;
    EXPECT_EQ(e.unverified, unverified ? "threaded solves differ from the unthreaded one; the log "
                                         "holds residuals for the unthreaded solve only"
                                       : "");
    const Check want = unverified                           ? Check::unverified
                       : c.derived == ok && c.printed == ok ? Check::pass
                                                            : Check::fail;
    EXPECT_EQ(check_of(e), want);
    EXPECT_EQ(passes(e), want == Check::pass);
    const nlohmann::ordered_json j = record_json(e, false);
    EXPECT_EQ(j["derived_verdict"], verdict_name(c.derived));
    EXPECT_EQ(j["check_note"], unverified ? nlohmann::ordered_json(e.unverified) : nullptr);
  }
}

// ---- Text for a terminal ----

TEST(Visible, ControlBytesEscapedCharactersKept) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text, C:\\path and 100%", "plain text, C:\\path and 100%"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {std::string("nul\0!", 5), "nul\xEF\xBF\xBD!"},
      // UTF-8 characters stay; the C1 controls U+0080 to U+009F do not.
      {"25 \xc2\xb0"
       "C, \xc2\xb5s, \xe2\x82\xac, \xf0\x9f\x98\x80",
       "25 \xc2\xb0"
       "C, \xc2\xb5s, \xe2\x82\xac, \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "31m \xc2\x80",
       "\\xc2\\x9b31m \\xc2\\x80"},
      // Bytes that are no UTF-8: 0x80 to 0x9F escaped, others kept.
      {"\x9b"
       "31m \xe9t\xe9 \xff \xe2\x82",
       "\\x9b31m \xe9t\xe9 \xff \xe2\\x82"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},  // a surrogate is no character
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(visible(c.in), c.out) << c.in;
}

// ---- Outputs: golden CSV and JSON ----

std::string golden_input() {
  // Two records of two programs, and one cut short, in one log.
  const std::string brasmoor = read(kData + "/native/Brasmoor.txt");
  const std::string ostrelle = read(kData + "/native/Ostrelle.txt");
  // The middle record stops before its 4T row, so it keeps 2 rows of 6 figures, and the banner
  // after it ends it. All three records carry 12 figures.
  return ostrelle + brasmoor.substr(0, brasmoor.find(" 4T ")) + ostrelle;
}

// For a writer whose output can be read after a flush. The buffer and length are passed by address
// because the stream updates them only when it is flushed. The JSON test does not use this, since
// its text is whole only after finish().
template <class Writer>
std::string write_all(Writer &w, FILE *out, char **buf, size_t *len) {
  parse_text(
      golden_input(), "results/Ostrelle.txt",
      [&](Record &&r) { w.add(derive(std::move(r), RunIndex())); }, nullptr);
  fflush(out);
  return std::string(*buf, *len);
}

// BENCHLOG_WRITE_GOLDEN=1 writes the golden files anew (then read them).
void check_golden(const std::string &text, const std::string &name) {
  const std::string path = kData + "/golden/" + name;
  // The temporary stream is closed at the end of this statement, so the read below sees the new
  // file and the comparison holds; such a run renews the files and tests nothing.
  if (getenv("BENCHLOG_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  EXPECT_EQ(text, read(path));
}

TEST(Outputs, CsvAndJsonMatchTheirGoldenFiles) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  {
    CsvWriter w(out);
    const std::string csv = write_all(w, out, &buf, &len);
    check_golden(csv, "multi.csv");
  }
  fclose(out);
  free(buf);
  buf = nullptr;
  len = 0;
  out = open_memstream(&buf, &len);
  {
    JsonWriter w(out, true);
    parse_text(
        golden_input(), "results/Ostrelle.txt",
        [&](Record &&r) { w.add(derive(std::move(r), RunIndex())); }, nullptr);
    w.finish();
  }
  fclose(out);
  const std::string json(buf, len);
  free(buf);
  check_golden(json, "multi.json");
  const auto j = nlohmann::json::parse(json);
  EXPECT_EQ(j["schema_version"], 1);
  EXPECT_EQ(j["share_safe"], true);
  EXPECT_EQ(j["records"].size(), 3u);
  EXPECT_EQ(j["records"][0]["version"].get<std::string>().find("(builder@"), std::string::npos);
  EXPECT_EQ(j["records"][1]["verdict"], "INCOMPLETE");
  EXPECT_EQ(j["figures"].size(), 12u + 12u + 12u);
  // The writer's figures are those of figure_json.
  Parsed p = parse(golden_input(), "results/Ostrelle.txt");
  const Entry first = derive(std::move(p.records[0]), RunIndex());
  for (size_t i = 0; i < first.rec.figures.size(); i++)
    EXPECT_EQ(j["figures"][i],
              nlohmann::json::parse(figure_json(first, first.rec.figures[i]).dump()));
  // Each figure's text is its value as the text commands show it, also
  // where the writer puts a kept shape's text around the value.
  for (const auto &f : j["figures"]) {
    if (f["value"].is_null())
      EXPECT_TRUE(f["text"].is_null()) << f.dump();
    else
      EXPECT_EQ(f["text"], three_digits(f["value"].get<double>())) << f.dump();
  }
}

// Each figure's parts as the program's table has them, as fields of its
// JSON object: the report reads these and never splits "measurement".
TEST(Outputs, FiguresCarryTheirTablesParts) {
  struct Case {
    const char *file;
    size_t figure;
    const char *measurement;
    nlohmann::json parts;  // the keys beyond the common ones
  };
  const Case cases[] = {
      {"native/Brasmoor.txt", 0, "2 Ops/Word 12.8", {{"ops", 2}}},
      {"native/Brasmoor.txt", 5, "32 Ops/Word 12800", {{"ops", 32}}},
      {"native/Tessivar.txt", 32, "32 Ops/Word", {{"ops", 32}}},
      // The numbers of the tables that are no results: their role.
      {"native/Tessivar.txt", 33, "32 Ops/Word", {{"ops", 32}, {"role", "detail"}}},
      {"native/Tessivar.txt", 35, "32 Ops/Word", {{"ops", 32}, {"role", "check"}}},
      {"native/Brasmoor.txt", 24, "2 Ops/Word 12.8", {{"ops", 2}, {"role", "check"}}},
      {"native/Dravolt.txt", 12, "NR=norm resid", {{"workers", 0}, {"role", "check"}}},
      {"native/Quennick.txt", 0, "MWIPS", nlohmann::json::object()},
      {"native/Quennick.txt", 4, "Cos MOPS", {{"loop", "Cos MOPS"}}},
      {"native/Quennick.txt", 36, "Overall Seconds", nlohmann::json::object()},
      {"native/Ostrelle.txt", 0, "Seconds", nlohmann::json::object()},
      {"native/Cindral.txt",
       0,
       "x[m]=x[m]+s*y[m] Dble",
       {{"loop", "x[m]=x[m]+s*y[m]"}, {"data_type", "Dble"}}},
      {"native/Cindral.txt", 8, "x[m]=y[m] Int32", {{"loop", "x[m]=y[m]"}, {"data_type", "Int32"}}},
      {"native/Korrantis.txt", 0, "Inc32", {{"loop", "Inc32"}, {"stride", 32}}},
      {"native/Korrantis.txt", 5, "RdAll", {{"loop", "RdAll"}, {"stride", 1}}},
      {"native/Mirevand.txt", 3, "RndRDWR", {{"loop", "RndRDWR"}}},
      {"native/Dravolt.txt", 0, "MFLOPS", {{"workers", 0}}},
      {"native/Dravolt.txt", 3, "MFLOPS", {{"workers", 4}}},
  };
  const std::set<std::string> common = {
      "file",    "record",      "program",  "build",       "start", "end",       "machine_key",
      "machine", "verdict",     "emulated", "measurement", "size",  "size_unit", "size_bytes",
      "threads", "thread_kind", "value",    "text",        "unit"};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " figure " + std::to_string(c.figure));
    Parsed p = parse(read(kData + "/" + c.file));
    ASSERT_FALSE(p.records.empty());
    const Entry e = derive(std::move(p.records[0]), RunIndex());
    ASSERT_GT(e.rec.figures.size(), c.figure);
    const nlohmann::json j = nlohmann::json::parse(figure_json(e, e.rec.figures[c.figure]).dump());
    EXPECT_EQ(j["measurement"], c.measurement);
    nlohmann::json parts = nlohmann::json::object();
    for (const auto &[k, v] : j.items())
      if (!common.count(k)) parts[k] = v;
    EXPECT_EQ(parts, c.parts);
  }
}

TEST(Outputs, CsvQuotesWhatNeedsQuoting) {
  std::string log = read(kData + "/native/Ostrelle.txt");
  Entry e = entry_of(log);
  e.machine.name = "Board \"X\", rev 2";
  const std::string csv = csv_of(e);
  EXPECT_NE(csv.find(",\"Board \"\"X\"\", rev 2\","), std::string::npos) << csv;
  EXPECT_EQ(number_text(100000), "100000");
  EXPECT_EQ(number_text(12.8), "12.8");
  EXPECT_EQ(number_text(0.1), "0.1");
}

// The thinned JSON Lines' series: a CPU count as the report's reader takes
// it (a whole number, however written), an empty host as none.  Three
// records, the second with other fields: of one series, the second is left
// out (the first is written, the third is the latest); of two, none is.
// The series' CPU count is the field's digits as a whole number (blanks
// around them allowed); any other text is none.
TEST(Outputs, ThinnedSeriesTakeTheCpuCountAsANumber) {
  const Entry base = entry_of(read(kData + "/native/Ostrelle.txt"));
  struct Case {
    const char *key, *a, *b;
    const char *series;  // the series' "cpus" or "host" when one, else null
  } cases[] = {
      {"cpus", "4", "04", "\"4\""},    {"cpus", " 4\t", "4", "\"4\""},
      {"cpus", "000", "0", "\"0\""},   {"cpus", "four", "", "null"},
      {"cpus", "+4", "1_0", "null"},   {"cpus", "-0", "4 4", "null"},
      {"cpus", "4", "5", nullptr},     {"cpus", "4", "4\x1c", nullptr},
      {"cpus", "4", "+4", nullptr},    {"host", "", nullptr, "null"},  // b: no host field
      {"host", "lab", "Lab", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.a + " / " + (c.b ? c.b : "none"));
    Entry a = base, b = base;
    a.fields[c.key] = c.a;
    if (c.b)
      b.fields[c.key] = c.b;
    else
      b.fields.erase(c.key);
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    {
      JsonWriter w(out, false, JsonWriter::Form::lines);
      w.set_thin(1);
      for (const Entry *e : {&a, &b, &a}) w.add(*e);
      EXPECT_TRUE(w.finish());
    }
    fclose(out);
    const std::string text(buf, len);
    free(buf);
    const size_t at = text.find("{\"series\":");
    if (!c.series) {
      EXPECT_EQ(at, std::string::npos) << text.substr(at == std::string::npos ? 0 : at);
      continue;
    }
    ASSERT_NE(at, std::string::npos);
    const auto line = nlohmann::json::parse(text.substr(at, text.find('\n', at) - at));
    EXPECT_EQ(line["left_out"], 1);
    EXPECT_EQ(line["series"][c.key], nlohmann::json::parse(c.series));
  }
}

// ---- The command line ----

int run_cli(const std::string &args, std::string *out = nullptr) {
  // The command goes through a shell, so the tests can add redirections to the arguments. What
  // BENCH_EMULATOR holds goes in front of the program.
  const std::string cmd = std::string(BENCH_EMULATOR) + " " + BENCHLOG_BIN + " " + args;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  // Called after the output has been read to its end; closing earlier could cut the program off in
  // the middle of writing.
  const int status = pclose(p);
  if (out) *out = text;
  // A program ended by a signal has no exit status and gives -1, so a crash cannot pass for one of
  // the statuses 0, 1 and 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// On a terminal the word "unverified" is amber, and nothing else is coloured.
TEST(Check, UnverifiedIsAmberWhereColourIsAsked) {
  struct Case {
    const char *file;
    bool colour;
    const char *want;  // in the line
  } cases[] = {
      {"native/Dravolt.txt", true, " \033[33munverified\033[0m: threaded solves differ"},
      {"native/Dravolt.txt", false, " unverified: threaded solves differ"},
      {"native/Ostrelle.txt", true, " pass\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.colour ? " colour" : ""));
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    const Check got = check_line(out, entry_of(read(kData + "/" + c.file)), c.colour);
    fclose(out);
    const std::string line(buf, len);
    free(buf);
    EXPECT_NE(line.find(c.want), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\033'), c.want[1] == '\033' ? 2 : 0);
    EXPECT_EQ(got, std::string(c.file).find("Dravolt") != std::string::npos ? Check::unverified
                                                                            : Check::pass);
  }
}

TEST(CommandLine, CheckExitStatusesAndShareSafeLine) {
  std::string out;
  EXPECT_EQ(
      run_cli("check " + kData + "/native/Ostrelle.txt " + kData + "/native/Brasmoor.txt", &out), 0)
      << out;
  EXPECT_NE(out.find("3 records checked: all pass"), std::string::npos) << out;
  // dravolt's log says "Errors Found" for threaded solves that differ
  // from the unthreaded one, and holds residuals for that one only: the
  // record is unverified (status 3, no colour but on a terminal).
  EXPECT_EQ(run_cli("check " + kData + "/native 2>/dev/null", &out), 3) << out;
  EXPECT_NE(out.find(" printed ERRORS     derived OK         unverified: threaded solves differ "
                     "from the unthreaded one; the log holds residuals for the unthreaded solve "
                     "only\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" records checked: 1 unverified, the others pass\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("\033["), std::string::npos);
  // A record that fails beside it: status 1.
  const std::string failing =
      ::testing::TempDir() + "/benchlog_check_fail_" + std::to_string(getpid()) + ".txt";
  std::ofstream(failing, std::ios::binary)
      << read(kData + "/native/Dravolt.txt")
      << replace_line(read(kData + "/native/Ostrelle.txt"), "         Internal pass count",
                      "         Internal pass count 2 ERRORS");
  EXPECT_EQ(run_cli("check " + failing, &out), 1) << out;
  EXPECT_NE(out.find("2 records checked: failures\n"), std::string::npos) << out;
  unlink(failing.c_str());
  EXPECT_EQ(run_cli("check " + kData + "/missing.txt 2>/dev/null"), 2);
  EXPECT_EQ(run_cli("check --no-such-option x 2>/dev/null"), 2);
  EXPECT_EQ(run_cli("list --share-safe " + kData + "/native/Ostrelle.txt", &out), 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), kShareSafeLine);
  EXPECT_EQ(run_cli("json --share-safe " + kData + "/armv7a", &out), 0);
  const auto j = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["records"].size(), 8u);
  for (const auto &r : j["records"]) {
    EXPECT_EQ(r["version"].get<std::string>().find("(builder@"), std::string::npos);
    if (r["build"] == "Linux/ARM V7A v1.0") {
      EXPECT_EQ(r["emulated"], true);
    }
  }
  EXPECT_EQ(run_cli("compare --program brasmoor " + kData + "/armv7a " + kData + "/armv6", &out),
            0);
  // A column per folder, each split by the builds it holds.
  EXPECT_NE(
      out.find("\nbrasmoor:\n  [1a] AMD EPYC (15 CPUs) [emulated] / Linux/ARM V7A v1.0\n  [1b] "
               "AMD EPYC (15 CPUs) [emulated] / Compiled NEON v1.0\n  [2a] AMD EPYC (15 "
               "CPUs) [emulated] / Linux/ARM v1.0\n"),
      std::string::npos)
      << out;
}

}  // namespace
