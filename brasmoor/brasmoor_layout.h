// The record layout of brasmoor and velshade, as their drivers print it and
// benchlog reads it back: console and log formats, the table's columns,
// sizes and threads, the check table and the check rows each build leaves.
// Plain macros and constants, so that both sides include the same text.
#pragma once

#define BRASMOOR_LOG_NAME "Brasmoor.txt"

// Build label, local time.
#define BRASMOOR_BANNER "\n Brasmoor %s %s\n"
#define BRASMOOR_HEADINGS                                  \
  "    FPU Add & Multiply using 1, 2, 4 and 8 Threads\n\n" \
  "        2 Ops/Word              32 Ops/Word\n"          \
  " KB     12.8     128   12800    12.8     128   12800\n" \
  " MFLOPS\n"

// A row: its label (threads), then six speeds, each printed as measured.
#define BRASMOOR_ROW_LABEL "%2dT "
#define VELSHADE_ROW_LABEL " %dT "
#define BRASMOOR_SPEED "%8d"

// The check table: heading (naming the value that marks a wrong word), then
// six check values per thread count.
#define BRASMOOR_CHECK_HEADING " Results x 100000, 0 indicates ERRORS\n"
#define VELSHADE_CHECK_HEADING " Results x 100000, 12345 indicates ERRORS\n"
#define BRASMOOR_CHECK_ROWS                          \
  " 1T %8d%8d%8d%8d%8d%8d\n 2T %8d%8d%8d%8d%8d%8d\n" \
  " 4T %8d%8d%8d%8d%8d%8d\n 8T %8d%8d%8d%8d%8d%8d\n"

// Local time; the log's line has no line end (the frame adds the next).
#define BRASMOOR_END_OF_TEST_CON "\n         End of test %s\n"
#define BRASMOOR_END_OF_TEST_LOG "\n         End of test %s"

namespace brasmoor_layout {

inline constexpr int kThreads[4] = {1, 2, 4, 8};
inline constexpr int kRowFigures = 6;
inline constexpr int kErrorMark = 0, kVelshadeErrorMark = 12345;
// The check table's values: the first word times 100000, truncated.
inline constexpr const char *kCheckUnit = "result x 100000";

// Columns: operations per word, then size.
struct Column {
  const char *measurement;
  int ops;
  double kb;
  long long bytes, velshadeBytes;  // the sizes the two programs measure
};
inline constexpr Column kColumns[kRowFigures] = {
    {"2 Ops/Word 12.8", 2, 12.8, 12800, 12288},
    {"2 Ops/Word 128", 2, 128, 128000, 122880},
    {"2 Ops/Word 12800", 2, 12800, 12800000, 12288000},
    {"32 Ops/Word 12.8", 32, 12.8, 12800, 12288},
    {"32 Ops/Word 128", 32, 128, 128000, 122880},
    {"32 Ops/Word 12800", 32, 12800, 12800000, 12288000},
};

// The check row a correct run of each build leaves at full size: its own
// arithmetic's, exactly (the fused multiply-adds of the ARMv7-A and 64-bit
// builds give 66015 where the unfused single-precision kernels give 66014).
struct CheckRow {
  const char *label;
  int row[kRowFigures];
};
inline constexpr CheckRow kCheckRows[] = {
    {"Linux/Intel v1.0", {86723, 98518, 99984, 79927, 97642, 99975}},
    {"Linux/ARM v1.0", {86735, 98519, 99984, 79897, 97638, 99975}},
    {"Linux/ARM V7A v1.0", {76406, 97075, 99969, 66015, 95363, 99951}},
    // The 64-bit build fuses the multiply-adds as the ARMv7-A build does.
    {"Linux/AArch64 v1.0", {76406, 97075, 99969, 66015, 95363, 99951}},
    {"Compiled NEON v1.0", {76406, 97075, 99969, 66014, 95363, 99951}},
    {"Double Precision v1.0", {76384, 97072, 99969, 66065, 95370, 99951}},
    {"NEON Intrinsics v1.0", {76406, 97075, 99969, 66014, 95363, 99951}},
};

}  // namespace brasmoor_layout
