// dravolt's records as benchlog reads them: its title and build label
// lines, a row per order, its check summary and the threaded solves'
// status, and the checks of that summary.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravolt_layout.h"
#include "program_reader.h"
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

constexpr const char *kHeadingFormats[] = {DRAVOLT_HEADINGS};

bool banner(sv t, Record &) {
  return starts(t, dravolt_layout::kTitleWords) && contains(t, dravolt_layout::kTitleMark);
}

// The summary of the unthreaded solves' checks and whether the threaded
// solves agreed with them.
class Checks : public RecordChecks {
 public:
  std::map<std::string, std::vector<double>> summary;  // NR RE MA X0 XN
  std::vector<std::string> statuses;                   // "Same Results" per N

  // The status row compares each threaded solve with the unthreaded one;
  // the summary holds the residuals of the unthreaded solve only.  Where
  // they differ (the threaded solves round in another order where the
  // target fuses multiply-adds) the log can neither confirm nor refute the
  // threaded solves: the record is unverified, unless the unthreaded
  // solve's own figures are out of bounds.
  void check(const Record &r, std::vector<std::string> &p, std::string &unverified) const override {
    const size_t before = p.size();
    bool differ = false;
    for (const std::string &s : statuses) differ = differ || s != DRAVOLT_SAME;
    auto get = [&](const char *k) -> const std::vector<double> * {
      auto it = summary.find(k);
      return it == summary.end() ? nullptr : &it->second;
    };
    if (const auto *nr = get("NR"))
      for (double v : *nr)
        if (!(std::fabs(v) < 100)) p.push_back("normalised residual " + std::to_string(v));
    if (const auto *ma = get("MA"))
      for (double v : *ma)
        if (std::fabs(v - 1.19209290e-07) > 1e-15) p.push_back("machine epsilon is not 2^-23");
    for (const char *k : {"X0", "XN"})
      if (const auto *x = get(k))
        for (double v : *x)
          if (!(std::fabs(v) < 1e-2)) p.push_back(std::string(k) + " = " + std::to_string(v));
    if (r.complete && (statuses.size() != 3 || !get("NR")))
      p.push_back("residual summary incomplete");
    if (differ && p.size() == before && get("NR") && get("X0") && get("XN"))
      unverified =
          "threaded solves differ from the unthreaded one; the log holds residuals for the "
          "unthreaded solve only";
    else if (differ)
      for (const std::string &s : statuses)
        if (s != DRAVOLT_SAME) p.push_back("threaded solve differs: " + s);
  }
};

class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (labelLine_) {
      // " Using NEON Intrinsics, <time>"
      sv before;
      std::string iso;
      if (split_time(t, &before, &iso)) {
        if (!before.empty() && before.back() == ',') before.remove_suffix(1);
        r.build = std::string(before);
        r.start = iso;
        labelLine_ = false;
      }
      return;
    }
    if (starts(s, kDravoltOrder) && s.size() > kDravoltRowStart) {
      long long n;
      if (!parse_int(s.substr(kDravoltOrder.size(), 4), &n)) return;
      const int got = body.row(s.substr(kDravoltRowStart), kDravoltRow, v);
      orders_.push_back(n);
      const auto &workers = dravolt_layout::kWorkers;
      for (int i = 0; i < got; i++) {
        add(r, "MFLOPS", static_cast<double>(n), "N", 4 * n * n, workers[i], "workers", v[i],
            "MFLOPS");
        r.figures.back().workers = workers[i];
      }
      r.rows++;
      return;
    }
    for (int k = 0; k < 5; k++) {
      const char *key = dravolt_layout::kSummaryKeys[k];
      if (s.size() > 4 && s[0] == ' ' && s.substr(1, 2) == key && s[3] == ' ') {
        const int got =
            read_fields(s.substr(3), key[0] == 'N' ? kDravoltResidual : kDravoltExponent, v);
        checks_->summary[key].assign(v, v + got);
        // The unthreaded solve's, a column per order of the rows above.
        for (int i = 0; i < got && i < static_cast<int>(orders_.size()); i++) {
          const long long n = orders_[i];
          add(r, dravolt_layout::kSummaryNames[k], static_cast<double>(n), "N", 4 * n * n, 0,
              "workers", v[i], dravolt_layout::kSummaryUnit);
          r.figures.back().workers = 0;
          r.figures.back().role = "check";
        }
        return;
      }
    }
    if (starts(s, dravolt_layout::kStatusRow)) {
      sv rest = s.substr(strlen(dravolt_layout::kStatusRow));
      const sv same = DRAVOLT_SAME, different = DRAVOLT_DIFFERENT;
      static_assert(sizeof DRAVOLT_SAME == sizeof DRAVOLT_DIFFERENT);
      size_t p = 0;
      while (true) {
        const size_t a = rest.find(same, p), b = rest.find(different, p);
        const size_t at = std::min(a, b);
        if (at == sv::npos) break;
        checks_->statuses.emplace_back(rest.substr(at, same.size()));
        if (at == b) r.printedErrors = true;
        p = at + same.size();
      }
      if (r.printedErrors) r.printedNotes.emplace_back(trim(s));
      body.end_seen();
    }
  }

  std::shared_ptr<const RecordChecks> finish(const Record &) override { return checks_; }

 private:
  bool labelLine_ = true;          // the build label's line comes next
  std::vector<long long> orders_;  // of the rows read
  std::shared_ptr<Checks> checks_ = std::make_shared<Checks>();
};

}  // namespace

// A solve's figures run along the worker count (its thread count too).
static void along_workers(Figure &f) {
  f.workers = -1;
  f.threads = -1;
}

extern const ReaderPlugin dravolt_reader;
const ReaderPlugin dravolt_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, banner,
                                     along_workers, nullptr};

}  // namespace benchlog
