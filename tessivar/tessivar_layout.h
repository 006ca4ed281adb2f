// tessivar's record layout, as its driver prints it and benchlog reads it
// back: console and log formats, the table's row and its columns.
#pragma once

#define TESSIVAR_LOG_NAME "Tessivar.txt"

#define TESSIVAR_LOG_HASH_LINE "\n##############################################\n\n"
// Build label, local time.
#define TESSIVAR_CON_BANNER "\n            %s %s\n"
#define TESSIVAR_LOG_BANNER "            %s %s\n"
#define TESSIVAR_HEADINGS                                                            \
  "  Test             4 Byte  Ops/   Repeat    Seconds   MFLOPS       First   All\n" \
  "                    Words  Word   Passes                         Results  Same\n\n"

// A row: its label, words, operations per word, passes, seconds and
// MFLOPS; then the first result and whether all words hold it.
#define TESSIVAR_ROW_LABEL "Data in & out "
#define TESSIVAR_ROW "%15s %9d %5d %8d %10.6f %8.0f "
#define TESSIVAR_SAME " %10.6f   Yes\n"
#define TESSIVAR_LOG_DIFFERENT "   See later   No\n"
#define TESSIVAR_CON_DIFFERENT "   See log     No\n"
#define TESSIVAR_PART_END "\n"

// What went wrong, after the table.
#define TESSIVAR_LOG_NO_CALCULATIONS \
  "\n ERROR - At least one first result of 0.999999 - no calculations?\n\n"
#define TESSIVAR_CON_NO_CALCULATIONS \
  " ERROR - At least one first result of 0.999999 - no calculations?\n\n"
#define TESSIVAR_UNEXPECTED " First Unexpected Results\n"
#define TESSIVAR_UNEXPECTED_ROW "%15s %9d %5d %8d word %9d was %10.6f not %10.6f\n"
#define TESSIVAR_UNEXPECTED_END "\n"

#define TESSIVAR_NO_MEMORY " ERROR WILL EXIT\n Press Enter\n"
#define TESSIVAR_CON_END_OF_TEST "                    End of test %s\n"
#define TESSIVAR_LOG_END_OF_TEST "                End of test %s"
#define TESSIVAR_PRESS_ENTER " Press Enter\n"

namespace tessivar_layout {

// The banner names the build by its label; these words are in every label.
inline constexpr const char *kBannerMark = "MFLOPS Benchmark";
// The figures benchlog reads of a row: words, ops/word, passes, seconds,
// MFLOPS (the label's width comes before them).
inline constexpr int kLabelWidth = 15;
inline constexpr const char *kRowFigures = " %9d %5d %8d %10.6f %8.0f";
inline constexpr const char *kNotSame = "No";
// Every word starts at this value: a first result that still holds it
// means no calculations were done.
inline constexpr float kStartValue = 0.999999f;
// The first result as a row prints it, after the figures above.
inline constexpr const char *kFirstResult = " %10.6f";

}  // namespace tessivar_layout
