#include "logparse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench_builds.h"
#include "brasmoor/brasmoor_layout.h"
#include "cindral/cindral_layout.h"
#include "dravolt/dravolt_layout.h"
#include "korrantis/korrantis_layout.h"
#include "mirevand/mirevand_layout.h"
#include "ostrelle/ostrelle_layout.h"
#include "printf_format.h"
#include "quennick/quennick_layout.h"
#include "tessivar/tessivar_layout.h"

namespace benchlog {

namespace {

using sv = std::string_view;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

sv ltrim(sv s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  return s.substr(i);
}

sv trim(sv s) {
  s = ltrim(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool starts(sv s, sv prefix) { return s.substr(0, prefix.size()) == prefix; }
bool contains(sv s, sv part) { return s.find(part) != sv::npos; }

// A number as the programs print it: spaces, then the figure.  nan and inf
// are what printf gives for a failed measurement; they are read as such.
bool parse_number(sv s, double *out) {
  s = trim(s);
  if (s.empty()) return false;
  // The common shapes first: digits, or digits, a point and digits.  An
  // integer over a power of ten, both exact, divides to the nearest double.
  {
    size_t i = s[0] == '-' ? 1 : 0;
    uint64_t whole = 0;
    size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]) && digits < 18; i++, digits++)
      whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    int decimals = 0;
    if (digits > 0 && i < s.size() && s[i] == '.') {
      for (i++; i < s.size() && is_digit(s[i]) && digits < 18; i++, digits++, decimals++)
        whole = whole * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (digits > 0 && i == s.size() && decimals <= 15) {
      static const double kTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double v = static_cast<double>(whole) / kTen[decimals];
      *out = s[0] == '-' ? -v : v;
      return true;
    }
  }
  if (s.front() == '+') s.remove_prefix(1);
  const char *b = s.data(), *e = s.data() + s.size();
  auto r = std::from_chars(b, e, *out);
  return r.ec == std::errc() && r.ptr == e;
}

bool parse_int(sv s, long long *out) {
  s = trim(s);
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// End of a figure with a fixed number of decimals starting at p: its shape
// says where it ends even when the next figure touches it.
size_t scan_decimals(sv s, size_t p, int precision, char kind) {
  size_t q = p;
  while (q < s.size() && s[q] == ' ') q++;
  if (q < s.size() && (s[q] == '-' || s[q] == '+')) q++;
  if (s.substr(q, 3) == "nan" || s.substr(q, 3) == "inf") return q + 3;
  const size_t digits = q;
  while (q < s.size() && is_digit(s[q])) q++;
  if (q == digits || q >= s.size() || s[q] != '.') return sv::npos;
  q++;
  for (int i = 0; i < precision; i++, q++)
    if (q >= s.size() || !is_digit(s[q])) return sv::npos;
  if (kind == 'e') {
    if (q >= s.size() || s[q] != 'e') return sv::npos;
    q++;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) q++;
    const size_t exp = q;
    while (q < s.size() && is_digit(s[q])) q++;
    if (q - exp < 2) return sv::npos;
  }
  return q;
}

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The local time string closes a banner or an end-of-test line: split it off.
bool split_time(sv s, sv *before, std::string *iso) {
  s = trim(s);
  if (s.size() < 24) return false;
  std::string t = iso_time(s.substr(s.size() - 24));
  if (t.empty()) return false;
  *iso = t;
  *before = trim(s.substr(0, s.size() - 24));
  return true;
}

bool is_hash_line(sv s) {
  sv t = trim(s);
  if (t.size() < 40) return false;
  for (char c : t)
    if (c != '#') return false;
  return true;
}

// "%2dT " at the start of a row: 1, 2, 4 or 8 threads.
int thread_label(sv s) {
  if (s.size() < 4 || s[2] != 'T' || s[3] != ' ') return 0;
  long long t;
  if (!parse_int(s.substr(0, 2), &t) || t < 1 || t > 64) return 0;
  return static_cast<int>(t);
}

struct Column {
  const char *measurement;
  const char *unit;
};

// The field specs of a row printed by these formats, each `repeat` times.
// Blanks of the format before a conversion belong to its field ("%8d %7d":
// widths 8 and 8).
std::vector<FieldSpec> specs_of(std::initializer_list<const char *> formats, int repeat = 1) {
  std::vector<FieldSpec> out;
  for (int r = 0; r < repeat; r++)
    for (const char *f : formats) {
      const sv format(f);
      size_t literal = 0;
      for (const printf_format::Conversion &c : printf_format::conversions(format)) {
        int blanks = 0;
        for (size_t i = literal; i < c.at; i++) blanks += format[i] == ' ';
        out.push_back({c.width + blanks, c.precision > 0 ? c.precision : 0, c.kind});
        literal = c.at + c.length;
      }
    }
  return out;
}

// The words that open a banner printed by this format ("Brasmoor ").
std::string banner_word(const char *format) {
  sv t = printf_format::text_before_conversion(format);
  while (!t.empty() && (t.front() == '\n' || t.front() == ' ')) t.remove_prefix(1);
  return std::string(trim(t)) + " ";
}

// A format's text as a line shows it: without line ends and outer blanks.
std::string line_of(const char *format) {
  sv t = format;
  while (!t.empty() && t.front() == '\n') t.remove_prefix(1);
  while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
  return std::string(trim(t));
}

// The program a build label was declared for, or null.
const char *program_of_label(sv label) {
  for (const bench_builds::Build &b : bench_builds::kAll)
    if (label == b.label) return b.program;
  return nullptr;
}

const std::vector<FieldSpec> kBrasmoorRow =
    specs_of({BRASMOOR_SPEED}, brasmoor_layout::kRowFigures);
const std::string kBrasmoorBanner = banner_word(BRASMOOR_BANNER);
const std::vector<FieldSpec> kQuennickRow = specs_of({QUENNICK_LOG_ROW});
const std::string kQuennickBanner = banner_word(QUENNICK_BANNER),
                  kQuennickConsistent = line_of(QUENNICK_CONSISTENT),
                  kQuennickIncorrect = line_of(QUENNICK_INCORRECT);
const std::string kOstrelleBanner = banner_word(OSTRELLE_LOG_BANNER),
                  kOstrellePassCount = line_of(OSTRELLE_CORRECT).substr(0, 19),
                  kOstrelleCorrect = line_of(OSTRELLE_CORRECT);
const std::vector<FieldSpec> kOstrelleThreads = specs_of({OSTRELLE_THREADS_COLUMN}, 4);
const std::string kBrasmoorCheckHeading = line_of(BRASMOOR_CHECK_HEADING),
                  kVelshadeCheckHeading = line_of(VELSHADE_CHECK_HEADING);

const std::string kKorrantisBanner = banner_word(KORRANTIS_BANNER),
                  kKorrantisStaggered = line_of(KORRANTIS2_STAGGERED),
                  kKorrantisNoErrors = line_of(KORRANTIS_NO_ERRORS),
                  kKorrantisSumErrors = line_of(KORRANTIS_SUM_ERRORS),
                  kMirevandBanner = banner_word(MIREVAND_BANNER),
                  kMirevandNoErrors = line_of(MIREVAND_NO_ERRORS),
                  kMirevandInconsistent = line_of(MIREVAND_INCONSISTENT);
const std::vector<FieldSpec> kKorrantisRow = specs_of({KORRANTIS_LOG_ROW}),
                             kMirevandRow = specs_of({MIREVAND_LOG_ROW});
const std::vector<FieldSpec> kCindral =
    specs_of({CINDRAL_LOG_GROUP_1, CINDRAL_LOG_GROUP_2, CINDRAL_LOG_GROUP_3});

// The row formats, read once.
const std::vector<FieldSpec> kDravoltRow = specs_of({DRAVOLT_RATE}, 4),
                             kDravoltResidual = specs_of({dravolt_layout::kResidual}),
                             kDravoltExponent = specs_of({dravolt_layout::kExponent});
const std::string kDravoltOrder = std::string(printf_format::text_before_conversion(DRAVOLT_ORDER));
const size_t kDravoltRowStart = kDravoltOrder.size() + 4 + 2;  // " N %4d  ", then the rates
const std::vector<FieldSpec> kTessivar = specs_of({tessivar_layout::kRowFigures});
const std::string kTessivarRowLabel = line_of(TESSIVAR_ROW_LABEL),
                  kTessivarNoCalculations = line_of(TESSIVAR_CON_NO_CALCULATIONS),
                  kTessivarUnexpected = line_of(TESSIVAR_UNEXPECTED);

constexpr size_t kMaxText = 4096;  // cpuinfo and version text kept per record
constexpr size_t kMaxLine = 1 << 16;

}  // namespace

const ProgramInfo *program_info(Program p) {
  static const ProgramInfo kPrograms[] = {
      {Program::unknown, "unknown", nullptr, nullptr},
      {Program::brasmoor, "brasmoor", BRASMOOR_LOG_NAME, &Parser::brasmoor_rows},
      {Program::velshade, "velshade", BRASMOOR_LOG_NAME, &Parser::brasmoor_rows},
      {Program::quennick, "quennick", QUENNICK_LOG_NAME, &Parser::quennick_rows},
      {Program::ostrelle, "ostrelle", OSTRELLE_LOG_NAME, &Parser::ostrelle_rows},
      {Program::dravolt, "dravolt", DRAVOLT_LOG_NAME, &Parser::dravolt_rows},
      {Program::cindral, "cindral", CINDRAL_LOG_NAME, &Parser::cindral_rows},
      {Program::korrantis, "korrantis", KORRANTIS_LOG_NAME, &Parser::bus_rows},
      {Program::korrantis2, "korrantis2", KORRANTIS_LOG_NAME, &Parser::bus_rows},
      {Program::mirevand, "mirevand", MIREVAND_LOG_NAME, &Parser::bus_rows},
      {Program::tessivar, "tessivar", TESSIVAR_LOG_NAME, &Parser::tessivar_rows},
  };
  // In the order of Program's values.
  const size_t i = static_cast<size_t>(p);
  return i < std::size(kPrograms) && kPrograms[i].program == p ? &kPrograms[i] : &kPrograms[0];
}

const char *program_name(Program p) { return program_info(p)->name; }

std::vector<Program> programs() {
  std::vector<Program> all;
  // The table is in the order of Program's values: it ends where
  // program_info gives the unknown entry.
  for (int i = static_cast<int>(Program::unknown) + 1;
       program_info(static_cast<Program>(i))->program == static_cast<Program>(i); i++)
    all.push_back(static_cast<Program>(i));
  return all;
}

Program program_named(std::string_view name) {
  for (Program p : programs())
    if (name == program_name(p)) return p;
  return Program::unknown;
}

std::vector<const char *> log_names() {
  std::vector<const char *> names;
  for (Program p : programs()) {
    const char *name = program_info(p)->logName;
    bool seen = false;
    for (const char *n : names) seen = seen || strcmp(n, name) == 0;
    if (!seen) names.push_back(name);
  }
  return names;
}

const char *verdict_name(Verdict v) {
  switch (v) {
    case Verdict::ok:
      return "OK";
    case Verdict::errors:
      return "ERRORS";
    case Verdict::incomplete:
      break;
  }
  return "INCOMPLETE";
}

std::string iso_time(sv t) {
  // "Www Mmm dd hh:mm:ss yyyy"
  if (t.size() != 24 || t[3] != ' ' || t[7] != ' ' || t[10] != ' ' || t[13] != ':' ||
      t[16] != ':' || t[19] != ' ')
    return "";
  int month = -1;
  for (int i = 0; i < 12; i++)
    if (t.substr(4, 3) == kMonths[i]) month = i + 1;
  long long day, h, m, s, y;
  if (month < 0 || !parse_int(t.substr(8, 2), &day) || !parse_int(t.substr(11, 2), &h) ||
      !parse_int(t.substr(14, 2), &m) || !parse_int(t.substr(17, 2), &s) ||
      !parse_int(t.substr(20, 4), &y))
    return "";
  if (day < 1 || day > 31 || h > 23 || m > 59 || s > 60 || y < 0) return "";
  char buf[128];
  snprintf(buf, sizeof buf, "%04lld-%02d-%02lldT%02lld:%02lld:%02lld", y, month, day, h, m, s);
  return buf;
}

int read_fields(sv s, const std::vector<FieldSpec> &specs, double *out, size_t *endPos) {
  size_t p = 0;
  int n = 0;
  for (size_t i = 0; i < specs.size(); i++) {
    const FieldSpec &f = specs[i];
    size_t end;
    if (f.precision > 0) {
      end = scan_decimals(s, p, f.precision, f.kind);
      if (end == sv::npos) break;
    } else {
      end = p + f.width;
      if (end > s.size()) break;
      if (s[p] != ' ' && end < s.size() && is_digit(s[end])) {
        // Full fields that touch make one run of digits.  Each takes its
        // width; a figure that did not fit is taken to be the last of the
        // run (the rates grow to the right of a row), so the rest of the
        // run belongs to the field that no other full field follows.
        size_t run = end;
        while (run < s.size() && is_digit(s[run])) run++;
        size_t widths = 0, fields = 0;
        for (size_t j = i; j < specs.size() && widths + specs[j].width <= run - p; j++) {
          widths += specs[j].width;
          fields++;
        }
        if (fields <= 1) end = run;
      }
    }
    if (!parse_number(s.substr(p, end - p), &out[n])) break;
    n++;
    p = end;
  }
  if (endPos) *endPos = p;
  return n;
}

void note_fields(const std::string &note, std::string *human,
                 std::map<std::string, std::string> *fields) {
  const size_t bar = note.rfind(" | ");
  if (bar == std::string::npos) {
    if (human) *human = note;
    return;
  }
  if (human) *human = note.substr(0, bar);
  sv rest = sv(note).substr(bar + 3);
  while (true) {
    rest = ltrim(rest);
    if (rest.empty()) break;
    const size_t eq = rest.find('=');
    const size_t sp = rest.find(' ');
    if (eq == sv::npos || (sp != sv::npos && sp < eq)) {
      // Not a field: skip the word.
      if (sp == sv::npos) break;
      rest.remove_prefix(sp);
      continue;
    }
    std::string key(rest.substr(0, eq));
    rest.remove_prefix(eq + 1);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      const size_t stop = close == sv::npos ? rest.size() : close;
      value = rest.substr(1, stop - 1);
      rest.remove_prefix(close == sv::npos ? rest.size() : close + 1);
    } else {
      const size_t stop = rest.find(' ');
      value = rest.substr(0, stop);
      rest.remove_prefix(stop == sv::npos ? rest.size() : stop);
    }
    if (fields) (*fields)[key] = value;
  }
}

