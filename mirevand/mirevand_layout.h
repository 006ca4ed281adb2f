// mirevand's record layout, as its driver prints it and benchlog reads it
// back: formats, columns, sizes and row labels.
#pragma once

#define MIREVAND_LOG_NAME "Mirevand.txt"

// Build label, local time; console and log alike.
#define MIREVAND_BANNER "\n Mirevand %s %s\n"
#define MIREVAND_HEADINGS                       \
  "  MB/Second Using 1, 2, 4 and 8 Threads\n\n" \
  "  KB       SerRD SerRDWR   RndRD RndRDWR\n\n"

// A row: its label (size and 1T, or 2T, 4T, 8T), then four rates.
#define MIREVAND_LABEL "%s"
#define MIREVAND_RATE "%8d"
#define MIREVAND_CON_ROW_END "\n"
#define MIREVAND_LOG_ROW "%8d%8d%8d%8d\n"

#define MIREVAND_NO_ERRORS "     No Errors Found"
#define MIREVAND_INCONSISTENT "     Inconsistent Results"
#define MIREVAND_SUMMARY "\n%s\n\n"
#define MIREVAND_CON_END_OF_TEST "   End of test %s\n"
#define MIREVAND_LOG_END_OF_TEST "    End of test %s"

namespace mirevand_layout {

inline constexpr int kThreads[4] = {1, 2, 4, 8};
// The row labels: a size's first row names it, the others their threads.
inline constexpr const char *kSizeLabel[3] = {" 12.3 1T", "122.9 1T", "12288 1T"};
inline constexpr const char *kThreadLabel[4] = {"", "      2T", "      4T", "      8T"};
inline constexpr double kSizeKB[3] = {12.3, 122.9, 12288};
inline constexpr long long kSizeBytes[3] = {12288, 122880, 12288000};

// The columns: serial or random reads, and read-writes.
inline constexpr const char *kColumns[4] = {"SerRD", "SerRDWR", "RndRD", "RndRDWR"};

}  // namespace mirevand_layout
