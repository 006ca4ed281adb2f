// The statistics benchlog gives of figures: the spread of a set of
// repeated runs, the test of a difference between two sets, and the steps
// of a history.  Every command that shows a median, a spread, a p-value or
// a step takes it from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace benchlog {

// The middle value (the mean of the two middle ones for an even count);
// NaN for no values.
double median(std::vector<double> v);

// A figure measured several times.
//
// The relative spread is the median absolute deviation from the median,
// scaled by 1.4826 (so that for normal noise it estimates the standard
// deviation), divided by the median: for normal noise it reads as the
// coefficient of variation, but one round spoiled by other work moves it
// little, as it moves the median little.  The range shows such a round.
// With fewer than two values, or a median of 0, there is no spread (NaN).
struct Spread {
  size_t n = 0;
  double median = 0, min = 0, max = 0;
  double mad = 0;       // the scaled median absolute deviation
  double relative = 0;  // mad / |median|, NaN when there is none
};
Spread spread_of(const std::vector<double> &values);

// The scale that makes the median absolute deviation of normal noise its
// standard deviation (1 / the normal distribution's 0.75 quantile).
constexpr double kMadScale = 1.482602218505602;

// Two-sided p-value of the Mann-Whitney U test of two samples: exact when
// no values tie and there are 50 or fewer in all, else the normal
// approximation with the tie correction of its variance and a continuity
// correction.
double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b);

// Where a history stepped and held.
//
// The history is one value per run date, oldest first.  The search is
// binary segmentation over ranks.  In a stretch of the history every split
// that leaves at least minSegment dates on each side is tried; each gets
// the two-sided p-value of its Mann-Whitney rank sum (exact, ties counted,
// for stretches of up to 60 dates; the normal approximation beyond).  The
// smallest of these means little alone, many places having been tried: it
// is held against the smallest of `permutations` random orders of the same
// values, each searched over every split as the history was, and that
// share is the p-value (so it is corrected for the places tried).  When
// no split is a step, pieces that step away and back are tried the same
// way (a stretch of at least minSegment dates in the middle against the
// rest; in stretches of up to 200 dates), as a split alone does not see
// them; each of the two searches is then held to half of alpha and its
// p-value doubled.  A step found is placed
// where the two sides lie closest to their own medians (the least sum of
// absolute deviations: ranks place a step poorly, taking in one value of
// the other level that lies near it), it must move the median by at least
// minEffect, and the sides are searched the same way.  Last, each step is
// placed again between its neighbours, with its p-value there, until none
// moves.  Ranks make the search blind to the size of the noise, and a
// single value far off is one rank of many: an outlier is no step.
//
// The random orders come from a fixed seed: the same history always gives
// the same steps.
struct StepSearch {
  size_t minSegment = 3;    // run dates on each side of a step, at least
  double minEffect = 0.03;  // |after / before - 1|, at least
  double alpha = 0.01;      // p-value, at most
  int permutations = 999;
  uint64_t seed = 0x5eed5eed5eedULL;
};
struct Step {
  size_t at = 0;                   // index of the first value after the step
  double before = 0;               // median from the previous step (or the start) up to this one
  double after = 0;                // median from this step up to the next (or the end)
  double ratio = 0;                // after / before
  double p = 0;                    // of the search that found it
  size_t nBefore = 0, nAfter = 0;  // values in those stretches
};
// The steps of a history, in date order.  Values that are not finite are
// the caller's to leave out.
std::vector<Step> find_steps(const std::vector<double> &history, const StepSearch &search = {});

// The split of a stretch with the smallest rank-sum p-value, as find_steps
// tests it: the index of the first value after it, its rank sum
// standardised (negative when the earlier side ranks lower) and the
// permutation p-value of the smallest p-value.  at = 0 when no split fits
// or all values are equal.
struct Split {
  size_t at = 0;
  double z = 0;
  double p = 1;
};
Split best_split(const std::vector<double> &values, const StepSearch &search = {});

}  // namespace benchlog
