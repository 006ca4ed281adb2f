// benchlog steps: where each series' figures stepped and held over its run
// dates (the search is find_steps, stats.h).
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "derive.h"
#include "stats.h"

namespace benchlog {

struct StepsOptions {
  bool json = false;
  bool shareSafe = false;
  // With failOnStep, a slower step among the latest `latest` run dates of
  // its figure makes the result false.
  bool failOnStep = false;
  int latest = 5;
  StepSearch search;
};

// Takes the records one at a time (as they are read) and keeps, per
// series and figure, the values of each run date; a run date's value is
// the median of its records (a set of rounds on one day is one point).
// Only records that pass `check` count: a figure of a failed run says
// nothing about the machine.
class StepsCollector {
 public:
  StepsCollector();
  ~StepsCollector();
  StepsCollector(const StepsCollector &) = delete;
  StepsCollector &operator=(const StepsCollector &) = delete;
  void add(const Entry &e, bool shareSafe);
  // Writes the steps as text or JSON; false when failOnStep found one.
  bool finish(FILE *out, const StepsOptions &options);

 private:
  struct Series;
  std::vector<std::unique_ptr<Series>> series_;
  std::map<std::string, size_t> index_;
  long leftOut_ = 0;
};

}  // namespace benchlog
