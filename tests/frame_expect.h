// The run frame every program shares, as the tests expect it: the time
// stamp as a format hole, the hash lines, the system information as the
// console shows it and as the log's block holds it, and the splitting of a
// console or a log record into those parts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace frame_expect {

// The local time string as a line format: "Tue Dec 22 05:21:36 2026".
inline const std::string kTime = "%c%c%c %c%c%c %2d %02d:%02d:%02d %4d";

// The hash lines, without their line ends.
inline const std::string kConsoleHash = " ##########################################";
inline const std::string kLogHash = " #####################################################";

// The system information display on the console, after the hash line.
inline std::string display(std::string_view cpu, std::string_view version) {
  return "\nFrom File /proc/cpuinfo\n" + std::string(cpu) + "\n\nFrom File /proc/version\n" +
         std::string(version) + "\n";
}

// The system information block of the log, from its heading on (most
// programs write an empty line before it).
inline std::string block(std::string_view cpu, std::string_view version) {
  return "SYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + std::string(cpu) +
         " \n\nFrom File /proc/version\n" + std::string(version) + " \n\n";
}

// A console taken apart: the two system texts it showed (from the output,
// since an emulator may show a /proc/cpuinfo of its own) and the rest,
// from the empty line before the banner on.
struct Console {
  std::string cpu, version, rest;
};

// Splits a console that opens with the standard frame (empty line, hash
// line, display) and goes on with the banner line that starts with
// `banner` (e.g. " Brasmoor ").  Each text is at most 1024 bytes.
inline ::testing::AssertionResult split_console(const std::string &out, const std::string &banner,
                                                Console &c) {
  const std::string head = "\n" + kConsoleHash + "\n\nFrom File /proc/cpuinfo\n";
  const std::string mid = "\n\nFrom File /proc/version\n";
  if (out.compare(0, head.size(), head) != 0)
    return ::testing::AssertionFailure() << "console starts " << out.substr(0, 200);
  size_t m = out.find(mid, head.size());
  if (m == std::string::npos) return ::testing::AssertionFailure() << "no version heading";
  size_t vs = m + mid.size();
  size_t b = out.find("\n\n" + banner, vs);
  if (b == std::string::npos)
    return ::testing::AssertionFailure() << "no banner \"" << banner << "\" after the version text";
  c.cpu = out.substr(head.size(), m - head.size());
  c.version = out.substr(vs, b - vs);
  c.rest = out.substr(b + 1);
  if (c.cpu.size() > 1024 || c.version.size() > 1024)
    return ::testing::AssertionFailure() << "system text longer than 1024 bytes";
  return ::testing::AssertionSuccess();
}

// A log record taken apart at its system information block: what comes
// before the block's empty line, the two texts, and what follows the block.
struct Record {
  std::string head, cpu, version, tail;
};

inline bool split_record(const std::string &log, Record &r) {
  const std::string start = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n";
  const std::string middle = " \n\nFrom File /proc/version\n";
  size_t a = log.find(start);
  if (a == std::string::npos) return false;
  size_t b = log.find(middle, a + start.size());
  if (b == std::string::npos) return false;
  size_t c = log.find(" \n\n", b + middle.size());
  if (c == std::string::npos) return false;
  r.head = log.substr(0, a);
  r.cpu = log.substr(a + start.size(), b - a - start.size());
  r.version = log.substr(b + middle.size(), c - b - middle.size());
  r.tail = log.substr(c + 3);
  return true;
}

}  // namespace frame_expect
