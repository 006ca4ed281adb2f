// ostrelle's records as benchlog reads them: the threads row, then a row
// per measurement, and the pass count.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ostrelle_layout.h"
#include "program_reader.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

const std::string kOstrellePassCount = line_of(OSTRELLE_CORRECT).substr(0, 19),
                  kOstrelleCorrect = line_of(OSTRELLE_CORRECT);
const std::vector<FieldSpec> kOstrelleThreads = specs_of({OSTRELLE_THREADS_COLUMN}, 4);

constexpr const char *kHeadingFormats[] = {OSTRELLE_LOG_HEADINGS};

class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (starts(t, kOstrellePassCount)) {
      if (t != kOstrelleCorrect) {
        printed_failure(r, t);
      }
      return;
    }
    const size_t width = ostrelle_layout::kHeadWidth;
    if (s.size() <= width) return;
    const sv head = trim(s.substr(0, width));
    if (head == ostrelle_layout::kThreadsRow) {
      // An interrupted run writes the columns it measured: the rows
      // below have as many as this one.
      const int n = read_fields(s.substr(width), kOstrelleThreads, v);
      threadCols_.assign(n, 0);
      long long count;
      for (int i = 0; i < n; i++)
        if (whole(v[i], 0, 1 << 20, &count)) threadCols_[i] = static_cast<int>(count);
      r.rows++;  // a row of the table, though of no figures
      return;
    }
    for (const ostrelle_layout::Row &o : ostrelle_layout::kRows) {
      if (head != o.measurement) continue;
      const int n =
          body.row(s.substr(width), specs_of({o.column}, static_cast<int>(threadCols_.size())), v);
      for (int i = 0; i < n; i++)
        add(r, o.measurement, 0, nullptr, -1, threadCols_[i], "threads", v[i], o.unit);
      r.rows++;
    }
  }

 private:
  // The thread counts of the columns, as the threads row gives them.
  std::vector<int> threadCols_ =
      std::vector<int>(std::begin(ostrelle_layout::kThreads), std::end(ostrelle_layout::kThreads));
};

}  // namespace

extern const ReaderPlugin ostrelle_reader;
const ReaderPlugin ostrelle_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, nullptr,
                                      along_threads, nullptr};

}  // namespace benchlog
