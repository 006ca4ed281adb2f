#include "stats.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace benchlog {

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

}  // namespace benchlog
