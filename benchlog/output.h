// benchlog's outputs: one writer per subcommand, fed one record at a time.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "derive.h"

namespace benchlog {

// Output text built in place, for the writers that produce a lot of it:
// appends are a check and a copy, made inline.
class Text {
 public:
  Text() = default;
  Text(const Text &) = delete;
  Text &operator=(const Text &) = delete;
  [[gnu::always_inline]] void room(size_t n) {
    if (static_cast<size_t>(cap_ - end_) < n) [[unlikely]]
      grow(n);
  }
  [[gnu::always_inline]] void append(const char *s, size_t n) {
    if (n == 0) return;  // s may be null then (an empty view or Text)
    room(n);
    memcpy(end_, s, n);
    end_ += n;
  }
  void append(const char *b, const char *e) { append(b, static_cast<size_t>(e - b)); }
  void append(std::string_view s) { append(s.data(), s.size()); }
  Text &operator+=(char c) {
    room(1);
    *end_++ = c;
    return *this;
  }
  Text &operator+=(const char *s) {
    append(s, strlen(s));
    return *this;
  }
  Text &operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  Text &operator+=(const std::string &s) {
    append(s.data(), s.size());
    return *this;
  }
  Text &operator+=(const Text &t) {
    append(t.data(), t.size());
    return *this;
  }
  const char *data() const { return begin_; }
  char *data() { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return end_ == begin_; }
  void clear() { end_ = begin_; }
  void resize(size_t n) { end_ = begin_ + n; }  // n <= size()
  void pop_back() { --end_; }
  void swap(Text &o) noexcept {
    mem_.swap(o.mem_);
    std::swap(begin_, o.begin_);
    std::swap(end_, o.end_);
    std::swap(cap_, o.cap_);
  }

 private:
  [[gnu::noinline]] void grow(size_t n);
  std::unique_ptr<char[]> mem_;
  char *begin_ = nullptr, *end_ = nullptr, *cap_ = nullptr;
};

constexpr const char *kShareSafeLine =
    "share-safe: cpuinfo's Serial line, the build host of /proc/version, the host field and the "
    "folders above the paths given are left out";

class FigureShapes;

// JSON (schema_version 1), as one document or as JSON Lines.
//
// The document holds every record, then every figure.  Records are written
// as they come; figures wait in memory up to a fixed amount and beyond it
// in a temporary file (in $TMPDIR, else /tmp), so memory does not grow.
// They are kept compactly: a figure as the number of its text's shape
// (the text without the value, the same for a figure of each record of a
// build) and its value.
// When that file cannot be made or written, finish() says so and returns
// false: the output is then incomplete and must not be taken as a result.
//
// JSON Lines: a first line {"schema_version": 1, "share_safe": ...}, then
// one line per record, {"record": {...}, "figures": [...]}, written as the
// record comes; nothing is kept and no file is needed.  The record is the
// document's; its figures are the document's without the keys the record
// holds (file, record, program, build, start, end, machine_key, machine,
// verdict, emulated).
//
// Thinned JSON Lines (set_thin(n)), for a reader that draws each series'
// latest record and a history of the latest record of each run date: a
// series is one program's records of one machine key, build, emulated or
// not, "host" field (none when empty) and "cpus" field read as a whole
// number ("04" and "4" are one), as the report tells its series.  Of
// each series the first n records and the first n that do not pass are
// written as they come, as above; the rest wait.  At the end, per series:
// its latest record, when it was not written, as a record line; for each
// other run date whose latest record was not written, that record's
// figures, {"series": {...}, "start": ..., "figures": [...]}; and, when
// records were left out, {"series": {...}, "left_out": N, "not_passed": M,
// "first_start": ..., "suites": {...}}.  What waits is one record per
// series and the figures of one per run date, kept compactly.
class JsonWriter {
 public:
  enum class Form { document, lines };
  static constexpr size_t kMemoryLimit = size_t(32) << 10;
  // memoryLimit: bytes of kept figures held in memory before the
  // temporary file is used (document form).
  // chunk: bytes of output held before they are written (0: each record's
  // text is written when it is added).
  JsonWriter(FILE *out, bool shareSafe, Form form = Form::document,
             size_t memoryLimit = kMemoryLimit, size_t chunk = 0);
  ~JsonWriter();
  JsonWriter(const JsonWriter &) = delete;
  JsonWriter &operator=(const JsonWriter &) = delete;
  void add(const Entry &e);
  // The lines form thinned, n records of each series written as they come
  // (n > 0; before the first add).
  void set_thin(size_t n);
  // Ends the output.  False when the figures could not be kept; error()
  // then says why.  Errors of `out` itself are the caller's to check.
  bool finish();
  // The temporary file failed: nothing more is worth reading.
  bool failed() const { return !error_.empty(); }
  const std::string &error() const { return error_; }

