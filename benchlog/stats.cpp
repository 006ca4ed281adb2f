#include "stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace benchlog {

double median(std::vector<double> v) {
  const size_t n = v.size();
  if (n == 0) return NAN;
  std::sort(v.begin(), v.end());
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Spread spread_of(const std::vector<double> &values) {
  Spread s;
  s.n = values.size();
  if (s.n == 0) {
    s.median = s.min = s.max = s.mad = s.relative = NAN;
    return s;
  }
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  s.min = *lo;
  s.max = *hi;
  s.median = median(values);
  if (s.n < 2) {
    s.mad = s.relative = NAN;
    return s;
  }
  std::vector<double> deviation;
  deviation.reserve(s.n);
  for (double v : values) deviation.push_back(std::fabs(v - s.median));
  s.mad = kMadScale * median(std::move(deviation));
  s.relative = s.median != 0 ? s.mad / std::fabs(s.median) : NAN;
  return s;
}

double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b) {
  const size_t n1 = a.size(), n2 = b.size(), n = n1 + n2;
  if (n1 == 0 || n2 == 0) return NAN;
  // Ranks of the pooled values, ties given their mean rank.
  std::vector<std::pair<double, bool>> pooled;
  for (double v : a) pooled.push_back({v, true});
  for (double v : b) pooled.push_back({v, false});
  std::sort(pooled.begin(), pooled.end(),
            [](const auto &x, const auto &y) { return x.first < y.first; });
  double rankSum = 0, tieTerm = 0;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && pooled[j].first == pooled[i].first) j++;
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (size_t k = i; k < j; k++)
      if (pooled[k].second) rankSum += rank;
    const double t = static_cast<double>(j - i);
    tieTerm += t * t * t - t;
    i = j;
  }
  const double m1 = static_cast<double>(n1), m2 = static_cast<double>(n2);
  const double u1 = rankSum - m1 * (m1 + 1) / 2;
  const double u = std::max(u1, m1 * m2 - u1);
  if (tieTerm == 0 && n <= 50) {
    // Exact: count[i][j][k], the orderings of i values of a and j of b
    // whose U (pairs with a's value above b's) is k, built up by the last
    // value being one of a (k grows by j) or one of b.
    const size_t top = n1 * n2;
    std::vector<std::vector<std::vector<double>>> count(
        n1 + 1, std::vector<std::vector<double>>(n2 + 1, std::vector<double>(top + 1, 0)));
    for (size_t i = 0; i <= n1; i++)
      for (size_t j = 0; j <= n2; j++) {
        if (i == 0 || j == 0) {
          count[i][j][0] = 1;
          continue;
        }
        for (size_t k = 0; k <= i * j; k++)
          count[i][j][k] = (k >= j ? count[i - 1][j][k - j] : 0) + count[i][j - 1][k];
      }
    double atLeast = 0, all = 0;
    for (size_t k = 0; k <= top; k++) {
      all += count[n1][n2][k];
      if (static_cast<double>(k) >= u) atLeast += count[n1][n2][k];
    }
    return std::min(1.0, 2 * atLeast / all);
  }
  // Normal approximation, with the tie correction of the variance and a
  // continuity correction.
  const double nn = static_cast<double>(n);
  const double sigma = std::sqrt(m1 * m2 / 12 * ((nn + 1) - tieTerm / (nn * (nn - 1))));
  if (!(sigma > 0)) return 1;
  const double z = (u - m1 * m2 / 2 - 0.5) / sigma;
  return std::clamp(std::erfc(z / std::sqrt(2.0)), 0.0, 1.0);
}

namespace {

// splitmix64: small, fast, and the same sequence on every target.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), without the bias of a plain remainder.
  size_t below(size_t n) {
    const uint64_t bound = static_cast<uint64_t>(n);
    const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t x;
    do x = next();
    while (x >= limit);
    return static_cast<size_t>(x % bound);
  }
};

// Twice the mid-ranks (1-based) of the values, as whole numbers: equal
// values share their mean rank.
std::vector<long> doubled_ranks(const std::vector<double> &v) {
  const size_t n = v.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<long> rank(n);
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && v[order[j]] == v[order[i]]) j++;
    for (size_t k = i; k < j; k++) rank[order[k]] = static_cast<long>(i + 1 + j);
    i = j;
  }
  return rank;
}

