// The build-independent half of the round trip (roundtrip_test.cpp): the
// log a driver wrote, parsed, against the console it showed.  Compiled
// once for all builds.
#include "roundtrip_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "benchtest.h"
#include "logparse.h"

namespace {

using benchlog::Figure;
using benchlog::Record;

using benchtest::fmt;

// The figures of the record with this measurement, in log order.
std::vector<const Figure *> of(const Record &r, const std::string &measurement) {
  std::vector<const Figure *> out;
  for (const Figure &f : r.figures)
    if (f.measurement == measurement) out.push_back(&f);
  return out;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

bool has_line(const std::vector<std::string> &lines, const std::string &line) {
  for (const std::string &l : lines)
    if (l == line) return true;
  return false;
}

const char *const kThreadRows[] = {" 1T ", " 2T ", " 4T ", " 8T "};

// The table rows the console must show, rebuilt from the parsed figures
// with the program's console formats.
std::vector<std::string> console_rows(const Record &r) {
  std::vector<std::string> rows;
  switch (r.program) {
    case benchlog::Program::brasmoor:
    case benchlog::Program::velshade: {
      const char *cols[] = {"2 Ops/Word 12.8",  "2 Ops/Word 128",  "2 Ops/Word 12800",
                            "32 Ops/Word 12.8", "32 Ops/Word 128", "32 Ops/Word 12800"};
      for (int t = 0; t < 4; t++) {
        std::string row = kThreadRows[t];
        for (const char *c : cols) row += fmt("%8lld", std::llround(of(r, c).at(t)->value));
        rows.push_back(row);
      }
      break;
    }
    case benchlog::Program::quennick: {
      // Console order: the modules 1..8, then MWIPS.
      const char *cols[] = {"MFLOPS 1", "MFLOPS 2",   "If MOPS",  "Fixpt MOPS", "Cos MOPS",
                            "MFLOPS 3", "Equal MOPS", "Exp MOPS", "MWIPS"};
      for (int t = 0; t < 4; t++) {
        std::string row = kThreadRows[t];
        for (const char *c : cols) row += fmt("%7.1f", of(r, c).at(t)->value);
        rows.push_back(row);
      }
      const auto secs = of(r, "Overall Seconds");
      char line[160];
      snprintf(line, sizeof line, "   Overall Seconds %6.2f 1T, %6.2f 2T, %6.2f 4T, %6.2f 8T",
               secs.at(0)->value, secs.at(1)->value, secs.at(2)->value, secs.at(3)->value);
      rows.push_back(line);
      break;
    }
    case benchlog::Program::dravolt: {
      const auto f = of(r, "MFLOPS");
      for (size_t i = 0; i + 3 < f.size(); i += 4) {
        std::string row = fmt(" N %4lld   ", std::llround(f[i]->size));
        for (size_t k = 0; k < 4; k++) row += fmt("%8.2f ", f[i + k]->value);
        rows.push_back(row);
      }
      break;
    }
    case benchlog::Program::cindral: {
      for (size_t i = 0; i + 8 < r.figures.size(); i += 9) {
        std::string row = fmt("%8lld", std::llround(r.figures[i].size)) + " ";
        for (size_t k = 0; k < 9; k++) row += fmt("%7lld", std::llround(r.figures[i + k].value));
        rows.push_back(row);
      }
      break;
    }
    case benchlog::Program::korrantis:
    case benchlog::Program::korrantis2:
    case benchlog::Program::mirevand: {
      const bool bus = r.program != benchlog::Program::mirevand;
      const size_t cols = bus ? 6 : 4;
      const char *labels[] = {" 12.3", "122.9", "12288"};
      for (size_t i = 0; i + cols - 1 < r.figures.size(); i += cols) {
        const Figure &first = r.figures[i];
        const int sizeIndex = first.sizeBytes == 12288 ? 0 : first.sizeBytes == 122880 ? 1 : 2;
        std::string row = first.threads == 1 ? std::string(labels[sizeIndex]) + " 1T"
                                             : fmt("      %dT", first.threads);
        for (size_t k = 0; k < cols; k++)
          row += fmt(bus ? "%7lld" : "%8lld", std::llround(r.figures[i + k].value));
        rows.push_back(row);
      }
      break;
    }
    default:
      break;
  }
  return rows;
}

struct Parsed {
  std::vector<Record> records;
  long skipped = 0;
};

Parsed parse(const std::string &log) {
  Parsed p;
  benchlog::parse_text(
      log, "log", [&](Record &&r) { p.records.push_back(std::move(r)); },
      [&](const std::string &, long, long count, const std::string &) { p.skipped += count; });
  return p;
}

}  // namespace

// BENCH_TRANSCRIPT_DIR=<folder> also writes the console and the log to
// <folder>/<binary>.con and .log, for comparing the texts of two trees.
void write_transcript(const benchtest::DriverOutput &out, const char *binary) {
  const char *dir = getenv("BENCH_TRANSCRIPT_DIR");
  if (!dir) return;
  const std::string base = std::string(dir) + "/" + binary;
  for (const auto &[suffix, text] : {std::pair{".con", &out.con}, std::pair{".log", &out.log}}) {
    FILE *f = fopen((base + suffix).c_str(), "w");
    ASSERT_NE(f, nullptr) << base << suffix;
    fwrite(text->data(), 1, text->size(), f);
    fclose(f);
  }
}

void check_round_trip(const benchtest::DriverOutput &out, size_t figures, const char *buildLabel,
                      const char *binary) {
  write_transcript(out, binary);
  // Two records in one log: the second must come out the same.
  const Parsed p = parse(out.log + out.log);
  EXPECT_EQ(p.skipped, 0) << out.log;
  ASSERT_EQ(p.records.size(), 2u) << out.log;
  const Record &r = p.records[0];
  EXPECT_EQ(r.build, buildLabel);
  EXPECT_TRUE(r.complete) << out.log;
  EXPECT_FALSE(r.interrupted);
  EXPECT_FALSE(r.printedErrors) << out.log;
  EXPECT_FALSE(r.start.empty());
  EXPECT_FALSE(r.cpuinfo.empty());
  EXPECT_EQ(r.startOffset, 0u);
  EXPECT_EQ(p.records[1].startOffset, out.log.size());
  EXPECT_EQ(r.endOffset, out.log.size());
  EXPECT_EQ(p.records[1].figures.size(), r.figures.size());

  const std::vector<std::string> con = lines_of(out.con);
  EXPECT_EQ(r.figures.size(), figures) << out.log;
  if (benchlog::program_info(r.program)->promptsForNote) {
    EXPECT_TRUE(r.hasNote);
    EXPECT_EQ(r.note, "round trip note");
  }
  if (r.program != benchlog::Program::quennick && r.program != benchlog::Program::dravolt) {
    EXPECT_FALSE(r.end.empty());
  }

  for (const std::string &row : console_rows(r)) EXPECT_TRUE(has_line(con, row)) << row;

  if (r.program == benchlog::Program::ostrelle) {
    // Console: "      %4d%13.0f%11.2f"; the log rounds the rating to units.
    const auto secs = of(r, "Dhrystones per Second"), vax = of(r, "VAX MIPS rating");
    ASSERT_EQ(secs.size(), 4u);
    for (size_t t = 0; t < 4; t++) {
      const std::string head = fmt("      %4d", secs[t]->threads) + fmt("%13.0f", secs[t]->value);
      bool found = false;
      for (const std::string &l : con) {
        if (l.compare(0, head.size(), head) != 0) continue;
        found = true;
        EXPECT_LE(std::fabs(std::stod(l.substr(head.size())) - vax[t]->value), 0.5) << l;
      }
      EXPECT_TRUE(found) << head;
    }
  }
  if (r.program == benchlog::Program::tessivar) {
    // Console: "%15s %9d %5d %8d %10.6f %8.0f ..." per test.
    for (const Figure &f : r.figures) {
      const std::string head = " Data in & out " + fmt(" %9lld", std::llround(f.size)) +
                               fmt(" %5lld", std::atoll(f.measurement.c_str()));
      bool found = false;
      for (const std::string &l : con)
        if (l.compare(0, head.size(), head) == 0 && l.size() > 60 &&
            l.substr(51, 9) == fmt(" %8.0f", f.value))
          found = true;
      EXPECT_TRUE(found) << head << " " << f.value;
    }
  }
}
