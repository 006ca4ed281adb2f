// The record korrantis and korrantis2 print, as line formats for
// benchtest::lines_match: fixed text byte for byte, figures as %7d.
// Shared by the unit tests of the driver and the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "frame_expect.h"

namespace korrantis_expect {

// asctime form: "Tue Dec 22 05:21:36 2026".
inline const std::string kDate = frame_expect::kTime;
inline const std::string kNoErrors = "         No Errors Found";
inline const std::string kErrors = "         ERRORS found on sum check ";

// From the empty line before the banner to the end-of-test line (log) or
// the closing prompt (console).
inline std::vector<std::string> record_lines(const std::string &label, bool staggered, bool console,
                                             const std::string &summary = kNoErrors) {
  std::vector<std::string> l = {"", " Korrantis " + label + " " + kDate, "",
                                "   MB/Second Reading Data, 1, 2, 4 and 8 Threads"};
  if (staggered) l.push_back("   Staggered starting addresses to avoid caching");
  l.insert(l.end(), {"", "  KB      Inc32  Inc16   Inc8   Inc4   Inc2  RdAll", ""});
  const std::string values = "%7d%7d%7d%7d%7d%7d";
  for (const char *size : {" 12.3 1T", "122.9 1T", "12288 1T"}) {
    l.push_back(size + values);
    for (const char *n : {"      2T", "      4T", "      8T"}) l.push_back(n + values);
  }
  l.insert(l.end(), {"", summary, ""});
  if (console) {
    l.insert(l.end(), {"   End of test " + kDate, "",
                       "Type additional information to include in Korrantis.txt - Press Enter"});
  } else {
    l.push_back("         End of test " + kDate);
  }
  return l;
}

// The start of the console, up to the banner, and the end of the log after
// the end-of-test line; %s stands for the /proc texts.
inline const std::string kConsoleHead =
    "\n" + frame_expect::kConsoleHash + "\n" + frame_expect::display("%s", "%s");
inline const std::string kLogHash = frame_expect::kLogHash;
inline std::string log_tail(const std::string &note) {
  std::string s = "\n";
  return s.append(frame_expect::block("%s", "%s"))
      .append("Additional information - ")
      .append(note + "\n");
}

}  // namespace korrantis_expect
