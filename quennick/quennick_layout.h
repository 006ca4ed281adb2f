// quennick's record layout, as its driver prints it and benchlog reads it
// back: console and log formats, the log's columns in their order, the
// summary and verdict lines.
#pragma once

#define QUENNICK_LOG_NAME "Quennick.txt"

// Build label, local time; the same on console and log.
#define QUENNICK_BANNER "\n  Quennick Benchmark %s %s\n"
#define QUENNICK_THREADS_LINE "                    Using 1, 2, 4 and 8 Threads\n\n"
// The console shows the modules in the order they run, then MWIPS.
#define QUENNICK_CON_HEADINGS                                             \
  "     MFLOPS MFLOPS     If  Fixpt    Cos MFLOPS  Equal    Exp  MWIPS\n" \
  "          1      2   MOPS   MOPS   MOPS      3   MOPS   MOPS\n\n"
#define QUENNICK_LOG_HEADINGS                                           \
  "      MWIPS MFLOPS MFLOPS MFLOPS   Cos   Exp  Fixpt     If  Equal\n" \
  "                 1      2      3  MOPS  MOPS   MOPS   MOPS   MOPS\n\n"

#define QUENNICK_ROW_LABEL "%2dT "
#define QUENNICK_CON_FIGURE "%7.1f"
#define QUENNICK_CON_MWIPS "%7.1f\n"
// MWIPS, MFLOPS 1, 2, 3, Cos, Exp, Fixpt, If, Equal.
#define QUENNICK_LOG_ROW "%7.1f%7.1f%7.1f%7.1f%6.1f%6.1f%7.1f%7.1f%7.1f\n"

// Overall seconds per thread count, then the verdict line.
#define QUENNICK_SUMMARY "\n   Overall Seconds %6.2f 1T, %6.2f 2T, %6.2f 4T, %6.2f 8T\n\n%s\n\n"
#define QUENNICK_CONSISTENT "   All calculations produced consistent numeric results"
#define QUENNICK_INCORRECT "   Numeric results incorrect"

namespace quennick_layout {

inline constexpr int kThreads[4] = {1, 2, 4, 8};

// The log's columns in order: heading, unit, and whether it is a module's.
struct Column {
  const char *measurement, *unit;
  bool module;
};
inline constexpr Column kLogColumns[9] = {
    {"MWIPS", "MWIPS", false},    {"MFLOPS 1", "MFLOPS", true}, {"MFLOPS 2", "MFLOPS", true},
    {"MFLOPS 3", "MFLOPS", true}, {"Cos MOPS", "MOPS", true},   {"Exp MOPS", "MOPS", true},
    {"Fixpt MOPS", "MOPS", true}, {"If MOPS", "MOPS", true},    {"Equal MOPS", "MOPS", true}};
inline constexpr const char *kOverall = "Overall Seconds";

}  // namespace quennick_layout
