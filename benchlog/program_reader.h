// A program's reader: what a program's folder gives benchlog so that
// benchlog can read and check that program's records, behind this one
// interface.  benchlog's parser reads every line every program writes (the
// hash line, the banner, "End of test", the system information block, the
// note, the interrupted line); a program's reader reads the rest of its
// records' bodies: its table rows, its verdict lines, its own check data.
//
// A program's line in the table of programs (programs.def) names its
// reader; the reader lives in its folder as <folder>/<reader>_reader.cpp
// and defines one ReaderPlugin, named <reader>_reader in namespace
// benchlog:
//
//   const ReaderPlugin quennick_reader = {
//       make_reader<Reader>,              // its ProgramReader (a RowReader)
//       fixed_headings<kHeadingFormats>,  // its layout's heading formats
//       nullptr,         // its banner is the table's LABELLED one
//       along_threads,   // its figures are compared along the thread count
//       nullptr};        // the same figure of every build has the same keys
//
// The contract, for a new reader's author:
// - A reader is made for each record when the record's banner has been
//   read, and holds its own state (where in its layout the record is);
//   nothing of it outlives the record but what finish() returns.
// - line() is given each line of the body that the parser does not read
//   itself, in order, except empty and blank lines and the headings the
//   plug-in declares: those are never table rows.  A heading (a line equal,
//   trimmed, to one of the declared ones, and with its line end) goes to
//   heading() instead.
// - Body::row() reads a line as a table row and counts it damaged when its
//   figures do not fill the row's columns.  Call it only for a line the
//   reader has recognised as a table row (by its label, e.g. " 4T "): a
//   line of other text given to row() is a damaged row, and `check` fails
//   the record for it.
// - The reader adds the record's figures (reading::add) and counts its
//   table rows (Record::rows, held against the table's row count); it
//   notes what the program printed about its own checks
//   (Record::printedErrors, Record::printedNotes).
// - A program whose record ends with a line of its own instead of "End of
//   test" says so with Body::end_seen().
// - finish() may leave data for checks of the program's own (a check
//   table, a residual summary) as a RecordChecks; without one, `check`
//   takes every printed failure line (printedNotes) as the record's
//   problem.
// - The round trip (benchlog/roundtrip_check.h) runs the program's driver
//   at small sizes and holds the parsed figures against the console rows
//   its <program>_small_run.h rebuilds; it fails for a program that
//   rebuilds none.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logparse.h"

namespace benchlog {

// The parser's side of a record's body, for the reader.
class Body {
 public:
  Record &record();
  // The figures of a table row (the text after its label), read by the
  // field widths of its format (read_fields).  Returns how many to take,
  // or -1 when the row is damaged and none may be taken (counted and
  // reported): text where a figure should be, or more than the columns
  // hold, unless tailAllowed.  A row that stops early is kept when it is
  // the record's last (the run was interrupted or the log cut there).
  int row(std::string_view fields, const std::vector<FieldSpec> &specs, double *v,
          bool tailAllowed = false, size_t *endPos = nullptr);
  // The line is a table row whose figures cannot be the program's (a size
  // that is no whole number): it counts as damaged.
  void damaged();
  // The record's last line as the program writes it was read.
  void end_seen();
  // Whether the line has a line end: false only for a log's cut last line.
  bool terminated() const;

 private:
  friend class Parser;
  Body(Parser &parser, Record &rec) : parser_(parser), rec_(rec) {}
  Parser &parser_;
  Record &rec_;
};

// What a reader leaves in its record for the checks of its program's own.
class RecordChecks {
 public:
  virtual ~RecordChecks() = default;
  // Appends to `problems` what the record's data shows wrong; sets
  // `unverified` to the reason when the program printed errors that what
  // its log holds can neither confirm nor refute (the record is then
  // unverified, not passed).  Say only what the log shows.
  virtual void check(const Record &r, std::vector<std::string> &problems,
                     std::string &unverified) const = 0;
};

// The most figures a table row of any program holds.
inline constexpr int kMaxRowFigures = 16;

// The reader of one record's body.
class ProgramReader {
 public:
  virtual ~ProgramReader() = default;
  // s: the line without its line end; t: s trimmed.
  virtual void line(Body &body, std::string_view s, std::string_view t) = 0;
  // The declared heading `index` (ReaderPlugin::headings) was read.
  virtual void heading(Body &, size_t /*index*/) {}
  // The record ends: the data for its program's own checks, if any.
  virtual std::shared_ptr<const RecordChecks> finish(const Record &) { return nullptr; }
};

struct ReaderPlugin {
  // A reader for a record whose banner was just read.
  std::unique_ptr<ProgramReader> (*make)();
  // The heading lines of the record's body, trimmed (headings_of or
  // fixed_headings below).
  const std::vector<std::string> &(*headings)();
  // The banner test of a program whose banner is its own (OWN in the
  // table): whether t, a line trimmed at its start, is its banner; when it
  // is, the build and start time it shows are set in r.  Null when the
  // reader's programs print the table's LABELLED banners.
  bool (*banner)(std::string_view t, Record &r);
  // What the program's figures are compared along (benchlog series): a
  // group is the figures of one measurement that differ only in this (the
  // thread count, the data size, the stride), as one line of a chart runs
  // along its x axis.  Clears those fields in f, so that what is left names
  // f's group.  Null: each figure is a group of its own.
  void (*along)(Figure &f);
  // The fields that tell the program's builds apart rather than its
  // figures: an OpenMP build's figures are its team's where the serial
  // build's are one thread's, and a figure is held against the same figure
  // of another build (benchlog series).  Clears those fields in f.  Null:
  // none (the same figure has the same keys in every build).
  void (*across)(Figure &f);
};

// ReaderPlugin::along of programs whose figures run along the thread count.
inline void along_threads(Figure &f) { f.threads = -1; }
// ReaderPlugin::along ... along the data size.
inline void along_size(Figure &f) {
  f.size = 0;
  f.sizeBytes = -1;
}
// ReaderPlugin::across of programs whose builds run a team or one thread.
inline void team_or_one(Figure &f) {
  f.threads = -1;
  f.threadKind = nullptr;
}
// ReaderPlugin::along ... along the loop (the measurement that names it).
inline void along_loop(Figure &f) {
  f.loop = nullptr;
  f.measurement.clear();
}

// A reader whose every body line is read with the record and room for a
// table row's figures (Body::row) at hand.
class RowReader : public ProgramReader {
 public:
  void line(Body &body, std::string_view s, std::string_view t) final {
    double v[kMaxRowFigures];
    read(body, body.record(), s, t, v);
  }

 protected:
  // As line(); v holds kMaxRowFigures figures.
  virtual void read(Body &body, Record &r, std::string_view s, std::string_view t, double *v) = 0;
};

// ReaderPlugin::make of a reader type.
template <class R>
std::unique_ptr<ProgramReader> make_reader() {
  return std::make_unique<R>();
}

// The lines of these formats, trimmed, the empty ones left out: a layout's
// heading texts as the reader declares them.
std::vector<std::string> headings_of(std::span<const char *const> formats);
inline std::vector<std::string> headings_of(std::initializer_list<const char *> formats) {
  return headings_of(std::span<const char *const>(formats.begin(), formats.size()));
}

// ReaderPlugin::headings of a reader whose headings are the lines of the
// formats in the array `Formats` (headings_of), made once.
template <const auto &Formats>
const std::vector<std::string> &fixed_headings() {
  static const std::vector<std::string> h = headings_of(std::span<const char *const>(Formats));
  return h;
}

}  // namespace benchlog
