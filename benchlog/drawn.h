// benchlog series: each series as a chart draws it, and its figures'
// ratios to the first series of its program, for the report.
//
// A series is drawn from its latest record (by start time; of two with
// the same, the one read later), or from the set of rounds that record is
// a round of (each figure the set has is the set's median).  With
// --median it is drawn from the median of its records that pass check,
// and each record that does not pass is drawn on its own after it.
//
// Every series of a program but its first carries, for each figure the
// first has with a value above 0, its ratio to the first's, and for each
// group of figures (ReaderPlugin::along: the figures of one measurement
// that differ only in thread count, data size, stride or loop) the
// geometric mean of those ratios with the lowest and highest.  The report
// shows these, with their texts; it divides and rounds nothing itself.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "derive.h"

namespace benchlog {

struct DrawnOptions {
  bool median = false;
  bool shareSafe = false;
};

// Takes the records one at a time, as they are read; keeps of each series
// its latest record (and the rounds of sets), or with median the values of
// its passing records and the records that do not pass.
class DrawnCollector {
 public:
  explicit DrawnCollector(DrawnOptions options);
  ~DrawnCollector();
  DrawnCollector(const DrawnCollector &) = delete;
  DrawnCollector &operator=(const DrawnCollector &) = delete;
  void add(const Entry &e);
  // The JSON document (docs/logs.md): {"schema_version": 1, "share_safe",
  // "mode": "latest" or "median", "programs": [{"program", "series": [{
  // "series", "drawn", "record", "set", "records", "figures": [...],
  // "groups": [...]}]}]}.
  void write(FILE *out) const;

 private:
  struct Series;
  DrawnOptions options_;
  std::vector<std::unique_ptr<Series>> series_;  // in the order of their first records
  std::map<std::string, size_t> index_;          // series key -> its place
  std::vector<Entry> rounds_;                    // records that are rounds of a set
};

}  // namespace benchlog