Parser::Parser(std::string file, RecordFn onRecord, SkipFn onSkip)
    : file_(std::move(file)), onRecord_(std::move(onRecord)), onSkip_(std::move(onSkip)) {}

void Parser::skip(long lineNo, const std::string &why) {
  if (skipCount_ > 0 && skipFirst_ + skipCount_ == lineNo && why == skipWhy_) {
    skipCount_++;
    return;
  }
  flush_skip();
  skipFirst_ = lineNo;
  skipCount_ = 1;
  skipWhy_ = why;
}

void Parser::flush_skip() {
  if (skipCount_ > 0 && onSkip_) onSkip_(file_, skipFirst_, skipCount_, skipWhy_);
  skipCount_ = 0;
}

void Parser::begin(uint64_t offset, long lineNo) {
  rec_ = Record();
  rec_.file = file_;
  rec_.startOffset = offset;
  rec_.firstLine = lineNo;
  inRecord_ = true;
  phase_ = Phase::banner;
  step_ = Step::table;
  curSize_ = 0;
  curSizeIndex_ = -1;
  threadCols_.assign(std::begin(ostrelle_layout::kThreads), std::end(ostrelle_layout::kThreads));
  rec_.figures.reserve(160);
  sawVerdict_ = sawEnd_ = false;
  short_ = ShortRow();
  text_.clear();
  textLines_ = 0;
}

