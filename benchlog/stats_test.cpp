// The statistics against values computed apart from this code, and the
// step search on made-up histories whose answer is known.
#include "stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using benchlog::find_steps;
using benchlog::Step;
using benchlog::StepSearch;

TEST(Stats, MedianAndSpread) {
  // Worked by hand: {98, 100, 101, 102, 130} has median 101, deviations
  // {3, 1, 0, 1, 29}, their median 1; scaled, 1.4826; over 101, 0.014679.
  struct Case {
    const char *what;
    std::vector<double> values;
    double median, min, max, mad, relative;
  };
  const std::vector<Case> cases = {
      {"odd count, one round far off",
       {100, 102, 98, 101, 130},
       101,
       98,
       130,
       1.482602218505602,
       0.01467922988619408},
      {"even count", {4, 1, 3, 2}, 2.5, 1, 4, 1.482602218505602, 0.5930408874022408},
      {"all equal", {7, 7, 7}, 7, 7, 7, 0, 0},
      {"one value: no spread", {5}, 5, 5, 5, NAN, NAN},
      {"median 0: no relative spread", {-1, 0, 1}, 0, -1, 1, 1.482602218505602, NAN},
  };
  auto same = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-12 * std::fabs(b);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const benchlog::Spread s = benchlog::spread_of(c.values);
    EXPECT_EQ(s.n, c.values.size());
    EXPECT_TRUE(same(s.median, c.median)) << s.median;
    EXPECT_TRUE(same(s.min, c.min)) << s.min;
    EXPECT_TRUE(same(s.max, c.max)) << s.max;
    EXPECT_TRUE(same(s.mad, c.mad)) << s.mad;
    EXPECT_TRUE(same(s.relative, c.relative)) << s.relative;
  }
  EXPECT_TRUE(std::isnan(benchlog::median({})));
  EXPECT_TRUE(std::isnan(benchlog::spread_of({}).median));
}

TEST(Stats, BestSplitAsComputedIndependently) {
  // The references were computed apart from this code, in Python: mid-ranks
  // by counting; each split's two-sided p-value by listing every subset of
  // the smaller side's size and its rank sum; the split with the smallest
  // (the largest |z| among equal ones), z its rank sum standardised by the
  // mean and variance of a sum drawn without replacement; and the share of
  // all 8! (9!) orders of the values whose smallest p-value is as small.
  struct Case {
    const char *what;
    std::vector<double> values;
    size_t minSegment, at;
    double z, p;
  };
  const std::vector<Case> cases = {
      {"a step down after four",
       {10.0, 10.2, 9.9, 10.1, 9.0, 9.1, 8.9, 9.2},
       3,
       4,
       2.3094010767585,
       0.028571},
      {"ties, a step up", {5, 5, 6, 5, 7, 7, 6, 7}, 3, 4, -2.29128784747792, 0.1},
      {"noise", {3.1, 2.7, 3.4, 2.9, 3.0, 3.3, 2.8, 3.2}, 2, 2, -1, 0.848611},
      // The largest |z| is at 4; the smallest p-value at 3.
      {"the smallest p-value, not the largest z",
       {8.57, 9.59, 9.53, 9.64, 10.91, 11.06, 10.41, 9.64, 10.42},
       2,
       3,
       -2.333533404787792,
       0.05714285714285714},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    StepSearch search;
    search.minSegment = c.minSegment;
    search.permutations = 20000;
    const benchlog::Split s = benchlog::best_split(c.values, search);
    EXPECT_EQ(s.at, c.at);
    EXPECT_NEAR(s.z, c.z, 1e-12);
    // 20000 random orders: the standard error is at most 0.0036.
    EXPECT_NEAR(s.p, c.p, 0.015);
  }
  // Nothing to split: too short, or every value the same.
  EXPECT_EQ(benchlog::best_split({1, 2, 3, 4, 5}).at, 0u);
  EXPECT_EQ(benchlog::best_split(std::vector<double>(12, 3.0)).at, 0u);
  // The same history gives the same p every time.
  const std::vector<double> h = {10.0, 10.2, 9.9, 10.1, 9.0, 9.1, 8.9, 9.2};
  EXPECT_EQ(benchlog::best_split(h).p, benchlog::best_split(h).p);
}

