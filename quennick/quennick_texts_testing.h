// What a quennick run prints, as line formats for benchtest::lines_match;
// shared by the driver's unit tests and the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "frame_expect.h"

namespace quennick_texts {

inline const char kGood[] = "   All calculations produced consistent numeric results";
inline const char kIncorrect[] = "   Numeric results incorrect";

inline std::string banner(const std::string &label) {
  return "  Quennick Benchmark " + label + " " + frame_expect::kTime;
}

// What the console and the log both write from the banner on: the threads
// line, the two heading lines, a row per thread count, the overall seconds
// and the verdict.
inline std::vector<std::string> table_lines(std::vector<std::string> before,
                                            const std::string &label, const char *heading1,
                                            const char *heading2, const std::string &row,
                                            const std::string &verdict) {
  before.insert(before.end(),
                {banner(label), "", "                    Using 1, 2, 4 and 8 Threads", "", heading1,
                 heading2, "", row, row, row, row, "",
                 "   Overall Seconds %6.2f 1T, %6.2f 2T, %6.2f 4T, %6.2f 8T", "", verdict, ""});
  return before;
}

// The console after the system information display.
inline std::vector<std::string> console_lines(const std::string &label,
                                              const std::string &verdict) {
  std::vector<std::string> lines = table_lines(
      {""}, label, "     MFLOPS MFLOPS     If  Fixpt    Cos MFLOPS  Equal    Exp  MWIPS",
      "          1      2   MOPS   MOPS   MOPS      3   MOPS   MOPS",
      "%2dT %7.1f%7.1f%7.1f%7.1f%7.1f%7.1f%7.1f%7.1f%7.1f", verdict);
  lines.push_back("Type additional information to include in Quennick.txt - Press Enter");
  return lines;
}

// The log record up to its system information block.
inline std::vector<std::string> record_lines(const std::string &label, const std::string &verdict) {
  return table_lines({" " + std::string(53, '#'), ""}, label,
                     "      MWIPS MFLOPS MFLOPS MFLOPS   Cos   Exp  Fixpt     If  Equal",
                     "                 1      2      3  MOPS  MOPS   MOPS   MOPS   MOPS",
                     "%2dT %7.1f%7.1f%7.1f%7.1f%6.1f%6.1f%7.1f%7.1f%7.1f", verdict);
}

// Where the rows are among those lines.
inline constexpr int kFirstConsoleRow = 8;
inline constexpr int kFirstRecordRow = 9;
inline constexpr int kOverallLine = 13;  // in the console lines

// Log column i holds console column kLogOrder[i]: MWIPS, MFLOPS 1, 2, 3,
// Cos, Exp, Fixpt, If, Equal.
inline constexpr int kLogOrder[9] = {8, 0, 1, 5, 4, 7, 3, 2, 6};

// The figures of a row after its "%2dT " label.  Every figure has one
// decimal, so a figure too wide for its field, which runs into the one
// before it, still ends one character after its point.
inline std::vector<double> numbers(const std::string &line) {
  std::vector<double> v;
  size_t start = 4;
  for (size_t dot = line.find('.', start); dot != std::string::npos && dot + 1 < line.size();
       dot = line.find('.', start)) {
    v.push_back(std::stod(line.substr(start, dot + 2 - start)));
    start = dot + 2;
  }
  return v;
}

}  // namespace quennick_texts
