// ostrelle's record layout, as its driver prints it and benchlog reads it
// back: console and log formats, the log table's rows and their columns.
#pragma once

#define OSTRELLE_LOG_NAME "Ostrelle.txt"

// Build label, local time.
#define OSTRELLE_CON_BANNER "\n Ostrelle Benchmark %s %s\n"
#define OSTRELLE_CON_HEADINGS \
  "     Using 1, 2, 4 and 8 Threads\n\n     Threads  Dhrys/sec   VAX MIPS\n"
#define OSTRELLE_LOG_BANNER "\n  Ostrelle Benchmark %s %s\n"
#define OSTRELLE_LOG_HEADINGS "                    Using 1, 2, 4 and 8 Threads\n\n"

// A console row: the thread count while it runs, then its figures.
#define OSTRELLE_CON_THREADS "      %4d"
#define OSTRELLE_CON_FIGURES "%13.0f%11.2f\n"

#define OSTRELLE_CORRECT " Internal pass count correct all threads"
#define OSTRELLE_ERRORS " Internal pass count %d ERRORS"
#define OSTRELLE_CON_VERDICT "\n %s\n\n"

// The log's table after the last measurement.
#define OSTRELLE_LOG_TABLE                             \
  " Threads                %9d%9d%9d%9d\n"             \
  " Seconds                %9.2lf%9.2lf%9.2lf%9.2lf\n" \
  " Dhrystones per Second  %9.0lf%9.0lf%9.0lf%9.0lf\n" \
  " VAX MIPS rating        %9.0lf%9.0lf%9.0lf%9.0lf\n\n"
// The same table as an interrupted run writes it, with the columns it has:
// each row's heading, then one column format per thread count.
#define OSTRELLE_THREADS_HEAD " Threads                "
#define OSTRELLE_THREADS_COLUMN "%9d"
#define OSTRELLE_SECONDS_HEAD "\n Seconds                "
#define OSTRELLE_SECONDS_COLUMN "%9.2lf"
#define OSTRELLE_DHRYS_HEAD "\n Dhrystones per Second  "
#define OSTRELLE_MIPS_HEAD "\n VAX MIPS rating        "
#define OSTRELLE_RATE_COLUMN "%9.0lf"
#define OSTRELLE_TABLE_END "\n\n"

#define OSTRELLE_LOG_VERDICT "        %s\n\n"
#define OSTRELLE_CON_END_OF_TEST "   End of test %s\n"
#define OSTRELLE_LOG_END_OF_TEST "         End of test %s"

namespace ostrelle_layout {

inline constexpr int kThreads[4] = {1, 2, 4, 8};
inline constexpr int kHeadWidth = 24;  // the log table's row headings
inline constexpr const char *kThreadsRow = "Threads";

// The log table's figure rows: heading, unit, column format.
struct Row {
  const char *measurement, *unit, *column;
};
inline constexpr Row kRows[3] = {{"Seconds", "seconds", OSTRELLE_SECONDS_COLUMN},
                                 {"Dhrystones per Second", "Dhrys/sec", OSTRELLE_RATE_COLUMN},
                                 {"VAX MIPS rating", "VAX MIPS", OSTRELLE_RATE_COLUMN}};

}  // namespace ostrelle_layout