 private:
  struct Thin;
  void spill();
  void flush_text();
  const char *write_figures(const char *p, const char *end);
  void add_thin(const Entry &e);
  void finish_thin();
  void keep_figures(Text &out, const Entry &e);
  void append_kept_figures(std::string_view kept);
  FILE *out_;
  bool shareSafe_;
  Form form_;
  size_t memoryLimit_, chunk_;
  FILE *figures_ = nullptr;  // the temporary file, once needed
  Text text_;                // for out_, written a record at a time
  Text held_;                // kept figures not yet in the temporary file
  Text head_;                // scratch text of one record's figures
  std::unique_ptr<FigureShapes> shapes_;
  std::unique_ptr<Thin> thin_;
  std::string error_;
  long records_ = 0, figureCount_ = 0, written_ = 0;
};

// The JSON object of one record, and of one figure (in the document).
nlohmann::ordered_json record_json(const Entry &e, bool shareSafe);
nlohmann::ordered_json figure_json(const Entry &e, const Figure &f);

// Appends the compact text of j, byte for byte as j.dump() with invalid
// UTF-8 replaced gives it.
void append_json(std::string &out, const nlohmann::ordered_json &j);
void append_json(Text &out, const nlohmann::ordered_json &j);

// CSV: header, then one line per figure.
class CsvWriter {
 public:
  // chunk as for JsonWriter.
  explicit CsvWriter(FILE *out, size_t chunk = 0);
  ~CsvWriter() { finish(); }
  CsvWriter(const CsvWriter &) = delete;
  CsvWriter &operator=(const CsvWriter &) = delete;
  void add(const Entry &e);
  // Writes what is held.
  void finish();

 private:
  FILE *out_;
  size_t chunk_;
  Text text_;  // a record's lines, written at once
};

// One line per record, under one heading line.
void list_heading(FILE *out);
void list_line(FILE *out, const Entry &e);
// The figures of one record as a table.
void show_record(FILE *out, const Entry &e);
// Records side by side: a column per machine, build, emulation and the
// values of the fields in `by`; median and range, ratio to the first
// column and, with five or more records on both sides, the p-value of the
// Mann-Whitney U test.  With failAbove >= 0, the figures slower than the
// first column by more than failAbove percent (with p < 0.05 where there
// is a p-value) are listed at the end, and the result is false when there
// are any.
struct CompareOptions {
  std::vector<std::string> by;
  double failAbove = -1;
};
bool compare_table(FILE *out, const std::vector<Entry> &entries,
                   const CompareOptions &options = {});

// Two-sided p-value of the Mann-Whitney U test of two samples: exact when
// no values tie and there are 50 or fewer in all, else the normal
// approximation with the tie correction of its variance and a continuity
// correction.
double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b);

// Three significant digits (whole numbers from 100 up): 0.00412, 1.02, 12.3, 4567.
std::string three_digits(double v);

// A record's value of a field by name: the record's own keys ("file",
// "build", "machine", ...), then its note's and run index entry's fields
// ("cpus", "host", "governor", ...), then the run index entry's keys; ""
// when it has none.
std::string field_value(const Entry &e, const std::string &name);
// Printed and re-derived verdict of one record; true when it passes.
bool check_line(FILE *out, const Entry &e);

// Shortest text that reads back as the same double.
std::string number_text(double v);

// Text of a log field for a console or CSV line: a NUL byte (zero-filled
// blocks of a log that lost power) becomes U+FFFD instead of ending the text.
std::string visible(const std::string &s);

}  // namespace benchlog
