// brasmoor's and velshade's records as benchlog reads them: the speed
// table's rows by thread count, then the check table's.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brasmoor_layout.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

const std::vector<FieldSpec> kBrasmoorRow =
    specs_of({BRASMOOR_SPEED}, brasmoor_layout::kRowFigures);
const std::string kBrasmoorCheckHeading = line_of(BRASMOOR_CHECK_HEADING),
                  kVelshadeCheckHeading = line_of(VELSHADE_CHECK_HEADING);

}  // namespace

// Speed rows and check rows carry the same thread labels, so step_ alone tells them apart: once a
// check heading is seen, rows that follow are read as check values.
template <>
void Parser::body<Program::brasmoor>(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (t == kBrasmoorCheckHeading || t == kVelshadeCheckHeading) {
    step_ = Step::checkTable;
    return;
  }
  const int threads = thread_label(s);
  if (!threads) return;
  // Both programs' labels, such as " 1T ", take four characters; the columns of eight start after
  // them.
  const int n = row(s.substr(4), kBrasmoorRow, v);
  if (n < 0) return;
  if (step_ == Step::table) {
    const bool vel = r.program == Program::velshade;
    for (int i = 0; i < n; i++) {
      const brasmoor_layout::Column &c = brasmoor_layout::kColumns[i];
      add(r, c.measurement, c.kb, "KB", vel ? c.velshadeBytes : c.bytes, threads, "threads", v[i],
          "MFLOPS");
      // add has just appended this figure, so back() is the one to complete.
      r.figures.back().ops = c.ops;
    }
    r.rows++;
  } else {
    // Check values are counts: only a whole row of them is one.
    if (n < 6) return;
    std::vector<long long> checks(6);
    for (int i = 0; i < n; i++)
      if (!whole(v[i], -1e15, 1e15, &checks[i])) {
        // One value that is not a whole number within the range discards the entire row and marks
        // the line as damaged.
        short_ = ShortRow();
        damaged(lineNo_);
        return;
      }
    // The mark depends on the program: 12345 is an error in velshade's table but an ordinary value
    // in brasmoor's, where 0 is the error.
    const long long mark = r.program == Program::velshade ? brasmoor_layout::kVelshadeErrorMark
                                                          : brasmoor_layout::kErrorMark;
    for (long long c : checks)
      if (c == mark) r.printedErrors = true;
    checks_of<BrasmoorChecks>(r).rows.push_back(std::move(checks));
  }
  return;
}

}  // namespace benchlog
