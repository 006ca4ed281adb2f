// cindral's records as benchlog reads them: its banner, then a row per
// size, a column per loop and data type.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cindral_layout.h"
#include "program_reader.h"
#include "reading.h"

namespace benchlog {

using namespace reading;

namespace {

// The three group formats joined describe one whole log row: the KB used, then nine rates.
const std::vector<FieldSpec> kCindral =
    specs_of({CINDRAL_LOG_GROUP_1, CINDRAL_LOG_GROUP_2, CINDRAL_LOG_GROUP_3});

constexpr const char *kHeadingFormats[] = {CINDRAL_LOG_LOOPS, CINDRAL_HEADINGS};

// Keeps what stands between the banner's words and its ending as the build label; without that
// ending, the whole rest of the line becomes the label.
bool banner(sv t, Record &r) {
  if (!starts(t, cindral_layout::kLogBannerWords)) return false;
  const sv end = cindral_layout::kLogBannerEnd;
  sv label = trim(t.substr(strlen(cindral_layout::kLogBannerWords)));
  if (label.size() > end.size() && label.substr(label.size() - end.size()) == end)
    label.remove_suffix(end.size());
  r.build = std::string(label);
  return true;
}

class Reader : public RowReader {
 public:
  void read(Body &body, Record &r, sv s, sv t, double *v) override {
    if (starts(t, cindral_layout::kStart)) {
      std::string iso;
      sv before;
      if (split_time(t, &before, &iso)) r.start = iso;
      return;
    }
    // A row's size is printed eight wide, so its last digit is at index 7; with the space and a
    // seven-wide rate that makes at least 16 characters.
    if (s.size() < 16 || !is_digit(s[7])) return;
    const int n = body.row(s, kCindral, v);
    long long kb;
    if (n < 1) return;
    // The limit is divided by 1000 because kb is multiplied by 1000 below.
    if (!whole(v[0], 0, kMaxBytes / 1000, &kb)) {
      body.damaged();
      return;
    }
    int threads;
    const char *kind;
    team_of(r, &threads, &kind);
    // v[0] is the size, so rates start at 1: i = 6 gives column 5, loop 5 / 3 = 1, type 5 % 3 = 2,
    // Int32. An interrupted row adds just the rates it has.
    for (int i = 1; i < n; i++) {
      add(r, cindral_layout::kColumns[i - 1], v[0], "KB", kb * 1000, threads, kind, v[i], "MB/S");
      r.figures.back().loop = cindral_layout::kLoops[(i - 1) / 3];
      r.figures.back().dataType = cindral_layout::kTypes[(i - 1) % 3];
    }
    r.rows++;
  }
};

}  // namespace

extern const ReaderPlugin cindral_reader;
const ReaderPlugin cindral_reader = {make_reader<Reader>, fixed_headings<kHeadingFormats>, banner,
                                     along_size, team_or_one};

}  // namespace benchlog
