// The records of korrantis and korrantis2 as benchlog reads them: a size's
// rows by thread count, a column per stride, and their verdicts.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korrantis_layout.h"
#include "program_reader.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

const std::string kNoErrors = line_of(KORRANTIS_NO_ERRORS),
                  kSumErrors = line_of(KORRANTIS_SUM_ERRORS);
const std::vector<FieldSpec> kRow = specs_of({KORRANTIS_LOG_ROW});

// The staggered line first: it makes the record korrantis2's.
constexpr const char *kHeadingFormats[] = {KORRANTIS2_STAGGERED, KORRANTIS_READING,
                                           KORRANTIS_HEADINGS};

class Reader : public RowReader {
 public:
  void heading(Body &body, size_t index) override {
    if (index == 0) body.record().program = Program::korrantis2;
  }

  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    // Whole though the log's end cut its line end.
    if (t == fixed_headings<kHeadingFormats>()[0]) r.program = Program::korrantis2;
    if (t == kNoErrors) return;
    if (t == kSumErrors) {
      printed_failure(r, t);
      return;
    }
    using namespace korrantis_layout;
    int n = 0;
    const int threads = rows_.read(body, s, v, &n);
    if (!threads) return;
    for (int i = 0; i < n; i++) {
      add(r, kColumns[i].loop, kSizeKB[rows_.size], "KB", kSizeBytes[rows_.size], threads,
          "threads", v[i], "MB/S");
      r.figures.back().loop = kColumns[i].loop;
      r.figures.back().stride = kColumns[i].stride;
    }
    r.rows++;
  }

 private:
  SizedRows<3> rows_{korrantis_layout::kSizeLabel, korrantis_layout::kThreadLabel,
                     korrantis_layout::kThreads, kRow};
};

}  // namespace

// A size's figures run along the stride, and each stride is its loop.
static void along_stride(Figure &f) {
  f.stride = -1;
  along_loop(f);
}

extern const ReaderPlugin korrantis_reader;
const ReaderPlugin korrantis_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>,
                                       nullptr, along_stride, nullptr};

}  // namespace benchlog