// Stretches of up to this many values get the exact p-value of each
// split's rank sum (ties included); longer ones the normal approximation
// for every split.  The two must not be mixed in one stretch: far in the
// tail the approximation is much larger than the exact value, and the
// search would favour whichever splits got the exact one.  The exact
// p-values cost about n^4 / 2 steps to tabulate (0.01 s at 60).
constexpr size_t kExactUpTo = 60;
// Pieces (a stretch in the middle against the rest) are n^2 / 2 places,
// each tried in every random order: they are searched in stretches of up
// to this many dates (a longer history is split first, and its parts are
// searched for pieces).
constexpr size_t kPiecesUpTo = 120;

// One stretch of a history, ready to be scanned in any order of its ranks.
class Stretch {
 public:
  Stretch(const std::vector<double> &values, size_t m) : n_(values.size()), m_(m) {
    rank_ = doubled_ranks(values);
    for (long r : rank_) total_ += r;
    const double mid = static_cast<double>(n_ + 1);  // doubled
    for (long r : rank_)
      squares_ += (static_cast<double>(r) - mid) * (static_cast<double>(r) - mid);
    if (!(squares_ > 0) || n_ < 2 * m_) return;
    const double nn = static_cast<double>(n_);
    prefix_.assign(n_ + 1, 0);
    scale_.assign(n_, 0);
    for (size_t k = 1; k < n_; k++) {
      const double kk = static_cast<double>(k);
      scale_[k] = 1 / std::sqrt(kk * (nn - kk) / (nn * (nn - 1)) * squares_);
    }
    exact_ = n_ <= kExactUpTo;
    if (exact_) exact_tables();
  }
  bool empty() const { return scale_.empty(); }
  const std::vector<long> &ranks() const { return rank_; }

  // A piece [from, to) of the stretch, held against the rest: a split
  // when it starts the stretch, else a stretch that stepped away and back.
  struct Best {
    size_t from = 0, to = 0;
    double z = 0, p = 2;
  };
  // The piece of this order of the ranks with the smallest p-value (the
  // largest |z| among equal ones); with `pieces` false only splits.
  Best best(const std::vector<long> &rank, bool pieces) const {
    Best b;
    visit(rank, pieces, [&](size_t from, size_t to, size_t size, long sum) {
      const double z = z_of(size, sum);
      const double p = p_of(size, sum, z);
      if (p < b.p * (1 - 1e-12) || (p <= b.p * (1 + 1e-12) && std::fabs(z) > std::fabs(b.z)))
        b = {from, to, z, p};
      return false;
    });
    return b;
  }
  // Whether some piece of this order has a p-value of `p` or less.
  bool reaches(const std::vector<long> &rank, bool pieces, double p, double zBar) const {
    return visit(rank, pieces, [&](size_t, size_t, size_t size, long sum) {
      return exact_ ? p_of(size, sum, 0) <= p : std::fabs(z_of(size, sum)) >= zBar;
    });
  }
  // The |z| whose normal p-value is p.
  static double z_for(double p) {
    double lo = 0, hi = 40;
    for (int i = 0; i < 200; i++) {
      const double mid = (lo + hi) / 2;
      (normal_p(mid) > p ? lo : hi) = mid;
    }
    return hi;
  }

