#include "logparse.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench_builds.h"
#include "printf_format.h"
#include "program_layouts.h"
#include "program_reader.h"
#include "reading.h"
#include "support/frame_texts.h"

namespace benchlog {

using namespace reading;

namespace {

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_hash_line(sv s) {
  sv t = trim(s);
  if (t.size() < 40) return false;
  for (char c : t)
    if (c != '#') return false;
  return true;
}

// The frame's lines (support/frame_texts.h) as the log shows them.
const std::string kSystemInformation = first_line_of(FRAME_LOG_SYSINFO),
                  kCpuinfoFrom = line_of(FRAME_CPUINFO_FROM),
                  kVersionFrom = line_of(FRAME_VERSION_FROM),
                  kNoteStart(printf_format::text_before_conversion(FRAME_NOTE)),
                  kInterruptedStart(printf_format::text_before_conversion(FRAME_INTERRUPTED));

constexpr size_t kMaxText = 4096;  // cpuinfo and version text kept per record
constexpr size_t kMaxLine = 1 << 16;

}  // namespace

// The readers the table names, each in its folder (program_reader.h).
#define PROGRAM(name, folder, log, reader, banner, rows, seconds, measures, emulated, note, \
                timing)                                                                     \
  extern const ReaderPlugin reader##_reader;
#include "programs.def"
#undef PROGRAM

const ProgramInfo *program_info(Program p) {
#define LABELLED(format) format, false
#define OWN(name) nullptr, true
#define BENCHLOG_NOTE_NOTE true
#define BENCHLOG_NOTE_NO_NOTE false
// clang-format off
#define PROGRAM(name, folder, log, reader, banner, rows, seconds, measures, emulated, note, \
                timing)                                                                     \
  {Program::name, #name, log, &reader##_reader, banner, rows, seconds, BENCHLOG_NOTE_##note},
  // clang-format on
  static const ProgramInfo kPrograms[] = {
      {Program::unknown, "unknown", nullptr, nullptr, nullptr, false, 0, 0, false},
#include "programs.def"
  };
#undef PROGRAM
#undef BENCHLOG_NOTE_NO_NOTE
#undef BENCHLOG_NOTE_NOTE
#undef OWN
#undef LABELLED
  // In the order of Program's values.
  const size_t i = static_cast<size_t>(p);
  return i < std::size(kPrograms) && kPrograms[i].program == p ? &kPrograms[i] : &kPrograms[0];
}

const char *program_name(Program p) { return program_info(p)->name; }

const std::vector<Program> &programs() {
  // The table is in the order of Program's values: it ends where
  // program_info gives the unknown entry.  Made once: the banner test
  // walks it for every banner line.
  static const std::vector<Program> all = [] {
    std::vector<Program> v;
    for (int i = static_cast<int>(Program::unknown) + 1;
         program_info(static_cast<Program>(i))->program == static_cast<Program>(i); i++)
      v.push_back(static_cast<Program>(i));
    return v;
  }();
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

std::vector<std::string> headings_of(std::span<const char *const> formats) {
  std::vector<std::string> out;
  for (const char *f : formats) {
    sv rest = f;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      const sv line = trim(rest.substr(0, nl));
      if (!line.empty()) out.emplace_back(line);
      rest.remove_prefix(nl == sv::npos ? rest.size() : nl + 1);
    }
  }
  return out;
}

Record &Body::record() { return rec_; }

int Body::row(sv fields, const std::vector<FieldSpec> &specs, double *v, bool tailAllowed,
              size_t *endPos) {
  return parser_.row(fields, specs, v, tailAllowed, endPos);
}

void Body::damaged() {
  parser_.short_ = Parser::ShortRow();
  parser_.damaged(parser_.lineNo_);
}

void Body::end_seen() { parser_.sawEnd_ = true; }

bool Body::terminated() const { return parser_.terminated_; }

Parser::Parser(std::string file, RecordFn onRecord, SkipFn onSkip)
    : file_(std::move(file)), onRecord_(std::move(onRecord)), onSkip_(std::move(onSkip)) {}

Parser::~Parser() = default;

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
  step_ = Step::beforeCpuinfo;
  reader_.reset();
  headings_ = nullptr;
  rec_.figures.reserve(160);
  sawEnd_ = false;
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
  if (reader_) rec_.checks = reader_->finish(rec_);
  reader_.reset();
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

namespace {

// The words that open each program's labelled banner ("Example "), by
// Program's value; empty for the others.
const std::vector<std::string> &banner_words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w(programs().size() + 1);
    for (Program p : programs())
      if (const char *format = program_info(p)->banner)
        w[static_cast<size_t>(p)] = banner_word(format);
    return w;
  }();
  return words;
}

}  // namespace

bool Parser::banner_line(sv s) {
  const sv t = ltrim(s);
  const std::vector<std::string> &words = banner_words();
  for (Program p : programs()) {
    const ProgramInfo *info = program_info(p);
    if (info->ownBanner) {
      if (!info->reader->banner(t, rec_)) continue;
      rec_.program = p;
      return true;
    }
    const std::string &word = words[static_cast<size_t>(p)];
    sv before;
    std::string iso;
    if (!starts(t, word) || !split_time(t.substr(word.size()), &before, &iso)) continue;
    rec_.program = p;
    rec_.build = std::string(before);
    rec_.start = iso;
    // Programs that print the same banner are told apart by the build
    // label's declaration.
    if (const char *program = program_of_label(rec_.build)) {
      const Program q = program_named(program);
      if (q != Program::unknown && words[static_cast<size_t>(q)] == word) rec_.program = q;
    }
    return true;
  }
  return false;
}

void Parser::start_body() {
  const ReaderPlugin &plugin = *program_info(rec_.program)->reader;
  reader_ = plugin.make();
  headings_ = &plugin.headings();
}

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
  if (!terminated && starts(t, "End of test")) return;
  if (starts(t, "End of test ")) {
    std::string iso;
    sv before;
    if (split_time(t, &before, &iso) && before == "End of test") r.end = iso;
    sawEnd_ = true;
    return;
  }
  if (!reader_) return;
  Body body(*this, rec_);
  if (terminated)
    for (size_t i = 0; i < headings_->size(); i++)
      if (t == (*headings_)[i]) {
        reader_->heading(body, i);
        return;
      }
  reader_->line(body, s, t);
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
  const bool interruptLine = starts(s, kInterruptedStart);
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
        start_body();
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
      if (trim(s) == kSystemInformation) {
        phase_ = Phase::cpuinfo;
        step_ = Step::beforeCpuinfo;
        return;
      }
      if (!blank) body_line(s, terminated);
      return;
    case Phase::cpuinfo:
      lastEnd_ = next;
      if (step_ == Step::beforeCpuinfo) {
        if (s == kCpuinfoFrom) {
          step_ = Step::cpuinfo;
          text_.clear();
          textLines_ = 0;
        }
        return;
      }
      if (s == kVersionFrom) {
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
      if (starts(s, kNoteStart)) {
        rec_.hasNote = true;
        rec_.note = std::string(s.substr(kNoteStart.size()));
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