void Parser::collect(sv s) {
  textLines_++;
  if (text_.size() + s.size() < kMaxText) {
    text_.append(s);
    text_ += '\n';
  }
}

void Parser::close(uint64_t endOffset) {
  if (!inRecord_) return;
  inRecord_ = false;
  if (rec_.program == Program::unknown) {
    phase_ = Phase::outside;
    return;
  }
  rec_.endOffset = std::max(endOffset, rec_.startOffset);
  rec_.index = ++count_;
  const bool ended = (phase_ == Phase::note || phase_ == Phase::done) && !rec_.interrupted;
  rec_.complete = ended && sawEnd_;
  if (!rec_.complete && !rec_.interrupted) {
    if (!sawEnd_)
      rec_.cutShort = "no end of test";
    else if (phase_ == Phase::cpuinfo || phase_ == Phase::version)
      rec_.cutShort = "inside the system information block";
    else
      rec_.cutShort = "before the system information block";
  }
  short_ = ShortRow();
  flush_skip();
  onRecord_(std::move(rec_));
  rec_ = Record();
  phase_ = Phase::outside;
}

void Parser::finish(uint64_t endOffset) {
  close(inRecord_ ? endOffset : lastEnd_);
  flush_skip();
}

bool Parser::banner_line(sv s) {
  const sv t = ltrim(s);
  sv before;
  std::string iso;
  auto labelled = [&](sv word, Program p) {
    if (!starts(t, word) || !split_time(t.substr(word.size()), &before, &iso)) return false;
    rec_.program = p;
    rec_.build = std::string(before);
    rec_.start = iso;
    return true;
  };
  if (labelled(kBrasmoorBanner, Program::brasmoor)) {
    const char *program = program_of_label(rec_.build);
    if (program && sv(program) == "velshade") rec_.program = Program::velshade;
    return true;
  }
  if (labelled(kQuennickBanner, Program::quennick) ||
      labelled(kOstrelleBanner, Program::ostrelle) || labelled(kMirevandBanner, Program::mirevand))
    return true;
  if (labelled(kKorrantisBanner, Program::korrantis)) {
    const char *program = program_of_label(rec_.build);
    if (program && sv(program) == "korrantis2") rec_.program = Program::korrantis2;
    return true;
  }
  if (starts(t, cindral_layout::kLogBannerWords)) {
    const sv end = cindral_layout::kLogBannerEnd;
    sv label = trim(t.substr(strlen(cindral_layout::kLogBannerWords)));
    if (label.size() > end.size() && label.substr(label.size() - end.size()) == end)
      label.remove_suffix(end.size());
    rec_.program = Program::cindral;
    rec_.build = std::string(label);
    return true;
  }
  if (starts(t, dravolt_layout::kTitleWords) && contains(t, dravolt_layout::kTitleMark)) {
    rec_.program = Program::dravolt;
    step_ = Step::labelLine;
    return true;
  }
  if (split_time(t, &before, &iso) && contains(before, tessivar_layout::kBannerMark)) {
    rec_.program = Program::tessivar;
    rec_.build = std::string(before);
    rec_.start = iso;
    return true;
  }
  return false;
}

