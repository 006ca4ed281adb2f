// tessivar's records as benchlog reads them: its banner, a row per test,
// what it printed of results that differed, and the check of those rows.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program_reader.h"
#include "reading.h"
#include "tessivar_layout.h"

namespace benchlog {

using namespace reading;

namespace {

const std::vector<FieldSpec> kTessivar = specs_of({tessivar_layout::kRowFigures}),
                             kFirst = specs_of({tessivar_layout::kFirstResult});
// The start value as a row prints it, and as that text reads back.
const std::string kStart = [] {
  char buf[32];
  snprintf(buf, sizeof buf, "%.6f", tessivar_layout::kStartValue);
  return std::string(buf);
}();
const double kStartRead = std::stod(kStart);
const std::string kTessivarRowLabel = line_of(TESSIVAR_ROW_LABEL),
                  kTessivarNoCalculations = line_of(TESSIVAR_CON_NO_CALCULATIONS),
                  kTessivarUnexpected = line_of(TESSIVAR_UNEXPECTED);

constexpr const char *kHeadingFormats[] = {TESSIVAR_HEADINGS};

bool banner(sv t, Record &r) {
  sv before;
  std::string iso;
  if (!split_time(t, &before, &iso) || !contains(before, tessivar_layout::kBannerMark))
    return false;
  r.build = std::string(before);
  r.start = iso;
  return true;
}

// The rows whose words did not all hold the first result, and those whose
// first result is the start value (the program's own rule: no
// calculations were done).
class Checks : public RecordChecks {
 public:
  int notSame = 0, startValue = 0;

  void check(const Record &r, std::vector<std::string> &p, std::string &) const override {
    if (notSame) p.push_back(std::to_string(notSame) + " rows not All Same");
    if (startValue)
      p.push_back(std::to_string(startValue) + (startValue == 1 ? " row's" : " rows'") +
                  " first result is the start value " + kStart + ": no calculations done");
    for (const std::string &n : r.printedNotes) p.push_back(n);
  }
};

class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (t == kTessivarNoCalculations || t == kTessivarUnexpected) {
      printed_failure(r, t);
      return;
    }
    const size_t width = tessivar_layout::kLabelWidth;
    if (s.size() <= width || trim(s.substr(0, width)) != kTessivarRowLabel) return;
    size_t end = 0;
    const int got = body.row(s.substr(width), kTessivar, v, true, &end);
    long long words, ops;
    if (got < 5) return;
    if (!whole(v[0], 0, kMaxBytes / 4, &words) || !whole(v[1], 0, 1 << 20, &ops)) {
      body.damaged();
      return;
    }
    const sv tail = trim(s.substr(width + end)), no = tessivar_layout::kNotSame;
    std::optional<double> first;
    if (tail.size() >= no.size() && tail.substr(tail.size() - no.size()) == no) {
      checks_->notSame++;
      r.printedErrors = true;
    } else if (double x; read_fields(s.substr(width + end), kFirst, &x) == 1) {
      first = x;
      if (x == kStartRead) checks_->startValue++;
    }
    int threads;
    const char *kind;
    team_of(r, &threads, &kind);
    char name[32];
    snprintf(name, sizeof name, "%.0f Ops/Word", v[1]);
    // The rate, then what the row says of its measurement (passes,
    // seconds) and its first result, where it printed one.
    struct Part {
      double value;
      const char *unit, *role;
    };
    std::vector<Part> parts = {
        {v[4], "MFLOPS", nullptr}, {v[2], "passes", "detail"}, {v[3], "seconds", "detail"}};
    if (first) parts.push_back({*first, "first result", "check"});
    for (const Part &p : parts) {
      add(r, name, v[0], "words", words * 4, threads, kind, p.value, p.unit);
      r.figures.back().ops = static_cast<int>(ops);
      r.figures.back().role = p.role;
    }
    r.rows++;
  }

  std::shared_ptr<const RecordChecks> finish(const Record &) override { return checks_; }

 private:
  std::shared_ptr<Checks> checks_ = std::make_shared<Checks>();
};

}  // namespace

extern const ReaderPlugin tessivar_reader;
const ReaderPlugin tessivar_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, banner,
                                      along_size, team_or_one};

}  // namespace benchlog
