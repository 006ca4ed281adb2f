// cindral's record layout, as its driver prints it and benchlog reads it
// back: console and log formats, the table's columns, the log's banner.
#pragma once

#define CINDRAL_LOG_NAME "Cindral.txt"

#define CINDRAL_CON_HASH_LINE " ##########################################\n"
#define CINDRAL_LOG_HASH_LINE " #####################################################\n\n"
#define CINDRAL_NO_MEMORY " ERROR WILL EXIT\n Press Enter\n"

// Build label, local time.
#define CINDRAL_CON_BANNER "\n   Memory Reading Speed Test %s %s\n"
#define CINDRAL_CON_LOOPS "  Memory   x[m]=x[m]+s*y[m] Int  x[m]=x[m]+y[m]         x[m]=y[m]\n"
// Build label; then the local time on a line of its own.
#define CINDRAL_LOG_BANNER "     Memory Reading Speed Test %s by Halvorne\n"
#define CINDRAL_LOG_START "\n               Start of test %s\n"
#define CINDRAL_LOG_LOOPS "  Memory   x[m]=x[m]+s*y[m] Int+   x[m]=x[m]+y[m]         x[m]=y[m]\n"
#define CINDRAL_HEADINGS                                                       \
  "  KBytes    Dble   Sngl  Int32   Dble   Sngl  Int32   Dble   Sngl  Int32\n" \
  "    Used    MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S   MB/S\n\n"

// A row: the KB used and the first rate, then one rate per test; the log
// takes them in groups of three (a loop's three data types).
#define CINDRAL_CON_FIRST "%8d %7d"
#define CINDRAL_CON_RATE "%7d"
#define CINDRAL_CON_LAST "%7d\n"
#define CINDRAL_LOG_GROUP_1 "%8d %7d%7d%7d"
#define CINDRAL_LOG_GROUP_2 "%7d%7d%7d"
#define CINDRAL_LOG_GROUP_3 "%7d%7d%7d\n"
// An interrupted run's group in progress, one figure at a time.
#define CINDRAL_LOG_FIRST "%8d %7d"
#define CINDRAL_LOG_RATE "%7d"

#define CINDRAL_CON_END_OF_TEST "\n  End of test %s\n"
#define CINDRAL_LOG_END_OF_TEST "\n                End of test %s"
#define CINDRAL_CON_PRESS_ENTER "  Press Enter\n"

namespace cindral_layout {

// The log banner's words around the build label.
inline constexpr const char *kLogBannerWords = "Memory Reading Speed Test ";
inline constexpr const char *kLogBannerEnd = " by Halvorne";
inline constexpr const char *kStart = "Start of test ";

// The columns: three loops, each over three data types.
inline constexpr const char *kLoops[3] = {"x[m]=x[m]+s*y[m]", "x[m]=x[m]+y[m]", "x[m]=y[m]"};
inline constexpr const char *kTypes[3] = {"Dble", "Sngl", "Int32"};
inline constexpr const char *kColumns[9] = {
    "x[m]=x[m]+s*y[m] Dble", "x[m]=x[m]+s*y[m] Sngl", "x[m]=x[m]+s*y[m] Int32",
    "x[m]=x[m]+y[m] Dble",   "x[m]=x[m]+y[m] Sngl",   "x[m]=x[m]+y[m] Int32",
    "x[m]=y[m] Dble",        "x[m]=y[m] Sngl",        "x[m]=y[m] Int32"};

}  // namespace cindral_layout