 private:
  static double normal_p(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }
  // fn(from, to, size, rank sum) for each piece that leaves at least m_
  // values on each side; true as soon as fn says so.
  template <class Fn>
  bool visit(const std::vector<long> &rank, bool pieces, Fn fn) const {
    std::vector<long> &prefix = prefix_;
    prefix[0] = 0;
    for (size_t i = 0; i < n_; i++) prefix[i + 1] = prefix[i] + rank[i];
    for (size_t to = m_; to + m_ <= n_; to++)
      if (fn(0, to, to, prefix[to])) return true;
    if (!pieces) return false;
    for (size_t from = m_; from + 2 * m_ <= n_; from++)
      for (size_t to = from + m_; to + m_ <= n_; to++)
        if (fn(from, to, to - from, prefix[to] - prefix[from])) return true;
    return false;
  }
  double z_of(size_t size, long sum) const {
    return (static_cast<double>(sum) - static_cast<double>(size) * static_cast<double>(n_ + 1)) *
           scale_[size];
  }
  double p_of(size_t size, long sum, double z) const {
    if (!exact_) return normal_p(z);
    const size_t side = std::min(size, n_ - size);
    return exact_p(side, size == side ? sum : total_ - sum);
  }
  double exact_p(size_t side, long sum) const {
    const std::vector<double> &t = tail_[side];
    return sum >= 0 && static_cast<size_t>(sum) < t.size() ? t[static_cast<size_t>(sum)] : 1;
  }
  // For each side size s up to half the stretch: the two-sided p-value of every
  // rank sum of s values drawn from this stretch's ranks, by counting the
  // subsets of each size and sum.
  void exact_tables() {
    const size_t top = n_ / 2;
    long maxRank = 0;
    for (long r : rank_) maxRank = std::max(maxRank, r);
    const size_t sums = static_cast<size_t>(maxRank) * top + 1;
    std::vector<std::vector<double>> count(top + 1, std::vector<double>(sums, 0));
    count[0][0] = 1;
    size_t seen = 0, reach = 0;  // values counted, and their sum
    for (long r : rank_) {
      seen++;
      const size_t rr = static_cast<size_t>(r);
      reach = std::min(sums - 1, reach + rr);
      for (size_t j = std::min(top, seen); j >= 1; j--)
        for (size_t t = reach; t >= rr; t--) count[j][t] += count[j - 1][t - rr];
    }
    tail_.assign(top + 1, {});
    for (size_t s = 1; s <= top; s++) {
      const std::vector<double> &c = count[s];
      double all = 0;
      for (double x : c) all += x;
      std::vector<double> below(sums), above(sums);
      double run = 0;
      for (size_t t = 0; t < sums; t++) below[t] = (run += c[t]);
      run = 0;
      for (size_t t = sums; t-- > 0;) above[t] = (run += c[t]);
      tail_[s].resize(sums);
      for (size_t t = 0; t < sums; t++)
        tail_[s][t] = std::min(1.0, 2 * std::min(below[t], above[t]) / all);
    }
  }
  size_t n_, m_;
  bool exact_ = false;
  std::vector<long> rank_;
  long total_ = 0;
  double squares_ = 0;
  std::vector<double> scale_;
  std::vector<std::vector<double>> tail_;
  mutable std::vector<long> prefix_;
};

// The sum of the absolute deviations of values[from, to) from their median.
double l1_cost(const std::vector<double> &values, size_t from, size_t to) {
  if (to <= from) return 0;
  const double mid =
      median({values.begin() + static_cast<long>(from), values.begin() + static_cast<long>(to)});
  double cost = 0;
  for (size_t i = from; i < to; i++) cost += std::fabs(values[i] - mid);
  return cost;
}

// Where a stretch known to have stepped stepped: the split (or piece)
// whose sides lie closest to their own medians.  The ranks tell whether it
// stepped but place a step poorly: the smallest p-value often takes in
// one value of the other level that happens to lie near the step's side.
void locate(const std::vector<double> &values, size_t m, bool pieces, size_t *from, size_t *to) {
  const size_t n = values.size();
  double best = INFINITY;
  for (size_t t = m; t + m <= n; t++) {
    const double c = l1_cost(values, 0, t) + l1_cost(values, t, n);
    if (c < best) best = c, *from = 0, *to = t;
  }
  if (!pieces) return;
  for (size_t f = m; f + 2 * m <= n; f++)
    for (size_t t = f + m; t + m <= n; t++) {
      const double c = l1_cost(values, 0, f) + l1_cost(values, f, t) + l1_cost(values, t, n);
      if (c < best) best = c, *from = f, *to = t;
    }
}

}  // namespace

namespace {

// The best piece of a stretch and its permutation p-value.  The random
// orders stop once the p-value is sure to pass `enough` (a stretch that
// did not step, the usual case, is then told after some dozens of them);
// the p-value given is then the share so far, larger than `enough`.
Stretch::Best search_piece(const std::vector<double> &values, const StepSearch &search, bool pieces,
                           double enough = 1) {
  const Stretch stretch(values, std::max<size_t>(search.minSegment, 1));
  if (stretch.empty()) return {};
  Stretch::Best seen = stretch.best(stretch.ranks(), pieces);
  // The smallest p-value of a piece means nothing alone (many were tried):
  // it is held against the smallest of random orders of the same values.
  const double bar = seen.p * (1 + 1e-9), zBar = Stretch::z_for(bar);
  Random random{search.seed};
  std::vector<long> shuffled = stretch.ranks();
  const size_t n = shuffled.size();
  long asSmall = 0;
  const double all = search.permutations + 1;
  for (int b = 0; b < search.permutations; b++) {
    for (size_t i = n - 1; i > 0; i--) std::swap(shuffled[i], shuffled[random.below(i + 1)]);
    if (stretch.reaches(shuffled, pieces, bar, zBar) && (++asSmall + 1) / all > enough) break;
  }
  seen.p = std::min(1.0, (asSmall + 1) / all);
  return seen;
}

}  // namespace

Split best_split(const std::vector<double> &values, const StepSearch &search) {
  const Stretch::Best b = search_piece(values, search, false);
  Split out;
  if (b.to == 0) return out;
  out.at = b.to;
  out.z = b.z;
  out.p = b.p;
  return out;
}

