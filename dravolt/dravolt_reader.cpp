// dravolt's records as benchlog reads them: its title and build label
// lines, a row per order, its check summary and the threaded solves' status.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dravolt_layout.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

// The row formats, read once.
const std::vector<FieldSpec> kDravoltRow = specs_of({DRAVOLT_RATE}, 4),
                             kDravoltResidual = specs_of({dravolt_layout::kResidual}),
                             kDravoltExponent = specs_of({dravolt_layout::kExponent});
const std::string kDravoltOrder = std::string(printf_format::text_before_conversion(DRAVOLT_ORDER));
// Three blanks follow the number and only two are skipped, 3 + 4 + 2 = 9, so the rates' text keeps
// one leading blank.
const size_t kDravoltRowStart = kDravoltOrder.size() + 4 + 2;  // " N %4d  ", then the rates

}  // namespace

template <>
bool Parser::banner<Program::dravolt>(sv t) {
  if (!starts(t, dravolt_layout::kTitleWords) || !contains(t, dravolt_layout::kTitleMark))
    return false;
  rec_.program = Program::dravolt;
  step_ = Step::labelLine;
  return true;
}

template <>
void Parser::body<Program::dravolt>(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (step_ == Step::labelLine) {
    // " Using NEON Intrinsics, <time>"
    sv before;
    std::string iso;
    // A line without a time leaves step_ unchanged, so no row is read before the label line.
    if (split_time(t, &before, &iso)) {
      if (!before.empty() && before.back() == ',') before.remove_suffix(1);
      r.build = std::string(before);
      r.start = iso;
      step_ = Step::table;
    }
    return;
  }
  if (starts(s, kDravoltOrder) && s.size() > kDravoltRowStart) {
    long long n;
    // The summary's column heading also begins with " N ", but its next four characters are blank
    // and hold no order.
    if (!parse_int(s.substr(kDravoltOrder.size(), 4), &n)) return;
    const int got = row(s.substr(kDravoltRowStart), kDravoltRow, v);
    const auto &workers = dravolt_layout::kWorkers;
    // Only the rates actually read are added, paired with the worker counts from the left; the
    // size is the matrix in bytes, 4 * 100 * 100 = 40000 for order 100.
    for (int i = 0; i < got; i++) {
      add(r, "MFLOPS", static_cast<double>(n), "N", 4 * n * n, workers[i], "workers", v[i],
          "MFLOPS");
      r.figures.back().workers = workers[i];
    }
    r.rows++;
    return;
  }
  for (const char *key : dravolt_layout::kSummaryKeys) {
    // The blank after the key keeps out the legend line, which has '=' there (" NR=norm resid").
    if (s.size() > 4 && s[0] == ' ' && s.substr(1, 2) == key && s[3] == ' ') {
      // Of the five keys only NR begins with N, so XN is read as an exponent.
      const int got =
          read_fields(s.substr(3), key[0] == 'N' ? kDravoltResidual : kDravoltExponent, v);
      checks_of<DravoltChecks>(r).summary[key].assign(v, v + got);
      return;
    }
  }
  if (starts(s, dravolt_layout::kStatusRow)) {
    sv rest = s.substr(strlen(dravolt_layout::kStatusRow));
    const sv same = DRAVOLT_SAME, different = DRAVOLT_DIFFERENT;
    // Equal lengths let same.size() cut out and step over either text.
    static_assert(sizeof DRAVOLT_SAME == sizeof DRAVOLT_DIFFERENT);
    size_t p = 0;
    while (true) {
      const size_t a = rest.find(same, p), b = rest.find(different, p);
      // npos is the largest size_t, so this is the nearer status of either kind, and npos only
      // when neither is left.
      const size_t at = std::min(a, b);
      if (at == sv::npos) break;
      checks_of<DravoltChecks>(r).statuses.emplace_back(rest.substr(at, same.size()));
      if (at == b) r.printedErrors = true;
      p = at + same.size();
    }
    if (r.printedErrors) r.printedNotes.emplace_back(trim(s));
    sawVerdict_ = sawEnd_ = true;
    return;
  }
  return;
}

}  // namespace benchlog