namespace {

void add(Record &r, const char *measurement, double size, const char *sizeUnit, long long bytes,
         int threads, const char *kind, double value, const char *unit) {
  Figure f;
  f.measurement = measurement;
  if (sizeUnit) {
    f.size = size;
    f.hasSize = true;
    f.sizeUnit = sizeUnit;
  }
  f.sizeBytes = bytes;
  f.threads = threads;
  f.threadKind = kind;
  f.value = value;
  f.unit = unit;
  r.figures.push_back(std::move(f));
}

// OpenMP builds run with the runtime's team; the others on one thread.
void team_of(const Record &r, int *threads, const char **kind) {
  if (contains(r.build, "Not OpenMP")) {
    *threads = 1;
    *kind = "threads";
  } else {
    *threads = -2;
    *kind = "team";
  }
}

// The record's checks of this program's kind, made on first use.
template <class Checks>
Checks &checks_of(Record &r) {
  if (!std::holds_alternative<Checks>(r.checks)) r.checks = Checks();
  return std::get<Checks>(r.checks);
}

// A parsed figure as a whole number in [lo, hi]; false when it is not one
// (nan, or too large for the conversion).
bool whole(double v, double lo, double hi, long long *out) {
  if (!(v >= lo && v <= hi)) return false;
  *out = static_cast<long long>(v);
  return true;
}

constexpr double kMaxBytes = 1e15;  // sizes beyond any machine's memory

}  // namespace

