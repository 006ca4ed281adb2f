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

// The modules, numbered as they run (the console's order): 1 MFLOPS 1,
// 2 MFLOPS 2, 3 If, 4 Fixpt, 5 Cos, 6 MFLOPS 3, 7 Equal, 8 Exp; the
// driver keeps a row's MWIPS, of all of them, as number 9.
inline constexpr int kModules = 8;
inline constexpr int kMwips = 9;

// The log's columns in order (QUENNICK_LOG_ROW): heading, unit, and the
// number of the module whose figure it is (kMwips for MWIPS).
struct Column {
  const char *measurement, *unit;
  int module;
  constexpr bool is_module() const { return module != kMwips; }
};
inline constexpr Column kLogColumns[9] = {
    {"MWIPS", "MWIPS", kMwips}, {"MFLOPS 1", "MFLOPS", 1}, {"MFLOPS 2", "MFLOPS", 2},
    {"MFLOPS 3", "MFLOPS", 6},  {"Cos MOPS", "MOPS", 5},   {"Exp MOPS", "MOPS", 8},
    {"Fixpt MOPS", "MOPS", 4},  {"If MOPS", "MOPS", 3},    {"Equal MOPS", "MOPS", 7}};
inline constexpr const char *kOverall = "Overall Seconds";

}  // namespace quennick_layout
