// Tests only: what a run of brasmoor or velshade must have written, as
// line formats for benchtest::lines_match (fixed text byte for byte,
// figures by field width).  Shared by the unit and end-to-end tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchtest.h"
#include "frame_expect.h"

namespace mflops_expect {

inline const std::string timeFormat = frame_expect::kTime;
inline const std::string speedRow = "%8d%8d%8d%8d%8d%8d";
inline const std::string prompt =
    "Type additional information to include in Brasmoor.txt - Press Enter";

// The check table: its heading, then one row of six values for each
// thread count.
inline std::vector<std::string> table(const std::string &heading, const std::vector<int> &row) {
  std::vector<std::string> lines = {heading};
  for (const char *t : {" 1T ", " 2T ", " 4T ", " 8T "}) {
    std::string line = t;
    for (int v : row) {
      char field[16];
      snprintf(field, sizeof field, "%8d", v);
      line += field;
    }
    lines.push_back(line);
  }
  return lines;
}

// Any values, all rows alike or not.
inline std::vector<std::string> any_table(const std::string &heading) {
  return {heading, " 1T " + speedRow, " 2T " + speedRow, " 4T " + speedRow, " 8T " + speedRow};
}

// Banner to the end of the check table: the same on console and log.
inline std::vector<std::string> report(const std::string &label,
                                       const std::vector<std::string> &tableLines) {
  std::vector<std::string> lines = {"",
                                    " Brasmoor " + label + " " + timeFormat,
                                    "",
                                    "    FPU Add & Multiply using 1, 2, 4 and 8 Threads",
                                    "",
                                    "        2 Ops/Word              32 Ops/Word",
                                    " KB     12.8     128   12800    12.8     128   12800",
                                    " MFLOPS",
                                    " 1T " + speedRow,
                                    " 2T " + speedRow,
                                    " 4T " + speedRow,
                                    " 8T " + speedRow};
  lines.insert(lines.end(), tableLines.begin(), tableLines.end());
  return lines;
}

// The system information as the console shows it after the hash line.
inline std::string display(const std::string &cpu, const std::string &ver) {
  return frame_expect::display(cpu, ver);
}

// The system information block at the end of the log record.
inline std::string block(const std::string &cpu, const std::string &ver) {
  std::string s = "\n";
  return s.append(frame_expect::block(cpu, ver));
}

inline const std::string consoleHash = frame_expect::kConsoleHash + "\n";
inline const std::string logHash = frame_expect::kLogHash + "\n";

// The processor and version texts the console showed (taken from the
// output, since an emulator may show its own /proc/cpuinfo).
struct SysInfo {
  std::string cpu, ver;
};

inline bool find_sysinfo(const std::string &con, SysInfo &info) {
  frame_expect::Console c;
  if (!frame_expect::split_console(con, " Brasmoor ", c)) return false;
  info.cpu = c.cpu;
  info.ver = c.version;
  return true;
}

// The whole console text of a run.
inline ::testing::AssertionResult console_ok(const std::string &con, const SysInfo &info,
                                             const std::string &label,
                                             const std::vector<std::string> &tableLines) {
  const std::string prefix = "\n" + consoleHash + display(info.cpu, info.ver);
  if (con.compare(0, prefix.size(), prefix) != 0)
    return ::testing::AssertionFailure() << "console does not start with the hash line and "
                                            "system information:\n"
                                         << con.substr(0, 300);
  std::vector<std::string> lines = report(label, tableLines);
  lines.insert(lines.end(), {"", "         End of test " + timeFormat, "", prompt});
  return benchtest::lines_match(std::string_view(con).substr(prefix.size()), lines);
}

// One log record, from its hash line to the additional information.
inline ::testing::AssertionResult record_ok(const std::string &rec, const SysInfo &info,
                                            const std::string &label,
                                            const std::vector<std::string> &tableLines,
                                            const std::string &additional) {
  if (rec.compare(0, logHash.size(), logHash) != 0)
    return ::testing::AssertionFailure() << "record does not start with the hash line";
  const std::string end = block(info.cpu, info.ver) + "Additional information - " + additional;
  if (rec.size() < end.size() || rec.compare(rec.size() - end.size(), end.size(), end) != 0)
    return ::testing::AssertionFailure()
           << "record does not end with the system information block and \"" << additional
           << "\":\n"
           << rec.substr(rec.size() > 400 ? rec.size() - 400 : 0);
  std::vector<std::string> lines = report(label, tableLines);
  lines.insert(lines.end(), {"", "         End of test " + timeFormat});
  return benchtest::lines_match(
      std::string_view(rec).substr(logHash.size(), rec.size() - logHash.size() - end.size()),
      lines);
}

// End-to-end: the console and the record a good run left after `before`
// in the log, answering `input` at the prompt.
inline void expect_good_run(const benchtest::RunResult &r, const std::string &label,
                            const std::vector<std::string> &tableLines, const std::string &before,
                            const std::string &input) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  SysInfo info;
  ASSERT_TRUE(find_sysinfo(r.out, info)) << r.out.substr(0, 400);
  EXPECT_TRUE(console_ok(r.out, info, label, tableLines));
  const std::string log = r.file("Brasmoor.txt");
  ASSERT_EQ(log.compare(0, before.size(), before), 0) << "earlier content changed";
  EXPECT_TRUE(record_ok(log.substr(before.size()), info, label, tableLines, input + "\n"));
}

// Whether the binaries run under an emulator (each full run is slow there).
inline bool emulated() { return std::string(BENCH_EMULATOR) != ""; }

}  // namespace mflops_expect