void Parser::damaged(long lineNo) {
  rec_.damagedRows++;
  skip(lineNo, "table row damaged: its figures do not fill the columns");
}

// The figures of one table row, read by the field widths of its format.
// Returns how many to take, or -1 when the row is damaged and none may be
// taken: text where a figure should be (a figure blanked), or more than the
// columns hold.  A row that stops early is kept when it is the record's last
// (the run was interrupted or the log cut there, so its figures are those
// of its first columns); whether it is comes with the next line.
int Parser::row(sv fields, const std::vector<FieldSpec> &specs, double *v, bool tailAllowed,
                size_t *endPos) {
  size_t end = 0;
  const int n = read_fields(fields, specs, v, &end);
  if (endPos) *endPos = end;
  if (!terminated_) return n;  // cut by the end of the log: its whole figures
  const bool restBlank = trim(fields.substr(std::min(end, fields.size()))).empty();
  if (n == static_cast<int>(specs.size()) && (restBlank || tailAllowed)) return n;
  if (n < static_cast<int>(specs.size()) && restBlank) {
    short_ = {true, lineNo_, rec_.figures.size(), rec_.rows};
    return n;
  }
  damaged(lineNo_);
  return -1;
}

void Parser::body_line(sv s, bool terminated) {
  Record &r = rec_;
  const sv t = trim(s);
  // Of a line cut off by the end of the log only a table row's whole
  // figures count.
  if (!terminated && (starts(t, "End of test") || starts(t, "Results x"))) return;
  if (starts(t, "End of test ")) {
    std::string iso;
    sv before;
    if (split_time(t, &before, &iso) && before == "End of test") r.end = iso;
    sawEnd_ = true;
    return;
  }
  const Reader read = program_info(r.program)->read;
  if (read) (this->*read)(s, t);
}

void Parser::brasmoor_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (t == kBrasmoorCheckHeading || t == kVelshadeCheckHeading) {
    step_ = Step::checkTable;
    return;
  }
  const int threads = thread_label(s);
  if (!threads) return;
  const int n = row(s.substr(4), kBrasmoorRow, v);
  if (n < 0) return;
  if (step_ == Step::table) {
    const bool vel = r.program == Program::velshade;
    for (int i = 0; i < n; i++) {
      const brasmoor_layout::Column &c = brasmoor_layout::kColumns[i];
      add(r, c.measurement, c.kb, "KB", vel ? c.velshadeBytes : c.bytes, threads, "threads", v[i],
          "MFLOPS");
      r.figures.back().ops = c.ops;
    }
    r.rows++;
  } else {
    // Check values are counts: only a whole row of them is one.
    if (n < 6) return;
    std::vector<long long> checks(6);
    for (int i = 0; i < n; i++)
      if (!whole(v[i], -1e15, 1e15, &checks[i])) {
        short_ = ShortRow();
        damaged(lineNo_);
        return;
      }
    const long long mark = r.program == Program::velshade ? brasmoor_layout::kVelshadeErrorMark
                                                          : brasmoor_layout::kErrorMark;
    for (long long c : checks)
      if (c == mark) r.printedErrors = true;
    checks_of<BrasmoorChecks>(r).rows.push_back(std::move(checks));
  }
  return;
}