TEST(Stats, StepsKnowTheirStretches) {
  // Two steps, plain to see: the medians are those of the stretches
  // between the steps, the counts theirs.
  const std::vector<double> h = {100, 101, 99, 100, 102, 98, 100,  //
                                 90,  91,  89, 90,  90,  91, 89,   //
                                 80,  81,  79, 80,  80,  81, 79};
  const std::vector<Step> steps = find_steps(h);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].at, 7u);
  EXPECT_EQ(steps[0].before, 100);
  EXPECT_EQ(steps[0].after, 90);
  EXPECT_DOUBLE_EQ(steps[0].ratio, 0.9);
  EXPECT_EQ(steps[0].nBefore, 7u);
  EXPECT_EQ(steps[0].nAfter, 7u);
  EXPECT_EQ(steps[1].at, 14u);
  EXPECT_EQ(steps[1].before, 90);
  EXPECT_EQ(steps[1].after, 80);
  EXPECT_EQ(steps[1].nAfter, 7u);
  for (const Step &s : steps) EXPECT_LE(s.p, 0.01);
  // Too short a history has none; a step smaller than the least effect
  // is none.
  EXPECT_TRUE(find_steps({100, 100, 100, 90, 90}).empty());
  EXPECT_TRUE(find_steps({100, 101, 99, 100, 102, 98, 100, 98, 99, 97, 98, 100, 96, 98}).empty());
}

// ---- made-up histories ----

// xorshift64* and Box-Muller: normal noise from a seed, the same
// everywhere (and not the generator the search shuffles with).
struct Noise {
  uint64_t state;
  double uniform() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t z = state * 0x2545f4914f6cdd1dULL;
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  }
  double normal() {
    return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
  }
};

constexpr int kSeeds = 100;
constexpr size_t kDates = 30;

// A history of kDates run dates around 1000 with relative noise `sd`,
// times level(i) at date i.
template <class Level>
std::vector<double> history(uint64_t seed, double sd, Level level, size_t dates = kDates) {
  Noise noise{seed * 0x9e3779b97f4a7c15ULL + 0x853c49e6748fea9bULL};
  std::vector<double> h;
  for (size_t i = 0; i < dates; i++) h.push_back(1000 * level(i) * (1 + sd * noise.normal()));
  return h;
}

struct Rates {
  int any = 0;    // seeds with at least one step
  int found = 0;  // seeds with every planted step at its date
  int exact = 0;  // seeds with the planted steps and no other
};

template <class Level>
Rates rates(double sd, const std::vector<size_t> &planted, Level level) {
  Rates r;
  for (int seed = 0; seed < kSeeds; seed++) {
    const std::vector<Step> steps = find_steps(history(static_cast<uint64_t>(seed), sd, level));
    if (!steps.empty()) r.any++;
    size_t hit = 0;
    for (size_t at : planted)
      for (const Step &s : steps)
        if (s.at == at) hit++;
    if (hit == planted.size()) r.found++;
    if (hit == planted.size() && steps.size() == planted.size()) r.exact++;
  }
  return r;
}

TEST(Stats, NoiseAloneIsNoStep) {
  for (double sd : {0.002, 0.01, 0.03, 0.10}) {
    const Rates r = rates(sd, {}, [](size_t) { return 1.0; });
    printf("noise %.1f %%: a step in %d of %d seeds\n", sd * 100, r.any, kSeeds);
    EXPECT_LE(r.any, 5) << sd;
  }
}

TEST(Stats, OneStepIsFoundAtItsDate) {
  struct Case {
    double step, sd;
    size_t at;
    int atLeast;  // seeds of 100 with the step at its date
  };
  const std::vector<Case> cases = {
      {-0.30, 0.01, 15, 95},
      {-0.10, 0.01, 15, 95},
      {0.10, 0.01, 15, 95},
      {-0.10, 0.02, 15, 95},
      {-0.10, 0.01, 25, 95},
      {-0.10, 0.01, 5, 95},
      // Reported, held loosely: a step with only three dates on one side,
      // and a step of 5 % in 1 % and in 2 % noise.
      {-0.10, 0.01, 27, 20},
      {-0.10, 0.01, 3, 20},
      {-0.05, 0.01, 15, 80},
      {-0.05, 0.02, 15, 30},
  };
  for (const Case &c : cases) {
    const Rates r = rates(c.sd, {c.at}, [&](size_t i) { return i >= c.at ? 1 + c.step : 1.0; });
    printf(
        "step %+.0f %% at date %zu in %.0f %% noise: found at its date in %d, alone in %d of %d\n",
        c.step * 100, c.at, c.sd * 100, r.found, r.exact, kSeeds);
    EXPECT_GE(r.found, c.atLeast) << c.step << " " << c.sd << " " << c.at;
    EXPECT_GE(r.exact, c.atLeast - 5) << c.step << " " << c.sd << " " << c.at;
  }
}

