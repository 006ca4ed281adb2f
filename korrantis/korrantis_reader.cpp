// The records of korrantis, korrantis2 and mirevand as benchlog reads them
// (one layout: a size's rows by thread count, a column per loop), and
// their verdicts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korrantis_layout.h"
#include "mirevand/mirevand_layout.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

// Taken from the layout headers' own print formats, so that a reworded message is still recognised
// here.
const std::string kKorrantisStaggered = line_of(KORRANTIS2_STAGGERED),
                  kKorrantisNoErrors = line_of(KORRANTIS_NO_ERRORS),
                  kKorrantisSumErrors = line_of(KORRANTIS_SUM_ERRORS),
                  kMirevandNoErrors = line_of(MIREVAND_NO_ERRORS),
                  kMirevandInconsistent = line_of(MIREVAND_INCONSISTENT);
const std::vector<FieldSpec> kKorrantisRow = specs_of({KORRANTIS_LOG_ROW}),
                             kMirevandRow = specs_of({MIREVAND_LOG_ROW});

}  // namespace

// Takes one line of a record. Whole messages are compared with t, while rows are cut by column
// from s, because the thread labels begin with blanks that count towards their width.
template <>
void Parser::body<Program::korrantis>(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  const bool bus = r.program != Program::mirevand;
  // Both programs print the same banner format, so a record counts as korrantis until this heading
  // turns up. bus holds for either program.
  if (bus && t == kKorrantisStaggered) {
    r.program = Program::korrantis2;
    return;
  }
  if (t == (bus ? kKorrantisNoErrors : kMirevandNoErrors)) {
    sawVerdict_ = true;
    return;
  }
  if (bus ? t == kKorrantisSumErrors : t == kMirevandInconsistent) {
    sawVerdict_ = true;
    r.printedErrors = true;
    r.printedNotes.emplace_back(t);
    return;
  }
  // The row's label: a size's first row names it (1 thread), the
  // others name their threads.
  using namespace korrantis_layout;
  // kSizeLabel is an array of pointers, so its size reflects the number of labels, not their
  // length.
  static_assert(sizeof kSizeLabel == sizeof mirevand_layout::kSizeLabel);
  const size_t labelWidth = strlen(kSizeLabel[0]);
  if (s.size() < labelWidth) return;
  const sv label = s.substr(0, labelWidth);
  int threads = 0;
  for (int i = 0; i < 3; i++)
    if (label == (bus ? kSizeLabel[i] : mirevand_layout::kSizeLabel[i])) {
      curSizeIndex_ = i;
      threads = kThreads[0];
    }
  for (int k = 1; k < 4; k++)
    if (label == (bus ? kThreadLabel[k] : mirevand_layout::kThreadLabel[k])) threads = kThreads[k];
  // A thread row doesn't name its size, so curSizeIndex_ carries over from the last size row: "
  // 4T" after "122.9 1T" gives 4 threads at 122.9 KB. Lines without a known label, and thread rows
  // before any size row, add nothing.
  if (!threads || curSizeIndex_ < 0) return;
  const double kb = bus ? kSizeKB[curSizeIndex_] : mirevand_layout::kSizeKB[curSizeIndex_];
  const long long bytes =
      bus ? kSizeBytes[curSizeIndex_] : mirevand_layout::kSizeBytes[curSizeIndex_];
  // The rates start right after the 8-character label; only the n values that row reports become
  // figures.
  const int n = row(s.substr(labelWidth), bus ? kKorrantisRow : kMirevandRow, v);
  for (int i = 0; i < n; i++) {
    const char *loop = bus ? kColumns[i].loop : mirevand_layout::kColumns[i];
    add(r, loop, kb, "KB", bytes, threads, "threads", v[i], "MB/S");
    r.figures.back().loop = loop;
    if (bus) r.figures.back().stride = kColumns[i].stride;
  }
  r.rows++;
  return;
}

}  // namespace benchlog
