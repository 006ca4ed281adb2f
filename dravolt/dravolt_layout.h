// dravolt's record layout, as its driver prints it and benchlog reads it
// back: console and log formats, the table's rows and columns, the summary
// of the checks.
#pragma once

#define DRAVOLT_LOG_NAME "Dravolt.txt"

#define DRAVOLT_HASH_LINE " ########################################################\n\n"
// The console title has two blanks before "Benchmark", the log's one.
#define DRAVOLT_CON_TITLE " Linpack Single Precision MultiThreaded  Benchmark\n"
#define DRAVOLT_LOG_TITLE " Linpack Single Precision MultiThreaded Benchmark\n"
// Build label, local time.
#define DRAVOLT_LABEL_LINE " %s, %s\n"
#define DRAVOLT_HEADINGS                           \
  "   MFLOPS 0 to 4 Threads, N 100, 500, 1000\n\n" \
  " Threads      None        1        2        4\n\n"

// A row: the order, then one rate per worker count, each as measured.
#define DRAVOLT_ORDER " N %4d   "
#define DRAVOLT_RATE "%8.2f "
#define DRAVOLT_ROW_END "\n"

// The checks of the unthreaded solve of each order, and whether the
// threaded solves gave the same results.
// clang-format off
#define DRAVOLT_SUMMARY "\n NR=norm resid RE=resid MA=machep X0=x[0]-1 XN=x[n-1]-1\n\n N              100             500            1000\n\n NR %15.2f %15.2f %15.2f\n RE %15.8e %15.8e %15.8e\n MA %15.8e %15.8e %15.8e\n X0 %15.8e %15.8e %15.8e\n XN %15.8e %15.8e %15.8e\n\nThread\n 0 - 4 %s    %s    %s\n"
// clang-format on
#define DRAVOLT_SAME "Same Results"
#define DRAVOLT_DIFFERENT "Errors Found"

namespace dravolt_layout {

inline constexpr int kWorkers[4] = {0, 1, 2, 4};
inline constexpr const char *kTitleWords = "Linpack ";
inline constexpr const char *kTitleMark = "MultiThreaded";
// The summary's rows: key, and the format of its three figures.
inline constexpr const char *kSummaryKeys[5] = {"NR", "RE", "MA", "X0", "XN"};
// What each is, as the summary's legend names it.
inline constexpr const char *kSummaryNames[5] = {"NR=norm resid", "RE=resid", "MA=machep",
                                                 "X0=x[0]-1", "XN=x[n-1]-1"};
inline constexpr const char *kSummaryUnit = "residual check";
inline constexpr const char *kResidual = " %15.2f %15.2f %15.2f";
inline constexpr const char *kExponent = " %15.8e %15.8e %15.8e";
inline constexpr const char *kStatusRow = " 0 - 4 ";

}  // namespace dravolt_layout
