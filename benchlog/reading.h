// What the programs' readers share (their <program>_reader.cpp, and
// logparse.cpp): the parser's way of reading a line's words, figures, time
// and thread label, the field specs of a row's printf formats, and the
// figure a row adds to its record.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_builds.h"
#include "logparse.h"
#include "printf_format.h"
#include "program_reader.h"

namespace benchlog::reading {

using sv = std::string_view;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline sv ltrim(sv s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  return s.substr(i);
}

inline sv trim(sv s) {
  s = ltrim(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

inline bool starts(sv s, sv prefix) { return s.substr(0, prefix.size()) == prefix; }
inline bool contains(sv s, sv part) { return s.find(part) != sv::npos; }

// A number as the programs print it: spaces, then the figure.  nan and inf
// are what printf gives for a failed measurement; they are read as such.
inline bool parse_number(sv s, double *out) {
  s = trim(s);
  if (s.empty()) return false;
  // The common shapes first: digits, or digits, a point and digits.  An
  // integer over a power of ten, both exact, divides to the nearest double.
  {
    size_t i = s[0] == '-' ? 1 : 0;
    uint64_t whole = 0;
    size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]) && digits < 18; i++, digits++)
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    int decimals = 0;
    if (digits > 0 && i < s.size() && s[i] == '.') {
      for (i++; i < s.size() && is_digit(s[i]) && digits < 18; i++, digits++, decimals++)
        whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (digits > 0 && i == s.size() && decimals <= 15) {
      static const double kTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double v = static_cast<double>(whole) / kTen[decimals];
      *out = s[0] == '-' ? -v : v;
      return true;
    }
  }
  if (s.front() == '+') s.remove_prefix(1);
  const char *b = s.data(), *e = s.data() + s.size();
  auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}

inline bool parse_int(sv s, long long *out) {
  s = trim(s);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// End of a figure with a fixed number of decimals starting at p: its shape
// says where it ends even when the next figure touches it.
inline size_t scan_decimals(sv s, size_t p, int precision, char kind) {
  size_t q = p;
  while (q < s.size() && s[q] == ' ') q++;
  if (q < s.size() && (s[q] == '-' || s[q] == '+')) q++;
  if (s.substr(q, 3) == "nan" || s.substr(q, 3) == "inf") return q + 3;
  const size_t digits = q;
  while (q < s.size() && is_digit(s[q])) q++;
  if (q == digits || q >= s.size() || s[q] != '.') return sv::npos;
  q++;
  for (int i = 0; i < precision; i++, q++)
    if (q >= s.size() || !is_digit(s[q])) return sv::npos;
  if (kind == 'e') {
    if (q >= s.size() || s[q] != 'e') return sv::npos;
    q++;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) q++;
    const size_t exp = q;
    while (q < s.size() && is_digit(s[q])) q++;
    if (q - exp < 2) return sv::npos;
  }
  return q;
}

// The local time string closes a banner or an end-of-test line: split it off.
inline bool split_time(sv s, sv *before, std::string *iso) {
  s = trim(s);
  if (s.size() < 24) return false;
  std::string t = iso_time(s.substr(s.size() - 24));
  if (t.empty()) return false;
  *iso = t;
  *before = trim(s.substr(0, s.size() - 24));
  return true;
}

// "%2dT " at the start of a row: 1, 2, 4 or 8 threads.
inline int thread_label(sv s) {
  if (s.size() < 4 || s[2] != 'T' || s[3] != ' ') return 0;
  long long t;
  if (!parse_int(s.substr(0, 2), &t) || t < 1 || t > 64) return 0;
  return static_cast<int>(t);
}

// The field specs of a row printed by these formats, each `repeat` times.
// Blanks of the format before a conversion belong to its field ("%8d %7d":
// widths 8 and 8).
inline std::vector<FieldSpec> specs_of(std::initializer_list<const char *> formats,
                                       int repeat = 1) {
  std::vector<FieldSpec> out;
  for (int r = 0; r < repeat; r++)
    for (const char *f : formats) {
      const sv format(f);
      size_t literal = 0;
      for (const printf_format::Conversion &c : printf_format::conversions(format)) {
        int blanks = 0;
        for (size_t i = literal; i < c.at; i++) blanks += format[i] == ' ';
        out.push_back({c.width + blanks, c.precision > 0 ? c.precision : 0, c.kind});
        literal = c.at + c.length;
      }
    }
  return out;
}

// The words that open a banner printed by this format ("Example ").
inline std::string banner_word(const char *format) {
  sv t = printf_format::text_before_conversion(format);
  while (!t.empty() && (t.front() == '\n' || t.front() == ' ')) t.remove_prefix(1);
  return std::string(trim(t)) + " ";
}

// A format's text as a line shows it: without line ends and outer blanks.
inline std::string line_of(const char *format) {
  sv t = format;
  while (!t.empty() && t.front() == '\n') t.remove_prefix(1);
  while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  return std::string(trim(t));
}

// A format's first line, without its outer blanks.
inline std::string first_line_of(const char *format) {
  sv t = format;
  while (!t.empty() && t.front() == '\n') t.remove_prefix(1);
  return std::string(trim(t.substr(0, t.find('\n'))));
}

// The program a build label was declared for, or null.
inline const char *program_of_label(sv label) {
  for (const bench_builds::Build &b : bench_builds::kAll)
    if (label == b.label) return b.program;
  return nullptr;
}

// A line in which the program reports its own check failed: the record
// says so, and `check` shows the line.
inline void printed_failure(Record &r, sv t) {
  r.printedErrors = true;
  r.printedNotes.emplace_back(t);
}

inline void add(Record &r, const char *measurement, double size, const char *sizeUnit,
                long long bytes, int threads, const char *kind, double value, const char *unit) {
  Figure f;
  f.measurement = measurement;
  if (sizeUnit) {
    f.size = size;
    f.hasSize = true;
    f.sizeUnit = sizeUnit;
  }
  f.sizeBytes = bytes;
  f.threads = threads;
  f.threadKind = kind;
  f.value = value;
  f.unit = unit;
  r.figures.push_back(std::move(f));
}

// OpenMP builds run with the runtime's team; the others on one thread.
inline void team_of(const Record &r, int *threads, const char **kind) {
  if (contains(r.build, "Not OpenMP")) {
    *threads = 1;
    *kind = "threads";
  } else {
    *threads = -2;
    *kind = "team";
  }
}

// A table of sizes by threads: a size's first row is labelled with its
// size (1 thread), the rows below it with their threads.
template <size_t Sizes>
struct SizedRows {
  const char *const (&sizeLabels)[Sizes];
  const char *const (&threadLabels)[4];  // [0] unused
  const int (&threads)[4];
  const std::vector<FieldSpec> &specs;  // the figures after the label
  int size = -1;                        // of the rows being read

  // The threads of the line's row, with its figures in v (*n of them);
  // 0 when the line is no row of the table.
  int read(Body &body, sv s, double *v, int *n) {
    const size_t labelWidth = strlen(sizeLabels[0]);
    if (s.size() < labelWidth) return 0;
    const sv label = s.substr(0, labelWidth);
    int t = 0;
    for (size_t i = 0; i < Sizes; i++)
      if (label == sizeLabels[i]) {
        size = static_cast<int>(i);
        t = threads[0];
      }
    for (int k = 1; k < 4; k++)
      if (label == threadLabels[k]) t = threads[k];
    if (!t || size < 0) return 0;
    *n = body.row(s.substr(labelWidth), specs, v);
    return t;
  }
};

// A parsed figure as a whole number in [lo, hi]; false when it is not one
// (nan, or too large for the conversion).
inline bool whole(double v, double lo, double hi, long long *out) {
  if (!(v >= lo && v <= hi)) return false;
  *out = static_cast<long long>(v);
  return true;
}

inline constexpr double kMaxBytes = 1e15;  // sizes beyond any machine's memory

}  // namespace benchlog::reading
