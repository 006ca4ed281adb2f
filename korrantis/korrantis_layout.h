// The record layout of korrantis and korrantis2, as their driver prints it
// and benchlog reads it back: formats, columns, sizes and row labels.
#pragma once

#define KORRANTIS_LOG_NAME "Korrantis.txt"

// Build label, local time; console and log alike.
#define KORRANTIS_BANNER "\n Korrantis %s %s\n"
#define KORRANTIS_READING "   MB/Second Reading Data, 1, 2, 4 and 8 Threads\n"
#define KORRANTIS_READING_END "   MB/Second Reading Data, 1, 2, 4 and 8 Threads\n\n"
// korrantis2's own heading line.
#define KORRANTIS2_STAGGERED "   Staggered starting addresses to avoid caching\n\n"
#define KORRANTIS_HEADINGS "  KB      Inc32  Inc16   Inc8   Inc4   Inc2  RdAll\n\n"

// A row: its label (size and 1T, or 2T, 4T, 8T), then six rates.
#define KORRANTIS_LABEL "%s"
#define KORRANTIS_RATE "%7d"
#define KORRANTIS_CON_ROW_END "\n"
#define KORRANTIS_LOG_ROW "%7d%7d%7d%7d%7d%7d\n"

#define KORRANTIS_NO_ERRORS "         No Errors Found"
#define KORRANTIS_SUM_ERRORS "         ERRORS found on sum check "
#define KORRANTIS_SUMMARY "\n%s\n\n"
#define KORRANTIS_CON_END_OF_TEST "   End of test %s\n"
#define KORRANTIS_LOG_END_OF_TEST "         End of test %s"

namespace korrantis_layout {

inline constexpr int kThreads[4] = {1, 2, 4, 8};
// The row labels: a size's first row names it, the others their threads.
inline constexpr const char *kSizeLabel[3] = {" 12.3 1T", "122.9 1T", "12288 1T"};
inline constexpr const char *kThreadLabel[4] = {"", "      2T", "      4T", "      8T"};
inline constexpr double kSizeKB[3] = {12.3, 122.9, 12288};
inline constexpr long long kSizeBytes[3] = {12288, 122880, 12288000};

// The columns: the read's name and the words it steps over.
struct Column {
  const char *loop;
  int stride;
};
inline constexpr Column kColumns[6] = {{"Inc32", 32}, {"Inc16", 16}, {"Inc8", 8},
                                       {"Inc4", 4},   {"Inc2", 2},   {"RdAll", 1}};

}  // namespace korrantis_layout
