// tessivar's records as benchlog reads them: its banner, a row per test,
// and what it printed of results that differed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reading.h"
#include "tessivar_layout.h"

namespace benchlog {

using namespace reading;

namespace {

const std::vector<FieldSpec> kTessivar = specs_of({tessivar_layout::kRowFigures});
const std::string kTessivarRowLabel = line_of(TESSIVAR_ROW_LABEL),
                  kTessivarNoCalculations = line_of(TESSIVAR_CON_NO_CALCULATIONS),
                  kTessivarUnexpected = line_of(TESSIVAR_UNEXPECTED);

}  // namespace

// Fills rec_ only when split_time succeeds and the text before the time carries kBannerMark, so a
// refused line leaves the record as it was.
template <>
bool Parser::banner<Program::tessivar>(sv t) {
  sv before;
  std::string iso;
  if (!split_time(t, &before, &iso) || !contains(before, tessivar_layout::kBannerMark))
    return false;
  rec_.program = Program::tessivar;
  rec_.build = std::string(before);
  rec_.start = iso;
  return true;
}

// Takes one line in two forms: t is compared whole with the error lines, while s is cut by column
// to find the label and the figures.
template <>
void Parser::body<Program::tessivar>(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (t == kTessivarNoCalculations || t == kTessivarUnexpected) {
    r.printedErrors = true;
    r.printedNotes.emplace_back(t);
    return;
  }
  // The row format right-aligns the label in 15 columns, so the figures start at a fixed offset
  // and a line no longer than that holds none.
  const size_t width = tessivar_layout::kLabelWidth;
  if (s.size() <= width || trim(s.substr(0, width)) != kTessivarRowLabel) return;
  size_t end = 0;
  const int got = row(s.substr(width), kTessivar, v, true, &end);
  long long words, ops;
  if (got < 5) return;
  // One word takes 4 bytes, so the limit of kMaxBytes / 4 keeps words * 4 below within kMaxBytes.
  if (!whole(v[0], 0, kMaxBytes / 4, &words) || !whole(v[1], 0, 1 << 20, &ops)) {
    damaged(lineNo_);
    return;
  }
  // Both forms of a differing row, for the console and for the log, end in No, so the end of the
  // tail decides.
  const sv tail = trim(s.substr(width + end)), no = tessivar_layout::kNotSame;
  if (tail.size() >= no.size() && tail.substr(tail.size() - no.size()) == no) {
    checks_of<TessivarChecks>(r).notSame++;
    r.printedErrors = true;
  }
  int threads;
  const char *kind;
  team_of(r, &threads, &kind);
  char name[32];
  snprintf(name, sizeof name, "%.0f Ops/Word", v[1]);
  add(r, name, v[0], "words", words * 4, threads, kind, v[4], "MFLOPS");
  r.figures.back().ops = static_cast<int>(ops);
  r.rows++;
  return;
}

}  // namespace benchlog
