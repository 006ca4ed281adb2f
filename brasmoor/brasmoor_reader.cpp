// brasmoor's and velshade's records as benchlog reads them: the speed
// table's rows by thread count, then the check table's, and the checks of
// that table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "brasmoor_layout.h"
#include "program_reader.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

const std::vector<FieldSpec> kBrasmoorRow =
    specs_of({BRASMOOR_SPEED}, brasmoor_layout::kRowFigures);

// The check table's two headings first: heading() is told which.
constexpr const char *kHeadingFormats[] = {BRASMOOR_CHECK_HEADING, VELSHADE_CHECK_HEADING,
                                           BRASMOOR_HEADINGS};

long long error_mark(const Record &r) {
  return r.program == Program::velshade ? brasmoor_layout::kVelshadeErrorMark
                                        : brasmoor_layout::kErrorMark;
}

// The check row a correct run of the build leaves at full size, or null.
const brasmoor_layout::CheckRow *check_row_of(const std::string &label) {
  for (const brasmoor_layout::CheckRow &c : brasmoor_layout::kCheckRows)
    if (label == c.label) return &c;
  return nullptr;
}

// The check table: a row of check values per thread count.
class Checks : public RecordChecks {
 public:
  std::vector<std::vector<long long>> rows;

  void check(const Record &r, std::vector<std::string> &p, std::string &) const override {
    const long long mark = error_mark(r);
    const brasmoor_layout::CheckRow *known = check_row_of(r.build);
    for (size_t i = 0; i < rows.size(); i++) {
      const auto &row = rows[i];
      for (long long v : row)
        if (v == mark) {
          p.push_back("check table marks an error in row " + std::to_string(i + 1));
          break;
        }
      if (row != rows[0]) p.push_back("check row " + std::to_string(i + 1) + " differs from row 1");
    }
    if (known && !rows.empty() &&
        !std::equal(rows[0].begin(), rows[0].end(), std::begin(known->row), std::end(known->row)))
      p.push_back("check values are not those of " + r.build);
    if (r.complete && rows.size() != 4) p.push_back("check table incomplete");
  }
};

class Reader : public RowReader {
 public:
  void heading(Body &, size_t index) override {
    if (index < 2) checkTable_ = true;
  }

  void read(Body &body, Record &r, sv s, sv, double *v) override {
    const int threads = thread_label(s);
    if (!threads) return;
    const int n = body.row(s.substr(4), kBrasmoorRow, v);
    if (n < 0) return;
    const bool vel = r.program == Program::velshade;
    auto add_row = [&](const char *unit, const char *role) {
      for (int i = 0; i < n; i++) {
        const brasmoor_layout::Column &c = brasmoor_layout::kColumns[i];
        add(r, c.measurement, c.kb, "KB", vel ? c.velshadeBytes : c.bytes, threads, "threads", v[i],
            unit);
        r.figures.back().ops = c.ops;
        r.figures.back().role = role;
      }
    };
    if (!checkTable_) {
      add_row("MFLOPS", nullptr);
      r.rows++;
    } else {
      // Check values are counts: only a whole row of them is one.
      if (n < 6) return;
      std::vector<long long> checks(6);
      for (int i = 0; i < n; i++)
        if (!whole(v[i], -1e15, 1e15, &checks[i])) {
          body.damaged();
          return;
        }
      const long long mark = error_mark(r);
      for (long long c : checks)
        if (c == mark) r.printedErrors = true;
      add_row(brasmoor_layout::kCheckUnit, "check");
      checks_->rows.push_back(std::move(checks));
    }
  }

  std::shared_ptr<const RecordChecks> finish(const Record &) override { return checks_; }

 private:
  bool checkTable_ = false;
  std::shared_ptr<Checks> checks_ = std::make_shared<Checks>();
};

}  // namespace

extern const ReaderPlugin brasmoor_reader;
const ReaderPlugin brasmoor_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, nullptr,
                                      along_threads, nullptr};

}  // namespace benchlog
