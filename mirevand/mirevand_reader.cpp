// mirevand's records as benchlog reads them: a size's rows by thread
// count, a column per access pattern, and the verdict.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mirevand_layout.h"
#include "program_reader.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

// Turns log lines into figures: the two verdict texts are matched first, and other lines go to the
// row reader, whose thread count and rates become one figure per column.
const std::string kNoErrors = line_of(MIREVAND_NO_ERRORS),
                  kInconsistent = line_of(MIREVAND_INCONSISTENT);
const std::vector<FieldSpec> kRow = specs_of({MIREVAND_LOG_ROW});

constexpr const char *kHeadingFormats[] = {MIREVAND_HEADINGS};

class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (t == kNoErrors) return;
    if (t == kInconsistent) {
      printed_failure(r, t);
      return;
    }
    using namespace mirevand_layout;
    int n = 0;
    const int threads = rows_.read(body, s, v, &n);
    // A thread count of 0 means the line gave no row, so neither figures nor the row count change.
    if (!threads) return;
    for (int i = 0; i < n; i++) {
      // The size outlives its line: after "122.9 1T" sets index 1, a "2T" row still yields 122.9
      // KB and 122880 bytes.
      add(r, kColumns[i], kSizeKB[rows_.size], "KB", kSizeBytes[rows_.size], threads, "threads",
          v[i], "MB/S");
      r.figures.back().loop = kColumns[i];
    }
    r.rows++;
  }

 private:
  SizedRows<3> rows_{mirevand_layout::kSizeLabel, mirevand_layout::kThreadLabel,
                     mirevand_layout::kThreads, kRow};
};

}  // namespace

// A namespace-scope const has internal linkage by default; this extern declaration lets other
// modules link to it.
extern const ReaderPlugin mirevand_reader;
const ReaderPlugin mirevand_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, nullptr,
                                      along_loop, nullptr};

}  // namespace benchlog
