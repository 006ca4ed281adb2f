// The statistics of benchlog's comparisons.
#pragma once

#include <vector>

namespace benchlog {

// Two-sided p-value of the Mann-Whitney U test of two samples: exact when
// no values tie and there are 50 or fewer in all, else the normal
// approximation with the tie correction of its variance and a continuity
// correction.
double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b);

}  // namespace benchlog
