// What ostrelle prints after the system information, as line formats for
// benchtest::lines_match: fixed text as it stands, figures and times as
// printf holes of their field widths.  Shared by the unit and end-to-end
// tests.
#pragma once

#include <string>
#include <vector>

namespace ostrelle_transcript {

// timeday without its newline: "Tue Dec 22 05:21:35 2026".
inline const std::string T = "%s %s %2d %02d:%02d:%02d %4d";

// Console, from the banner to the closing prompt.
inline std::vector<std::string> console_lines(const std::string &label,
                                              const std::string &verdict) {
  return {"",
          " Ostrelle Benchmark " + label + " " + T,
          "",
          "     Using 1, 2, 4 and 8 Threads",
          "",
          "     Threads  Dhrys/sec   VAX MIPS",
          "         1%13.0f%11.2f",
          "         2%13.0f%11.2f",
          "         4%13.0f%11.2f",
          "         8%13.0f%11.2f",
          "",
          " " + verdict,
          "",
          "   End of test " + T,
          "",
          "Type additional information to include in Ostrelle.txt - Press Enter"};
}

// Log, from the hash line to the end line (the system information block
// follows).
inline std::vector<std::string> log_lines(const std::string &label, const std::string &verdict) {
  return {" #####################################################",
          "",
          "  Ostrelle Benchmark " + label + " " + T,
          "",
          "                    Using 1, 2, 4 and 8 Threads",
          "",
          " Threads                        1        2        4        8",
          " Seconds                %9.2lf%9.2lf%9.2lf%9.2lf",
          " Dhrystones per Second  %9.0lf%9.0lf%9.0lf%9.0lf",
          " VAX MIPS rating        %9.0lf%9.0lf%9.0lf%9.0lf",
          "",
          "        " + verdict,
          "",
          "         End of test " + T};
}

}  // namespace ostrelle_transcript