void Parser::quennick_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (starts(t, quennick_layout::kOverall)) {
    sv rest = t.substr(strlen(quennick_layout::kOverall));
    for (int k = 0; k < 4; k++) {
      size_t end = scan_decimals(rest, 0, 2, 'f');
      double x;
      if (end == sv::npos || !parse_number(rest.substr(0, end), &x)) break;
      add(r, quennick_layout::kOverall, 0, nullptr, -1, quennick_layout::kThreads[k], "threads", x,
          "seconds");
      const size_t comma = rest.find(',', end);
      if (comma == sv::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return;
  }
  if (t == kQuennickConsistent) {
    sawVerdict_ = sawEnd_ = true;
    return;
  }
  if (t == kQuennickIncorrect) {
    sawVerdict_ = sawEnd_ = true;
    r.printedErrors = true;
    r.printedNotes.emplace_back(t);
    return;
  }
  const int threads = thread_label(s);
  if (!threads) return;
  const int n = row(s.substr(4), kQuennickRow, v);
  for (int i = 0; i < n; i++) {
    const quennick_layout::Column &c = quennick_layout::kLogColumns[i];
    add(r, c.measurement, 0, nullptr, -1, threads, "threads", v[i], c.unit);
    if (c.module) r.figures.back().loop = c.measurement;
  }
  r.rows++;
  return;
}

void Parser::ostrelle_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (starts(t, kOstrellePassCount)) {
    sawVerdict_ = true;
    if (t != kOstrelleCorrect) {
      r.printedErrors = true;
      r.printedNotes.emplace_back(t);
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
    return;
  }
  for (const ostrelle_layout::Row &o : ostrelle_layout::kRows) {
    if (head != o.measurement) continue;
    const int n =
        row(s.substr(width), specs_of({o.column}, static_cast<int>(threadCols_.size())), v);
    for (int i = 0; i < n; i++)
      add(r, o.measurement, 0, nullptr, -1, threadCols_[i], "threads", v[i], o.unit);
    r.rows++;
  }
  return;
}

void Parser::bus_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  const bool bus = r.program != Program::mirevand;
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
  if (!threads || curSizeIndex_ < 0) return;
  const double kb = bus ? kSizeKB[curSizeIndex_] : mirevand_layout::kSizeKB[curSizeIndex_];
  const long long bytes =
      bus ? kSizeBytes[curSizeIndex_] : mirevand_layout::kSizeBytes[curSizeIndex_];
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

void Parser::cindral_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (starts(t, cindral_layout::kStart)) {
    std::string iso;
    sv before;
    if (split_time(t, &before, &iso)) r.start = iso;
    return;
  }
  if (s.size() < 16 || !is_digit(s[7])) return;
  const int n = row(s, kCindral, v);
  long long kb;
  if (n < 1) return;
  if (!whole(v[0], 0, kMaxBytes / 1000, &kb)) {
    short_ = ShortRow();
    damaged(lineNo_);
    return;
  }
  int threads;
  const char *kind;
  team_of(r, &threads, &kind);
  for (int i = 1; i < n; i++) {
    add(r, cindral_layout::kColumns[i - 1], v[0], "KB", kb * 1000, threads, kind, v[i], "MB/S");
    r.figures.back().loop = cindral_layout::kLoops[(i - 1) / 3];
    r.figures.back().dataType = cindral_layout::kTypes[(i - 1) % 3];
  }
  r.rows++;
  return;
}

