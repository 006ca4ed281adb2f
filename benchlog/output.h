// benchlog's outputs: one writer per subcommand, fed one record at a time.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "derive.h"

namespace benchlog {

constexpr const char *kShareSafeLine =
    "share-safe: cpuinfo's Serial line and the build host of /proc/version are left out";

// JSON (schema_version 1).  Records are written as they come; figures go
// to a temporary file and follow at the end, so memory does not grow.
class JsonWriter {
 public:
  JsonWriter(FILE *out, bool shareSafe);
  ~JsonWriter();
  void add(const Entry &e);
  void finish();

 private:
  FILE *out_, *figures_;
  bool shareSafe_;
  long records_ = 0, figureCount_ = 0;
};

// The JSON object of one record, and of one figure.
nlohmann::ordered_json record_json(const Entry &e, bool shareSafe);
nlohmann::ordered_json figure_json(const Entry &e, const Figure &f);

// CSV: header, then one line per figure.
class CsvWriter {
 public:
  explicit CsvWriter(FILE *out);
  void add(const Entry &e);

 private:
  FILE *out_;
};

// One line per record, under one heading line.
void list_heading(FILE *out);
void list_line(FILE *out, const Entry &e);
// The figures of one record as a table.
void show_record(FILE *out, const Entry &e);
// Records side by side (median and range per machine and build).
void compare_table(FILE *out, const std::vector<Entry> &entries);
// Printed and re-derived verdict of one record; true when it passes.
bool check_line(FILE *out, const Entry &e);

// Shortest text that reads back as the same double.
std::string number_text(double v);

}  // namespace benchlog
