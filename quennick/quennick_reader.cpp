// quennick's records as benchlog reads them: the module rows by thread
// count, the overall seconds and the verdict.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "program_reader.h"
#include "quennick_layout.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

const std::vector<FieldSpec> kQuennickRow = specs_of({QUENNICK_LOG_ROW});
const std::string kQuennickConsistent = line_of(QUENNICK_CONSISTENT),
                  kQuennickIncorrect = line_of(QUENNICK_INCORRECT);

constexpr const char *kHeadingFormats[] = {QUENNICK_THREADS_LINE, QUENNICK_LOG_HEADINGS};

// Handles one line per call: the overall seconds and the two verdicts are matched on t first, and
// whatever is left counts only if it carries a thread label.
class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (starts(t, quennick_layout::kOverall)) {
      sv rest = t.substr(strlen(quennick_layout::kOverall));
      // Figures pair with kThreads by position, not by the label printed after them. A line that
      // breaks off early keeps the figures already added.
      for (int k = 0; k < 4; k++) {
        size_t end = scan_decimals(rest, 0, 2, 'f');
        double x;
        if (end == sv::npos || !parse_number(rest.substr(0, end), &x)) break;
        add(r, quennick_layout::kOverall, 0, nullptr, -1, quennick_layout::kThreads[k], "threads",
            x, "seconds");
        // Searching from the figure's end skips its label: in "0.52 1T, 0.61 2T" the next pass
        // starts at " 0.61 2T". The last figure has no comma after it, which ends the loop.
        const size_t comma = rest.find(',', end);
        if (comma == sv::npos) break;
        rest.remove_prefix(comma + 1);
      }
      return;
    }
    if (t == kQuennickConsistent) {
      body.end_seen();
      return;
    }
    if (t == kQuennickIncorrect) {
      body.end_seen();
      printed_failure(r, t);
      return;
    }
    const int threads = thread_label(s);
    if (!threads) return;
    // The label fills four characters, as in " 8T ", so the figures start at offset 4.
    const int n = body.row(s.substr(4), kQuennickRow, v);
    for (int i = 0; i < n; i++) {
      const quennick_layout::Column &c = quennick_layout::kLogColumns[i];
      add(r, c.measurement, 0, nullptr, -1, threads, "threads", v[i], c.unit);
      // back() is the figure just added, so this must stay directly after add.
      if (c.is_module()) r.figures.back().loop = c.measurement;
    }
    r.rows++;
  }
};

}  // namespace

extern const ReaderPlugin quennick_reader;
const ReaderPlugin quennick_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, nullptr,
                                      along_threads, nullptr};

}  // namespace benchlog