void Parser::dravolt_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (step_ == Step::labelLine) {
    // " Using NEON Intrinsics, <time>"
    sv before;
    std::string iso;
    if (split_time(t, &before, &iso)) {
      if (!before.empty() && before.back() == ',') before.remove_suffix(1);
      r.build = std::string(before);
      r.start = iso;
      step_ = Step::table;
    }
    return;
  }
  if (starts(s, kDravoltOrder) && s.size() > kDravoltRowStart) {
    long long n;
    if (!parse_int(s.substr(kDravoltOrder.size(), 4), &n)) return;
    const int got = row(s.substr(kDravoltRowStart), kDravoltRow, v);
    const auto &workers = dravolt_layout::kWorkers;
    for (int i = 0; i < got; i++) {
      add(r, "MFLOPS", static_cast<double>(n), "N", 4 * n * n, workers[i], "workers", v[i],
          "MFLOPS");
      r.figures.back().workers = workers[i];
    }
    r.rows++;
    return;
  }
  for (const char *key : dravolt_layout::kSummaryKeys) {
    if (s.size() > 4 && s[0] == ' ' && s.substr(1, 2) == key && s[3] == ' ') {
      const int got =
          read_fields(s.substr(3), key[0] == 'N' ? kDravoltResidual : kDravoltExponent, v);
      checks_of<DravoltChecks>(r).summary[key].assign(v, v + got);
      return;
    }
  }
  if (starts(s, dravolt_layout::kStatusRow)) {
    sv rest = s.substr(strlen(dravolt_layout::kStatusRow));
    const sv same = DRAVOLT_SAME, different = DRAVOLT_DIFFERENT;
    static_assert(sizeof DRAVOLT_SAME == sizeof DRAVOLT_DIFFERENT);
    size_t p = 0;
    while (true) {
      const size_t a = rest.find(same, p), b = rest.find(different, p);
      const size_t at = std::min(a, b);
      if (at == sv::npos) break;
      checks_of<DravoltChecks>(r).statuses.emplace_back(rest.substr(at, same.size()));
      if (at == b) r.printedErrors = true;
      p = at + same.size();
    }
    if (r.printedErrors) r.printedNotes.emplace_back(trim(s));
    sawVerdict_ = sawEnd_ = true;
    return;
  }
  return;
}

void Parser::tessivar_rows(sv s, sv t) {
  Record &r = rec_;
  double v[16];
  if (t == kTessivarNoCalculations || t == kTessivarUnexpected) {
    r.printedErrors = true;
    r.printedNotes.emplace_back(t);
    return;
  }
  const size_t width = tessivar_layout::kLabelWidth;
  if (s.size() <= width || trim(s.substr(0, width)) != kTessivarRowLabel) return;
  size_t end = 0;
  const int got = row(s.substr(width), kTessivar, v, true, &end);
  long long words, ops;
  if (got < 5) return;
  if (!whole(v[0], 0, kMaxBytes / 4, &words) || !whole(v[1], 0, 1 << 20, &ops)) {
    damaged(lineNo_);
    return;
  }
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

void Parser::line(sv s, uint64_t offset, long lineNo, bool terminated) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  const uint64_t next = offset + s.size() + (terminated ? 1 : 0);
  lineNo_ = lineNo;
  terminated_ = terminated;
  // What opens a record: its hash line (the OpenMP Version 1 build of the
  // memory reader writes it twice, before its banner).
  if (is_hash_line(s)) {
    if (inRecord_ && phase_ == Phase::banner && rec_.program == Program::unknown) {
      lastEnd_ = next;
      return;
    }
    close(lastEnd_);
    // The OpenMP MFLOPS record opens with an empty line before its hash
    // line (which has no leading space).
    const bool openedByBlank = s[0] == '#' && blankBefore_ && blankOffset_ >= lastEnd_;
    begin(openedByBlank ? blankOffset_ : offset, openedByBlank ? lineNo - 1 : lineNo);
    lastEnd_ = next;
    blankBefore_ = false;
    return;
  }
  const bool blank = s.find_first_not_of(" \t") == sv::npos;
  blankBefore_ = blank;
  if (blank) blankOffset_ = offset;
  const bool interruptLine = starts(s, " Run interrupted by signal ");
  if (short_.active && !blank) {
    // A line after a row that stopped early: unless it says the run was
    // interrupted there, the row is damaged and its figures go.
    short_.active = false;
    if (!interruptLine) {
      rec_.figures.resize(short_.figures);
      rec_.rows = short_.rows;
      damaged(short_.line);
    }
  }
  // A signal in the table, or at the closing prompt (after the system
  // information block).
  if (interruptLine && inRecord_ && rec_.program != Program::unknown &&
      (phase_ == Phase::body || phase_ == Phase::note)) {
    rec_.interrupted = true;
    phase_ = Phase::done;
    lastEnd_ = next;
    return;
  }
  switch (phase_) {
    case Phase::outside:
      if (!blank) skip(lineNo, "text outside any record");
      return;
    case Phase::banner:
      lastEnd_ = next;
      if (blank) return;
      if (banner_line(s)) {
        phase_ = Phase::body;
        return;
      }
      // A hash line without a banner we know: the block is no record.
      skip(rec_.firstLine, "hash line without a known banner");
      skip(lineNo, "text outside any record");
      inRecord_ = false;
      phase_ = Phase::outside;
      return;
    case Phase::body:
      lastEnd_ = next;
      if (trim(s) == "SYSTEM INFORMATION") {
        phase_ = Phase::cpuinfo;
        step_ = Step::beforeCpuinfo;
        return;
      }
      body_line(s, terminated);
      return;
    case Phase::cpuinfo:
      lastEnd_ = next;
      if (step_ == Step::beforeCpuinfo) {
        if (s == "From File /proc/cpuinfo") {
          step_ = Step::cpuinfo;
          text_.clear();
          textLines_ = 0;
        }
        return;
      }
      if (s == "From File /proc/version") {
        // The text is followed by " \n" and an empty line.
        if (!text_.empty()) text_.pop_back();
        if (!text_.empty() && text_.back() == '\n') text_.pop_back();
        if (!text_.empty() && text_.back() == ' ') text_.pop_back();
        rec_.cpuinfo = text_;
        text_.clear();
        textLines_ = 0;
        phase_ = Phase::version;
        return;
      }
      collect(s);
      return;
    case Phase::version: {
      // Closed by an empty line after the line that ends in the added blank.
      const bool closing =
          s.empty() && textLines_ > 0 && text_.size() >= 2 && text_[text_.size() - 2] == ' ';
      if (closing || textLines_ > 16) {
        if (!text_.empty()) text_.pop_back();
        if (!text_.empty() && text_.back() == ' ') text_.pop_back();
        rec_.version = text_;
        text_.clear();
        textLines_ = 0;
        lastEnd_ = next;
        phase_ = Phase::note;
        return;
      }
      lastEnd_ = next;
      collect(s);
      return;
    }
    case Phase::note:
      if (starts(s, "Additional information - ")) {
        rec_.hasNote = true;
        rec_.note = std::string(s.substr(25));
        lastEnd_ = next;
        phase_ = Phase::done;
        step_ = Step::afterNote;
        return;
      }
      if (blank) return;
      close(lastEnd_);
      skip(lineNo, "text outside any record");
      return;
    case Phase::done:
      if (blank && step_ == Step::afterNote) {
        // The empty line that follows a typed note.
        lastEnd_ = next;
        step_ = Step::afterNoteBlank;
        return;
      }
      if (blank) return;
      close(lastEnd_);
      skip(lineNo, "text outside any record");
      return;
  }
}

