// Sets of rounds (run_suite.sh --repeat N): the records of one series that
// one set wrote, and each figure's median, range and spread over them.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "derive.h"
#include "stats.h"

namespace benchlog {

// A figure whose relative spread over a set's rounds passes this (in
// percent) is marked noisy.
constexpr double kNoisyPercent = 5;

// A record's set of rounds, from its run index entry ("" when none), its
// round and the rounds the set was run for (0 when not known).
std::string set_of(const Entry &e);
int round_of(const Entry &e);
int rounds_of(const Entry &e);

// The records of one series in one set.
struct RoundSet {
  std::string id, series;             // the set's id; the series key (series.h)
  int planned = 0;                    // rounds the set was run for
  std::vector<const Entry *> rounds;  // in round order
  // Figures in the order they first come: "Read 16 KB, 4 threads (MB/s)".
  std::vector<std::string> rows;
  std::map<std::string, std::vector<double>> values;  // of each round that has the figure
  std::map<std::string, Figure> figures;              // one of each row, for its keys
};
// The sets of the records, in the order their first records come.
std::vector<RoundSet> round_sets(const std::vector<Entry> &entries, bool shareSafe);

// A figure's text in a set's table and in compare: "4567" for one value,
// else "4567 [4540-4580] 0.4 %".
std::string spread_cell(const Spread &s);
// "0.4 %", "-" when there is no spread.
std::string spread_percent(const Spread &s);
bool noisy(const Spread &s, double noisyPercent = kNoisyPercent);

// The machine state of a round from its note fields: "load1=0.12
// throttled=no cur_mhz=3400 max_mhz=3500 temp_c=45.0" (those it has).
std::string round_state(const Entry &e);

// show's part for sets: for each set, each figure's median, range and
// spread, the noisy ones marked, and the rounds with their machine state.
void show_sets(FILE *out, const std::vector<RoundSet> &sets, double noisyPercent = kNoisyPercent);
// The same as one JSON document (benchlog sets --json), for the report:
// {"schema_version": 1, "noisy_percent": P, "sets": [{"id", "series",
// "rounds", "planned", "records": [{"file", "record", "round"}],
// "figures": [{the figure's keys but "value", "n", "median", "min", "max",
// "mad", "spread", "noisy"}]}]}; "spread" is relative (0.031 for 3.1 %),
// null when there is none.
void sets_json(FILE *out, const std::vector<RoundSet> &sets, bool shareSafe,
               double noisyPercent = kNoisyPercent);

}  // namespace benchlog
