// benchlog's CSV output.
#pragma once

#include <cstdio>

#include "derive.h"
#include "text.h"

namespace benchlog {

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

}  // namespace benchlog