void parse_text(sv text, const std::string &name, const RecordFn &onRecord, const SkipFn &onSkip) {
  Parser parser(name, onRecord, onSkip);
  size_t p = 0;
  long lineNo = 1;
  while (p < text.size()) {
    const size_t nl = text.find('\n', p);
    if (nl == sv::npos) {
      parser.line(text.substr(p), p, lineNo, false);
      break;
    }
    parser.line(text.substr(p, nl - p), p, lineNo, true);
    p = nl + 1;
    lineNo++;
  }
  parser.finish(text.size());
}

bool parse_file(const std::string &path, const RecordFn &onRecord, const SkipFn &onSkip,
                std::string *error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = strerror(errno);
    return false;
  }
  Parser parser(path, onRecord, onSkip);
  constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buf(new char[kChunk + kMaxLine]);
  size_t have = 0;    // bytes in buf
  uint64_t base = 0;  // file offset of buf[0]
  long lineNo = 1;
  bool ok = true;
  bool overlong = false;  // inside a line longer than kMaxLine: dropped
  while (true) {
    const ssize_t got = read(fd, buf.get() + have, kChunk + kMaxLine - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (error) *error = strerror(errno);
      ok = false;
      break;
    }
    const bool eof = got == 0;
    have += static_cast<size_t>(got);
    size_t p = 0;
    while (p < have) {
      const char *nl = static_cast<const char *>(memchr(buf.get() + p, '\n', have - p));
      if (!nl) break;
      const size_t len = static_cast<size_t>(nl - (buf.get() + p));
      if (!overlong)
        parser.line(sv(buf.get() + p, len), base + p, lineNo, true);
      else if (onSkip)
        onSkip(path, lineNo, 1, "line too long");
      overlong = false;
      lineNo++;
      p += len + 1;
    }
    if (eof) {
      if (overlong && onSkip)
        onSkip(path, lineNo, 1, "line too long");
      else if (p < have)
        parser.line(sv(buf.get() + p, have - p), base + p, lineNo, false);
      parser.finish(base + have);
      break;
    }
    if (have - p >= kMaxLine) {
      // A line this long is no line of any record: drop what we have of it.
      overlong = true;
      p = have;
    }
    memmove(buf.get(), buf.get() + p, have - p);
    base += p;
    have -= p;
  }
  close(fd);
  return ok;
}

}  // namespace benchlog
