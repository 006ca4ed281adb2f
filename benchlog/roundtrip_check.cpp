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
#include "frame_texts.h"
#include "logparse.h"
#include "printf_format.h"

namespace {

using benchlog::Figure;
using benchlog::Record;

// Splits at line ends without keeping them. Empty lines inside the text stay, so "a\n\nb" gives
// three lines; a final line end adds no empty line, and a last line without one is still kept.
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

// One matching line anywhere is enough: neither the order of the rows nor how often a line appears
// is checked.
bool shown(const std::vector<std::string> &lines, const small_run::ConsoleRow &row) {
  for (const std::string &l : lines) {
    if (!row.rest && l == row.text) return true;
    // The prefix test must come before substr: a line shorter than row.text fails it, so substr
    // never starts past the line's end.
    if (row.rest && l.compare(0, row.text.size(), row.text) == 0 &&
        row.rest(l.substr(row.text.size())))
      return true;
  }
  return false;
}

struct Parsed {
  std::vector<Record> records;
  long skipped = 0;
};

// Collects the records in log order and adds up the line counts the parser reports as skipped, so
// that a caller can demand zero.
Parsed parse(const std::string &log) {
  Parsed p;
  benchlog::parse_text(
      log, "log", [&](Record &&r) { p.records.push_back(std::move(r)); },
      [&](const std::string &, long, long count, const std::string &) { p.skipped += count; });
  return p;
}

}  // namespace

// The pointers lead into r.figures, so they hold only while the record lives and its figures are
// not changed.
std::vector<const Figure *> small_run::figures_of(const Record &r, const std::string &measurement) {
  std::vector<const Figure *> out;
  for (const Figure &f : r.figures)
    if (f.measurement == measurement) out.push_back(&f);
  return out;
}

small_run::ConsoleRows small_run::sized_console_rows(const Record &r, size_t cols, int width,
                                                     const char *const (&sizeLabels)[3],
                                                     const long long (&sizeBytes)[3]) {
  ConsoleRows rows;
  // Takes full rows only: with 7 figures and cols = 3, rows start at 0 and 3, and the seventh
  // figure is left out. Adding to i, instead of subtracting from the size, avoids unsigned
  // wraparound when there are fewer figures than columns.
  for (size_t i = 0; i + cols - 1 < r.figures.size(); i += cols) {
    const Figure &first = r.figures[i];
    // The search stops at index 2 at the latest, so a size that matches neither of the first two
    // takes the third label.
    size_t size = 0;
    while (size < 2 && sizeBytes[size] != first.sizeBytes) size++;
    std::string row = first.threads == 1 ? std::string(sizeLabels[size])
                                         : benchtest::fmt("      %dT", first.threads);
    // Rates are compared as rounded whole numbers: 1234.6 in a width of 8 becomes four spaces and
    // "1235".
    for (size_t k = 0; k < cols; k++)
      row += benchtest::fmt("%*lld", width, std::llround(r.figures[i + k].value));
    rows.push_back({row, nullptr});
  }
  return rows;
}

// BENCH_TRANSCRIPT_DIR=<folder> also writes the console and the log to
// <folder>/<binary>.con and .log, for comparing the texts of two trees.
void write_transcript(const benchtest::DriverOutput &out, const char *binary) {
  const char *dir = getenv("BENCH_TRANSCRIPT_DIR");
  if (!dir) return;
  const std::string base = std::string(dir) + "/" + binary;
  for (const auto &[suffix, text] : {std::pair{".con", &out.con}, std::pair{".log", &out.log}}) {
    FILE *f = fopen((base + suffix).c_str(), "w");
    // A failed ASSERT leaves only this function: the test is marked failed, but check_round_trip
    // goes on with its checks.
    ASSERT_NE(f, nullptr) << base << suffix;
    fwrite(text->data(), 1, text->size(), f);
    fclose(f);
  }
}

void check_round_trip(const benchtest::DriverOutput &out, size_t figures, const char *buildLabel,
                      const char *binary, small_run::ConsoleRows (*rows)(const Record &r)) {
  // Comes before the checks, so the transcript is there even when an assertion below ends the
  // function.
  write_transcript(out, binary);
  // Two records in one log: the second must come out the same.
  const Parsed p = parse(out.log + out.log);
  EXPECT_EQ(p.skipped, 0) << out.log;
  // Has to be an ASSERT, since both records are indexed below.
  ASSERT_EQ(p.records.size(), 2u) << out.log;
  const Record &r = p.records[0];
  EXPECT_EQ(r.build, buildLabel);
  EXPECT_TRUE(r.complete) << out.log;
  EXPECT_FALSE(r.interrupted);
  EXPECT_FALSE(r.printedErrors) << out.log;
  EXPECT_FALSE(r.start.empty());
  EXPECT_FALSE(r.cpuinfo.empty());
  // Byte ranges are half-open and must meet without a gap: for a log of 500 bytes, the first
  // record is 0 to 500 and the second starts at 500.
  EXPECT_EQ(r.startOffset, 0u);
  EXPECT_EQ(p.records[1].startOffset, out.log.size());
  EXPECT_EQ(r.endOffset, out.log.size());
  EXPECT_EQ(p.records[1].figures.size(), r.figures.size());

  const std::vector<std::string> con = lines_of(out.con);
  EXPECT_EQ(r.figures.size(), figures) << out.log;
  // A program that asks for a note (the frame's prompt) logs the answer;
  // the table of programs says which ask (NOTE).
  const std::string prompt(printf_format::text_before_conversion(FRAME_PROMPT));
  const bool prompts = benchlog::program_info(r.program)->promptsForNote;
  // Checked both ways: a prompt the table does not announce fails just like an announced one that
  // is not shown.
  EXPECT_EQ(out.con.find(prompt) != std::string::npos, prompts)
      << "the table of programs says " << benchlog::program_name(r.program)
      << (prompts ? " asks" : " does not ask") << " for a note";
  if (prompts) {
    EXPECT_TRUE(r.hasNote);
    // The same text, less its line end, that roundtrip_test.cpp hands to small_run::run; change
    // both together.
    EXPECT_EQ(r.note, "round trip note");
  } else {
    EXPECT_FALSE(r.hasNote);
  }
  // A program that prints an end-of-test line gives its time.
  if (out.log.find("End of test ") != std::string::npos) {
    EXPECT_FALSE(r.end.empty());
  }

  const small_run::ConsoleRows shownRows = rows(r);
  // Without this, an empty list would pass the loop below unchecked. FailsWithoutConsoleRows looks
  // for part of this message, so the wording must stay in step with it.
  EXPECT_FALSE(shownRows.empty()) << "the program's small run rebuilds no console row";
  for (const small_run::ConsoleRow &row : shownRows) EXPECT_TRUE(shown(con, row)) << row.text;
}
