// benchlog's JSON output: the document, JSON Lines and the thinned lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "derive.h"
#include "text.h"

namespace benchlog {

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
  void set_thin(uint64_t n);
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

}  // namespace benchlog