TEST(Stats, TwoStepsAreFoundAtTheirDates) {
  const Rates down = rates(0.01, {10, 20}, [](size_t i) {
    return i < 10 ? 1.0 : i < 20 ? 0.9 : 0.8;
  });
  printf("two steps of -10 %%: both found in %d, nothing else in %d of %d\n", down.found,
         down.exact, kSeeds);
  EXPECT_GE(down.found, 95);
  EXPECT_GE(down.exact, 90);
  // Down and back up: the middle stretch stands out from both sides.
  const Rates dip = rates(0.01, {10, 20}, [](size_t i) { return i < 10 || i >= 20 ? 1.0 : 0.85; });
  printf("-15 %% for ten dates, then back: both steps found in %d of %d\n", dip.found, kSeeds);
  EXPECT_GE(dip.found, 95);
}

TEST(Stats, OneOutlierIsNoStep) {
  for (double factor : {0.5, 0.7, 1.5}) {
    for (size_t at : {size_t{0}, size_t{15}, kDates - 1}) {
      const Rates r = rates(0.01, {}, [&](size_t i) { return i == at ? factor : 1.0; });
      printf("one date at x%.1f (date %zu) in 1 %% noise: a step in %d of %d seeds\n", factor, at,
             r.any, kSeeds);
      EXPECT_LE(r.any, 5) << factor << " " << at;
    }
  }
}

TEST(Stats, SlowDriftGivesSteps) {
  // 10 % slower over the 30 dates, 1 % noise: no single date stepped, but
  // the level did change; the search splits the drift into a staircase of
  // two to four steps of 3 % to 5 % each.  Told here, so that a change of
  // that is seen.
  int withSteps = 0, total = 0, fewest = 99, most = 0;
  for (int seed = 0; seed < kSeeds; seed++) {
    const auto steps = find_steps(history(static_cast<uint64_t>(seed), 0.01, [](size_t i) {
      return 1 - 0.1 * static_cast<double>(i) / (kDates - 1);
    }));
    if (!steps.empty()) withSteps++;
    total += static_cast<int>(steps.size());
    fewest = std::min(fewest, static_cast<int>(steps.size()));
    most = std::max(most, static_cast<int>(steps.size()));
    for (const Step &s : steps) EXPECT_LT(s.ratio, 1) << seed;
  }
  printf(
      "drift of -10 %% over %zu dates in 1 %% noise: steps in %d of %d seeds, %d to %d each, "
      "%.1f on average\n",
      kDates, withSteps, kSeeds, fewest, most, static_cast<double>(total) / kSeeds);
  EXPECT_EQ(withSteps, kSeeds);
}

TEST(Stats, LongHistoriesAndTies) {
  // 200 run dates: past the exact p-values, the normal approximation.
  int noiseSteps = 0, found = 0;
  for (int seed = 0; seed < 20; seed++) {
    noiseSteps +=
        !find_steps(history(
                        static_cast<uint64_t>(seed), 0.01, [](size_t) { return 1.0; }, 200))
             .empty();
    const auto steps = find_steps(history(
        static_cast<uint64_t>(seed), 0.01, [](size_t i) { return i >= 150 ? 0.9 : 1.0; }, 200));
    found += steps.size() == 1 && steps[0].at == 150;
  }
  printf(
      "200 dates: noise gave a step in %d of 20 seeds; a step of -10 %% at date 150 was "
      "found alone at its date in %d of 20\n",
      noiseSteps, found);
  EXPECT_LE(noiseSteps, 2);
  EXPECT_GE(found, 19);
  // Figures printed with few digits tie often; the ranks share their mean.
  const std::vector<double> tied = {12, 12, 13, 12, 12, 13, 12, 12, 11, 11, 11, 10, 11, 11, 11, 11};
  const std::vector<Step> steps = find_steps(tied);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].at, 8u);
  EXPECT_EQ(steps[0].before, 12);
  EXPECT_EQ(steps[0].after, 11);
}

}  // namespace