namespace {

struct Found {
  size_t at;
  double p;
};

double median_of(const std::vector<double> &h, size_t from, size_t to) {
  return median({h.begin() + static_cast<long>(from), h.begin() + static_cast<long>(to)});
}

bool differs(double before, double after, const StepSearch &search) {
  return before != 0 && std::fabs(after / before - 1) >= search.minEffect;
}

// Binary segmentation, where a piece may also be a stretch in the middle
// that stepped away and back (a split alone would not see it: each side
// holds some of both levels).
void search_stretch(const std::vector<double> &h, size_t lo, size_t hi, const StepSearch &search,
                    std::vector<Found> &found) {
  const std::vector<double> part(h.begin() + static_cast<long>(lo),
                                 h.begin() + static_cast<long>(hi));
  // Splits first, then pieces, each at half the level: the two searches
  // are two tests, and the p-value given is doubled for that.  Apart, a
  // split keeps its power near the ends (pieces of a few dates in the
  // middle are many, and as unlikely by chance as a step a few dates
  // before the end).
  const double tests = part.size() <= kPiecesUpTo ? 2 : 1;
  const double level = search.alpha / tests;
  Stretch::Best b = search_piece(part, search, false, level);
  if ((b.to == 0 || b.p > level) && tests == 2) b = search_piece(part, search, true, level);
  const bool pieces = b.from > 0;
  b.p = std::min(1.0, tests * b.p);
  if (b.to == 0 || b.p > search.alpha) return;
  locate(part, std::max<size_t>(search.minSegment, 1), pieces, &b.from, &b.to);
  std::vector<double> rest(part.begin(), part.begin() + static_cast<long>(b.from));
  rest.insert(rest.end(), part.begin() + static_cast<long>(b.to), part.end());
  if (!differs(median(rest), median_of(part, b.from, b.to), search)) return;
  if (b.from > 0) found.push_back({lo + b.from, b.p});
  found.push_back({lo + b.to, b.p});
  search_stretch(h, lo, lo + (b.from > 0 ? b.from : b.to), search, found);
  if (b.from > 0) search_stretch(h, lo + b.from, lo + b.to, search, found);
  search_stretch(h, lo + b.to, hi, search, found);
}

}  // namespace

std::vector<Step> find_steps(const std::vector<double> &history, const StepSearch &search) {
  std::vector<Found> found;
  search_stretch(history, 0, history.size(), search, found);
  std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.at < b.at; });
  // The first split of a stretch that stepped twice can miss a date (the
  // value at the edge of the middle level ranks with the far side); each
  // step is placed again between its neighbours, with its p-value there,
  // until none moves.  One that is no longer a step there goes.
  for (int pass = 0; pass < 8; pass++) {
    bool moved = false;
    for (size_t i = 0; i < found.size(); i++) {
      const size_t from = i == 0 ? 0 : found[i - 1].at;
      const size_t to = i + 1 == found.size() ? history.size() : found[i + 1].at;
      const std::vector<double> part(history.begin() + static_cast<long>(from),
                                     history.begin() + static_cast<long>(to));
      const Stretch::Best b = search_piece(part, search, false, search.alpha);
      Split s;
      s.at = b.to;
      s.p = b.p;
      if (s.at != 0) {
        size_t none = 0;
        locate(part, std::max<size_t>(search.minSegment, 1), false, &none, &s.at);
      }
      const bool keep =
          s.at != 0 && s.p <= search.alpha &&
          differs(median_of(part, 0, s.at), median_of(part, s.at, part.size()), search);
      if (!keep) {
        found.erase(found.begin() + static_cast<long>(i));
        moved = true;
        break;
      }
      if (from + s.at != found[i].at) moved = true;
      found[i] = {from + s.at, s.p};
    }
    if (!moved) break;
  }
  std::vector<Step> steps;
  auto stretch = [&](size_t from, size_t to) {
    return median(
        {history.begin() + static_cast<long>(from), history.begin() + static_cast<long>(to)});
  };
  for (size_t i = 0; i < found.size(); i++) {
    const size_t from = i == 0 ? 0 : found[i - 1].at;
    const size_t to = i + 1 == found.size() ? history.size() : found[i + 1].at;
    Step s;
    s.at = found[i].at;
    s.p = found[i].p;
    s.before = stretch(from, s.at);
    s.after = stretch(s.at, to);
    s.ratio = s.after / s.before;
    s.nBefore = s.at - from;
    s.nAfter = to - s.at;
    steps.push_back(s);
  }
  return steps;
}

}  // namespace benchlog
