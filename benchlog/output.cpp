#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace benchlog {

namespace {

using json = nlohmann::ordered_json;

// Logs may hold any bytes; JSON text must be UTF-8.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Whether any of the 8 bytes of x is c.
inline bool has_byte(uint64_t x, unsigned char c) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const uint64_t y = x ^ (ones * c);
  return ((y - ones) & ~y & high) != 0;
}

// Appends s as a CSV field: quoted when it holds a comma, quote or line
// end; a NUL byte becomes U+FFFD.
void append_csv(Text &out, std::string_view s) {
  bool quote = false, nul = false;
  size_t i = 0;
  for (uint64_t x; i + 8 <= s.size(); i += 8) {
    memcpy(&x, s.data() + i, 8);
    if (has_byte(x, ',') || has_byte(x, '"') || has_byte(x, '\r') || has_byte(x, '\n') ||
        has_byte(x, 0))
      break;
  }
  for (; i < s.size(); i++) {
    const char c = s[i];
    quote |= c == ',' || c == '"' || c == '\r' || c == '\n';
    nul |= c == '\0';
  }
  if (!quote && !nul) {
    out.append(s);
    return;
  }
  if (quote) out += '"';
  for (char c : s) {
    if (c == '\0') {
      out += kReplacement;
      continue;
    }
    if (c == '"') out += '"';
    out += c;
  }
  if (quote) out += '"';
}

std::string threads_text(const Figure &f) {
  if (f.threads == -2) return "team";
  if (f.threads < 0) return "";
  return std::to_string(f.threads);
}

// Keeps what a user may share: text cut to n characters.
std::string shorten(const std::string &s, size_t n) {
  if (s.size() <= n) return s;
  return s.substr(0, n - 3) + "...";
}

std::string record_name(const Entry &e) {
  const std::string &f = e.rec.file;
  const size_t slash = f.rfind('/');
  return (slash == std::string::npos ? f : f.substr(slash + 1)) + "#" + std::to_string(e.rec.index);
}

std::string machine_text(const Entry &e) {
  return visible(e.emulated ? e.machine.name + " [emulated]" : e.machine.name);
}

std::string value_text(double v) {
  char buf[64];
  if (std::fabs(v) >= 100 || v == 0)
    snprintf(buf, sizeof buf, "%.0f", v);
  else if (std::fabs(v) >= 10)
    snprintf(buf, sizeof buf, "%.1f", v);
  else if (std::fabs(v) >= 1)
    snprintf(buf, sizeof buf, "%.2f", v);
  else
    snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

std::string figure_label(const Figure &f) {
  std::string s = f.measurement;
  if (f.hasSize && f.measurement.find(number_text(f.size)) == std::string::npos) {
    s += ' ';
    s += number_text(f.size);
    if (f.sizeUnit) {
      s += ' ';
      s += f.sizeUnit;
    }
  }
  const std::string t = threads_text(f);
  if (!t.empty()) {
    if (f.threads == -2)
      s += ", team";
    else {
      std::string kind = f.threadKind ? f.threadKind : "threads";
      if (f.threads == 1) kind.pop_back();  // "1 thread", "1 worker"
      s += ", " + t + " " + kind;
    }
  }
  return s;
}

// JSON text written straight into a string, for the writers' figures: the
// same bytes as dump() of the json value, without building one.

// Whether none of the 8 bytes needs escaping or is outside ASCII.
inline bool plain8(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  const uint64_t control = (x - ones * 0x20) & ~x;  // some byte below 0x20
  const uint64_t q = x ^ (ones * '"'), bs = x ^ (ones * '\\');
  const uint64_t quote = (q - ones) & ~q, backslash = (bs - ones) & ~bs;
  return ((control | quote | backslash | x) & high) == 0;
}

void append_string(Text &out, std::string_view s) {
  const size_t start = out.size();
  out += '"';
  const char *p = s.data();
  const char *const end = p + s.size();
  while (p < end) {
    // Plain text in blocks of 8 bytes.
    const char *run = p;
    uint64_t block;
    while (end - p >= 8 && (memcpy(&block, p, 8), plain8(block))) p += 8;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 &&
           static_cast<unsigned char>(*p) < 0x80 && *p != '"' && *p != '\\')
      p++;
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c >= 0x80) {
          // UTF-8 checked and invalid bytes replaced as dump() does.
          out.resize(start);
          out += dump(json(std::string(s)));
          return;
        }
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
    }
  }
  out += '"';
}

void append_double(Text &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  // Whole numbers as dump() gives them ("12800.0"), without its shortest
  // digits search.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    char *p = buf;
    if (std::signbit(v)) *p++ = '-';
    // Room kept for the ".0".
    p = std::to_chars(p, buf + sizeof buf - 2, static_cast<long long>(std::fabs(v))).ptr;
    *p++ = '.';
    *p++ = '0';
    out.append(buf, p);
    return;
  }
  char *end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

template <class T>
void append_integer(Text &out, T v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// An object being written as text: o["key"] = value appends ,"key":value.
// It takes what figure_fields assigns to a json object.
class ObjectText {
 public:
  // open: the object starts here ("{" before the first key); else keys
  // follow others already written.
  explicit ObjectText(Text &out, bool open = false) : out_(out), open_(open) {}
  // Where the text of the key "value" starts and where the key after it
  // begins, for the figure shapes below (0: not seen).
  void track_value() { track_ = true; }
  size_t value_at() const { return valueAt_; }
  size_t after_value() const { return afterValue_; }
  class Slot {
   public:
    explicit Slot(Text &out) : out_(out) {}
    void operator=(bool v) { out_ += v ? "true" : "false"; }
    template <std::integral T>
    void operator=(T v) {
      append_integer(out_, v);
    }
    void operator=(double v) { append_double(out_, v); }
    void operator=(std::nullptr_t) { out_ += "null"; }
    void operator=(const char *v) { append_string(out_, v); }
    void operator=(const std::string &v) { append_string(out_, v); }
    void operator=(const json &v) { append_json(out_, v); }
    // The value's text is the caller's to write.
    Text &text() { return out_; }

   private:
    Text &out_;
  };
  // Keys are the code's own plain words: written as they are.
  template <size_t N>
  [[gnu::always_inline]] Slot operator[](const char (&key)[N]) {
    if (track_ && valueAt_ && !afterValue_) [[unlikely]]
      afterValue_ = out_.size();
    out_ += open_ ? '{' : ',';
    open_ = false;
    out_ += '"';
    out_.append(key, N - 1);
    out_.append("\":", 2);
    if (track_ && N == 6 && memcmp(key, "value", 5) == 0) valueAt_ = out_.size();
    return Slot(out_);
  }

 private:
  Text &out_;
  bool open_;
  bool track_ = false;
  size_t valueAt_ = 0, afterValue_ = 0;
};

}  // namespace

std::string visible(const std::string &s) {
  if (s.find('\0') == std::string::npos) return s;
  std::string out;
  for (char c : s)
    if (c == '\0')
      out += kReplacement;
    else
      out += c;
  return out;
}

namespace {

// A json value of either kind as JSON text; in an object the key `skip`
// (when not null) is left out, and the key "fields", when skipFieldsHost,
// has its own "host" left out.
template <class J>
void append_any(Text &out, const J &j, const char *skip = nullptr, bool skipFieldsHost = false) {
  switch (j.type()) {
    case J::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto &[k, v] : j.items()) {
        if (skip && k == skip) continue;
        if (!first) out += ',';
        first = false;
        append_string(out, k);
        out += ':';
        if (skipFieldsHost && k == "fields" && v.is_object())
          append_any(out, v, "host");
        else
          append_any(out, v);
      }
      out += '}';
      break;
    }
    case J::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto &v : j) {
        if (!first) out += ',';
        first = false;
        append_any(out, v);
      }
      out += ']';
      break;
    }
    case J::value_t::string:
      append_string(out, j.template get_ref<const std::string &>());
      break;
    case J::value_t::boolean:
      out += j.template get<bool>() ? "true" : "false";
      break;
    case J::value_t::number_integer:
      append_integer(out, j.template get<typename J::number_integer_t>());
      break;
    case J::value_t::number_unsigned:
      append_integer(out, j.template get<typename J::number_unsigned_t>());
      break;
    case J::value_t::number_float:
      append_double(out, j.template get<double>());
      break;
    default:
      out += j.dump(-1, ' ', false, J::error_handler_t::replace);
      break;
  }
}

}  // namespace

void append_json(Text &out, const json &j) { append_any(out, j); }

void append_json(std::string &out, const json &j) {
  Text t;
  append_json(t, j);
  out.append(t.data(), t.size());
}

void Text::grow(size_t n) {
  const size_t used = size();
  const size_t cap = std::max(used + n, 2 * static_cast<size_t>(cap_ - begin_) + 4096);
  std::unique_ptr<char[]> mem(new char[cap]);
  if (used) memcpy(mem.get(), begin_, used);
  mem_ = std::move(mem);
  begin_ = mem_.get();
  end_ = begin_ + used;
  cap_ = begin_ + cap;
}

std::string number_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Whole numbers as such (100000, not 1e+05); others as short as they read back.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The keys that open both a record and each of its figures, into a json
// object or straight into text (ObjectText).
template <class J>
static void identity_fields(J &j, const Entry &e) {
  const Record &r = e.rec;
  j["file"] = r.file;
  j["record"] = r.index;
  j["program"] = program_name(r.program);
  j["build"] = r.build;
  if (r.start.empty())
    j["start"] = nullptr;
  else
    j["start"] = r.start;
  if (r.end.empty())
    j["end"] = nullptr;
  else
    j["end"] = r.end;
  j["machine_key"] = e.machine.key;
  j["machine"] = e.machine.name;
  j["verdict"] = verdict_name(e.printed);
}

static json identity(const Entry &e) {
  json j = json::object();
  identity_fields(j, e);
  return j;
}

// What share-safe output leaves out of the note: the fields that name the
// host (after the last " | ").
static std::string share_safe_note(const std::string &note) {
  const size_t bar = note.rfind(" | ");
  if (bar == std::string::npos) return note;
  std::string out = note.substr(0, bar + 3);
  std::string_view rest = std::string_view(note).substr(bar + 3);
  bool first = true;
  while (!rest.empty()) {
    const size_t sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    // A quoted value may hold blanks.
    if (word.find("=\"") != std::string_view::npos) {
      const size_t open = rest.find('"');
      const size_t close = rest.find('"', open + 1);
      word = rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1);
    }
    rest.remove_prefix(std::min(rest.size(), word.size()));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (word.substr(0, 5) == "host=") continue;
    if (!first) out += ' ';
    out.append(word);
    first = false;
  }
  return out;
}

// The index entry as the runner wrote it, key order kept.
static json run_json(const Entry &e, bool shareSafe) {
  if (e.run.is_null()) return nullptr;
  json run = json::parse(e.run.dump());
  if (shareSafe && run.is_object()) {
    run.erase("host");
    if (run.contains("fields") && run["fields"].is_object()) run["fields"].erase("host");
  }
  return run;
}

namespace {

// The JSON strings of the last few texts written through it (a record's
// cpuinfo and version, which repeat from record to record of a machine),
// so that a repeated one is copied, not escaped again.
class TextCache {
 public:
  // Appends the JSON string of s, or of edit(s) when edit is not null.
  void append(Text &out, const std::string &s, std::string (*edit)(const std::string &)) {
    if (s.size() < kShortest) {
      append_string(out, edit ? edit(s) : s);
      return;
    }
    for (Slot &slot : slots_)
      if (slot.edit == edit && slot.source == s) {
        out += slot.text;
        return;
      }
    Slot &slot = slots_[next_];
    next_ = (next_ + 1) % kSlots;
    slot.source = s;
    slot.edit = edit;
    slot.text.clear();
    append_string(slot.text, edit ? edit(s) : s);
    out += slot.text;
  }

 private:
  static constexpr size_t kSlots = 4, kShortest = 64;
  struct Slot {
    std::string source;
    std::string (*edit)(const std::string &) = nullptr;
    Text text;
  };
  Slot slots_[kSlots];
  size_t next_ = 0;
};

}  // namespace

// The keys of a record after those of identity(), as figure_fields below.
template <class J>
static void record_fields(J &j, const Entry &e, bool shareSafe) {
  const Record &r = e.rec;
  j["interrupted"] = r.interrupted;
  j["emulated"] = e.emulated;
  if (!r.hasNote)
    j["note"] = nullptr;
  else if (shareSafe)
    j["note"] = share_safe_note(r.note);
  else
    j["note"] = r.note;
  if constexpr (std::is_same_v<J, ObjectText>) {
    // The same text, without the json values.
    Text &t = j["fields"].text();
    t += '{';
    bool first = true;
    for (const auto &[k, v] : e.fields) {
      if (shareSafe && k == "host") continue;
      if (!first) t += ',';
      first = false;
      append_string(t, k);
      t += ':';
      append_string(t, v);
    }
    t += '}';
    Text &run = j["run"].text();
    if (e.run.is_null())
      run += "null";
    else
      append_any(run, e.run, shareSafe ? "host" : nullptr, shareSafe && e.run.is_object());
  } else {
    json fields = json::object();
    for (const auto &[k, v] : e.fields)
      if (!shareSafe || k != "host") fields[k] = v;
    j["fields"] = fields;
    j["run"] = run_json(e, shareSafe);
  }
  if constexpr (std::is_same_v<J, ObjectText>) {
    static thread_local TextCache cpuinfo, version;
    cpuinfo.append(j["cpuinfo"].text(), r.cpuinfo, shareSafe ? share_safe_cpuinfo : nullptr);
    version.append(j["version"].text(), r.version, shareSafe ? share_safe_version : nullptr);
  } else {
    if (shareSafe)
      j["cpuinfo"] = share_safe_cpuinfo(r.cpuinfo);
    else
      j["cpuinfo"] = r.cpuinfo;
    if (shareSafe)
      j["version"] = share_safe_version(r.version);
    else
      j["version"] = r.version;
  }
  j["derived_verdict"] = verdict_name(e.derived);
  if (e.passNote.empty())
    j["check_note"] = nullptr;
  else
    j["check_note"] = e.passNote;
}

json record_json(const Entry &e, bool shareSafe) {
  json j = identity(e);
  record_fields(j, e, shareSafe);
  return j;
}

// The keys of a figure after those of identity(), into a json object or
// straight into text (ObjectText): one list for both.
//
// figure_json's object: identity(), "emulated", then these.  In the JSON
// Lines form a figure has only these: its record's keys are on its line.
template <class J>
static void figure_fields(J &j, const Figure &f) {
  j["measurement"] = f.measurement;
  j["size"] = f.hasSize ? json(f.size) : json(nullptr);
  if (f.sizeUnit)
    j["size_unit"] = f.sizeUnit;
  else
    j["size_unit"] = nullptr;
  j["size_bytes"] = f.sizeBytes >= 0 ? json(f.sizeBytes) : json(nullptr);
  if (f.threads == -2)
    j["threads"] = "team";
  else if (f.threads >= 0)
    j["threads"] = f.threads;
  else
    j["threads"] = nullptr;
  if (f.threadKind)
    j["thread_kind"] = f.threadKind;
  else
    j["thread_kind"] = nullptr;
  j["value"] = std::isfinite(f.value) ? json(f.value) : json(nullptr);
  j["unit"] = f.unit;
  if (f.ops >= 0) j["ops"] = f.ops;
  if (f.loop) j["loop"] = f.loop;
  if (f.dataType) j["data_type"] = f.dataType;
  if (f.stride >= 0) j["stride"] = f.stride;
  if (f.workers >= 0) j["workers"] = f.workers;
}

json figure_json(const Entry &e, const Figure &f) {
  json j = identity(e);
  j["emulated"] = e.emulated;
  figure_fields(j, f);
  return j;
}

// Appends the record as record_json gives it.
static void append_record(Text &out, const Entry &e, bool shareSafe) {
  ObjectText o(out, true);
  identity_fields(o, e);
  record_fields(o, e, shareSafe);
  out += '}';
}

// A figure's text without its value, its shape, follows from the figure's
// other fields alone, and those repeat from record to record of a build.
// The JSON writer keeps each shape it has seen once (up to a bound, so
// that memory stays flat whatever the log) and writes a figure as its
// shape's text around its value.
class FigureShapes {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  // Starts the figures of a record of program p: its figures are most
  // likely those of the shapes of p's last record, in the same order.
  // Starts the figures of a record of program p: they are most likely
  // those of an earlier record, in the same order, so each shape keeps
  // the one that followed it, and each program the first of its last
  // record.
  void begin_record(Program p) {
    const size_t i = static_cast<size_t>(p);
    if (i >= first_.size()) first_.resize(i + 1, kNone);
    first_at_ = &first_[i];
    last_ = nullptr;
  }
  // The number of f's shape, made when new; kNone once the table is full.
  uint32_t find(const Figure &f) {
    uint32_t *hint = last_ ? &last_->next : first_at_;
    uint32_t id = *hint;
    if (id == kNone || !same(*shapes_[id], f)) {
      id = look_up(f);
      *hint = id;
    }
    last_ = id == kNone ? nullptr : shapes_[id].get();
    if (!last_) first_at_ = &none_;  // what follows a figure not kept is not known
    return id;
  }
  uint32_t look_up(const Figure &f) {
    key_of(f);
    const auto it = index_.find(key_);
    if (it != index_.end()) return it->second;
    if (shapes_.size() >= kMaxShapes || bytes_ >= kMaxBytes) return kNone;
    scratch_.clear();
    ObjectText o(scratch_);
    o.track_value();
    figure_fields(o, f);
    const size_t after = o.after_value() ? o.after_value() : scratch_.size();
    Shape s;
    s.before.assign(scratch_.data(), o.value_at());
    s.after.assign(scratch_.data() + after, scratch_.size() - after);
    s.figure = f;
    s.figure.value = 0;
    s.original = {f.sizeUnit, f.threadKind, f.unit, f.loop, f.dataType};
    s.sizeUnit = copy(f.sizeUnit, &s.figure.sizeUnit);
    s.threadKind = copy(f.threadKind, &s.figure.threadKind);
    s.unit = copy(f.unit, &s.figure.unit);
    s.loop = copy(f.loop, &s.figure.loop);
    s.dataType = copy(f.dataType, &s.figure.dataType);
    bytes_ += 2 * key_.size() + s.before.size() + s.after.size() + sizeof s;
    const uint32_t id = static_cast<uint32_t>(shapes_.size());
    shapes_.push_back(std::make_unique<Shape>(std::move(s)));
    // The copies' texts moved with the strings that hold them, unless
    // kept inside the string object (short ones): point again.
    Shape &kept = *shapes_.back();
    point(kept.sizeUnit, &kept.figure.sizeUnit);
    point(kept.threadKind, &kept.figure.threadKind);
    point(kept.unit, &kept.figure.unit);
    point(kept.loop, &kept.figure.loop);
    point(kept.dataType, &kept.figure.dataType);
    index_.emplace(key_, id);
    return id;
  }
  // Appends the figure of shape id and value v after the keys of its
  // record (the text starts with ",").
  void append_after_head(Text &out, uint32_t id, double v) const {
    const Shape &s = *shapes_[id];
    out += s.before;
    append_double(out, v);
    out += s.after;
    out += '}';
  }
  // Appends it as an object of its own (the JSON Lines form).
  void append_alone(Text &out, uint32_t id, double v) const {
    const Shape &s = *shapes_[id];
    out += '{';
    out.append(s.before.data() + 1, s.before.size() - 1);
    append_double(out, v);
    out += s.after;
    out += '}';
  }

 private:
  static constexpr size_t kMaxShapes = size_t(1) << 16, kMaxBytes = size_t(4) << 20;
  struct Shape {
    std::string before, after;  // the text up to the value, and after it
    // The figure's fields but the value, its texts pointing to the copies
    // below.
    Figure figure;
    std::string sizeUnit, threadKind, unit, loop, dataType;
    struct {
      const char *sizeUnit, *threadKind, *unit, *loop, *dataType;
    } original;
    uint32_t next = kNone;  // the shape that last came after this one
  };
  static std::string copy(const char *s, const char **to) {
    if (!s) {
      *to = nullptr;
      return {};
    }
    return s;
  }
  static void point(const std::string &s, const char **to) {
    if (*to) *to = s.c_str();
  }
  // a: the copy; original: the text it was copied from.  The figures'
  // texts are those of the programs' tables (constants), so the same
  // pointer is the same text.
  static bool same_text(const char *a, const char *original, const char *b) {
    if (!a || !b) return a == b;
    return b == original || strcmp(a, b) == 0;
  }
  template <class T>
  static bool same_bits(const T &a, const T &b) {
    return memcmp(&a, &b, sizeof a) == 0;
  }
  // Whether f's fields but the value are those of s: the fields key_of
  // reads, compared as its key compares them.
  static bool same(const Shape &s, const Figure &f) {
    const Figure &g = s.figure;
    return g.measurement.size() == f.measurement.size() &&
           memcmp(g.measurement.data(), f.measurement.data(), f.measurement.size()) == 0 &&
           same_bits(g.size, f.size) && g.hasSize == f.hasSize &&
           same_text(g.sizeUnit, s.original.sizeUnit, f.sizeUnit) && g.sizeBytes == f.sizeBytes &&
           g.threads == f.threads && same_text(g.threadKind, s.original.threadKind, f.threadKind) &&
           same_text(g.unit, s.original.unit, f.unit) && g.ops == f.ops &&
           same_text(g.loop, s.original.loop, f.loop) &&
           same_text(g.dataType, s.original.dataType, f.dataType) && g.stride == f.stride &&
           g.workers == f.workers;
  }
  template <class T>
  void raw(const T &v) {
    key_.append(reinterpret_cast<const char *>(&v), sizeof v);
  }
  void str(const char *s) {
    const size_t n = s ? strlen(s) : ~size_t(0);
    raw(n);
    if (s) key_.append(s, n);
  }
  // Every field figure_fields writes but the value.
  void key_of(const Figure &f) {
    key_.clear();
    raw(f.measurement.size());
    key_ += f.measurement;
    raw(f.size);
    raw(f.hasSize);
    str(f.sizeUnit);
    raw(f.sizeBytes);
    raw(f.threads);
    str(f.threadKind);
    str(f.unit);
    raw(f.ops);
    str(f.loop);
    str(f.dataType);
    raw(f.stride);
    raw(f.workers);
  }
  std::string key_;
  Text scratch_;
  std::vector<std::unique_ptr<Shape>> shapes_;
  std::vector<uint32_t> first_ = std::vector<uint32_t>(1, kNone);
  uint32_t *first_at_ = &first_[0];
  uint32_t none_ = kNone;  // a hint slot that is written and never used
  Shape *last_ = nullptr;  // the shape of the record's last figure
  std::unordered_map<std::string, uint32_t> index_;
  size_t bytes_ = 0;
};

namespace {

template <class T>
void put_raw(Text &out, const T &v) {
  out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

template <class T>
T get_raw(const char *&p) {
  T v;
  memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

constexpr size_t kOutChunk = size_t(1) << 20;

}  // namespace

// What the thinned lines form keeps of its series (see output.h).
struct JsonWriter::Thin {
  // A record that may be written at the end: its figures as keep_figures
  // gives them, and for a series' latest the record object's text.
  struct Held {
    std::string start, suite;
    long order = -1;
    bool written = false, passed = true;
    Text record, figures;
    void swap(Held &o) noexcept {
      start.swap(o.start);
      suite.swap(o.suite);
      std::swap(order, o.order);
      std::swap(written, o.written);
      std::swap(passed, o.passed);
      record.swap(o.record);
      figures.swap(o.figures);
    }
  };
  // The latest record of a run date: its figures, in as little memory as
  // they take.
  struct Dated {
    std::string start;
    long order = -1;
    bool written = false;
    std::string figures;
  };
  struct Series {
    std::string key;  // the "series" object's text
    long records = 0, written = 0, notPassed = 0, writtenNotPassed = 0;
    std::string firstStart;
    std::map<std::string, long> suites;  // of the records not written
    Held latest;
    std::map<std::string, Dated> dates;  // by run date
  };
  size_t keep = 0;
  long order = 0;
  std::unordered_map<std::string, size_t> index;
  std::vector<std::unique_ptr<Series>> series;
  Held scratch;
  Text key;
  std::string cpus;
};

// The document's figures wait in held_ (and the temporary file) as one
// block per record: its length, the keys the record's figures share as
// text, the number of figures, then per figure its shape and value, or,
// for a shape the table could not take, kNone and the figure's own text.

JsonWriter::JsonWriter(FILE *out, bool shareSafe, Form form, size_t memoryLimit, size_t chunk)
    : out_(out),
      shareSafe_(shareSafe),
      form_(form),
      memoryLimit_(memoryLimit),
      chunk_(chunk),
      shapes_(std::make_unique<FigureShapes>()) {
  char head[80];
  snprintf(head, sizeof head, "{\"schema_version\": 1, \"share_safe\": %s%s",
           shareSafe ? "true" : "false", form == Form::lines ? "}\n" : ",\n\"records\": [");
  text_ += head;
}

JsonWriter::~JsonWriter() {
  if (figures_) fclose(figures_);
}

void JsonWriter::flush_text() {
  if (!text_.empty()) fwrite(text_.data(), 1, text_.size(), out_);
  text_.clear();
}

// Moves the figures held in memory to the temporary file (made on first use).
void JsonWriter::spill() {
  if (failed()) {
    held_.clear();
    return;
  }
  const char *env = getenv("TMPDIR");
  const std::string dir = env && *env ? env : "/tmp";
  if (!figures_) {
    std::string name = dir + "/benchlog-figures-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
      error_ = "no temporary file for the figures in " + dir + ": " + strerror(errno);
      held_.clear();
      return;
    }
    unlink(name.c_str());
    figures_ = fdopen(fd, "w+");
    if (!figures_) {
      error_ = "no temporary file for the figures in " + dir + ": " + strerror(errno);
      close(fd);
      held_.clear();
      return;
    }
  }
  if (fwrite(held_.data(), 1, held_.size(), figures_) != held_.size() || fflush(figures_) != 0) {
    error_ = "the figures' temporary file in " + dir + " could not be written: " + strerror(errno);
    fclose(figures_);
    figures_ = nullptr;
  }
  held_.clear();
}

void JsonWriter::set_thin(size_t n) {
  thin_ = std::make_unique<Thin>();
  thin_->keep = n;
}

// A record's figures kept compactly: their count, then per figure its shape
// and value, or kNone and the figure's text after its first key's comma.
void JsonWriter::keep_figures(Text &out, const Entry &e) {
  put_raw(out, uint64_t(e.rec.figures.size()));
  shapes_->begin_record(e.rec.program);
  for (const Figure &f : e.rec.figures) {
    const uint32_t shape = shapes_->find(f);
    put_raw(out, shape);
    if (shape != FigureShapes::kNone) {
      put_raw(out, f.value);
    } else {
      head_.clear();
      ObjectText o(head_);
      figure_fields(o, f);
      put_raw(out, uint64_t(head_.size()));
      out += head_;
    }
  }
}

// Appends kept figures as the lines form writes them, without the brackets.
void JsonWriter::append_kept_figures(std::string_view kept) {
  const char *p = kept.data();
  const uint64_t n = get_raw<uint64_t>(p);
  for (uint64_t i = 0; i < n; i++) {
    if (i) text_ += ',';
    const uint32_t shape = get_raw<uint32_t>(p);
    if (shape != FigureShapes::kNone) {
      shapes_->append_alone(text_, shape, get_raw<double>(p));
    } else {
      const uint64_t size = get_raw<uint64_t>(p);
      text_ += '{';
      text_.append(p + 1, size - 1);
      text_ += '}';
      p += size;
    }
  }
}

// The CPU count of a series as a reader of the record object takes it
// (Python's int() of the text): blanks around it, a sign, digits with
// single underscores between them, as its plain decimal text; null
// (false) when the text is no such number.  Text with bytes beyond ASCII
// is kept as it is.
static bool cpus_number(const std::string &text, std::string *number) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      *number = text;
      return true;
    }
  size_t b = 0, e = text.size();
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (b < e && blank(text[b])) b++;
  while (e > b && blank(text[e - 1])) e--;
  bool negative = false;
  if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
  std::string digits;
  for (size_t i = b; i < e; i++) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (!digits.empty() || c != '0') digits += c;
    } else if (!(c == '_' && i > b && i + 1 < e && text[i - 1] >= '0' && text[i - 1] <= '9' &&
                 text[i + 1] >= '0' && text[i + 1] <= '9')) {
      return false;
    }
  }
  if (b == e) return false;
  *number = digits.empty() ? "0" : (negative ? "-" : "") + digits;
  return true;
}

void JsonWriter::add_thin(const Entry &e) {
  Thin &t = *thin_;
  Thin::Held &h = t.scratch;
  const std::string &start = e.rec.start;
  // The series: the keys that tell it from the others, as text.
  t.key.clear();
  {
    ObjectText o(t.key, true);
    o["program"] = program_name(e.rec.program);
    o["machine_key"] = e.machine.key;
    o["build"] = e.rec.build;
    o["emulated"] = e.emulated;
    // Share-safe output has no host, and neither has its series; an empty
    // host is none.
    const auto host = shareSafe_ ? e.fields.end() : e.fields.find("host");
    if (host == e.fields.end() || host->second.empty())
      o["host"] = nullptr;
    else
      o["host"] = host->second;
    const auto cpus = e.fields.find("cpus");
    if (cpus == e.fields.end() || !cpus_number(cpus->second, &t.cpus))
      o["cpus"] = nullptr;
    else
      o["cpus"] = t.cpus;
    t.key += '}';
  }
  const std::string_view keyText(t.key.data(), t.key.size());
  auto found = t.index.find(std::string(keyText));
  if (found == t.index.end()) {
    found = t.index.emplace(std::string(keyText), t.series.size()).first;
    t.series.push_back(std::make_unique<Thin::Series>());
    t.series.back()->key = std::string(keyText);
    t.series.back()->firstStart = start;
  }
  Thin::Series &s = *t.series[found->second];
  // As a reader of the record object decides it: printed OK and derived
  // OK, or derived OK with a note that explains the printed verdict.
  const bool derivedOk = std::string_view(verdict_name(e.derived)) == "OK";
  h.passed =
      derivedOk && (std::string_view(verdict_name(e.printed)) == "OK" || !e.passNote.empty());
  h.start = start;
  h.order = t.order++;
  const auto suite = e.fields.find("suite");
  h.suite = suite == e.fields.end() ? std::string() : suite->second;
  h.record.clear();
  append_record(h.record, e, shareSafe_);
  h.figures.clear();
  keep_figures(h.figures, e);
  h.written = s.records < static_cast<long>(t.keep) ||
              (!h.passed && s.notPassed < static_cast<long>(t.keep));
  s.records++;
  if (!h.passed) s.notPassed++;
  if (start < s.firstStart) s.firstStart = start;
  if (h.written) {
    text_ += "{\"record\":";
    text_ += h.record;
    text_ += ",\"figures\":[";
    append_kept_figures({h.figures.data(), h.figures.size()});
    text_ += "]}\n";
    s.written++;
    if (!h.passed) s.writtenNotPassed++;
  } else if (!h.suite.empty()) {
    s.suites[h.suite]++;
  }
  Thin::Dated &dated = s.dates[start.substr(0, std::min<size_t>(10, start.size()))];
  if (dated.order < 0 || start >= dated.start) {
    dated.start = start;
    dated.order = h.order;
    dated.written = h.written;
    // A record written already is not written again: nothing of it is kept.
    if (h.written)
      std::string().swap(dated.figures);
    else
      dated.figures.assign(h.figures.data(), h.figures.size());
  }
  if (s.latest.order < 0 || start >= s.latest.start) {
    s.latest.swap(h);
    if (s.latest.written) {
      Text().swap(s.latest.record);
      Text().swap(s.latest.figures);
    }
  }
}

void JsonWriter::finish_thin() {
  Thin &t = *thin_;
  for (const auto &sp : t.series) {
    Thin::Series &s = *sp;
    const Thin::Held &latest = s.latest;
    const bool atEnd = !latest.written;
    if (atEnd) {
      text_ += "{\"record\":";
      text_ += latest.record;
      text_ += ",\"figures\":[";
      append_kept_figures({latest.figures.data(), latest.figures.size()});
      text_ += "]}\n";
      if (!latest.suite.empty() && --s.suites[latest.suite] == 0) s.suites.erase(latest.suite);
    }
    // The other dates' latest figures, in the order their records came.
    std::vector<const Thin::Dated *> dates;
    for (const auto &[date, held] : s.dates)
      if (!held.written && held.order != latest.order) dates.push_back(&held);
    std::sort(dates.begin(), dates.end(),
              [](const Thin::Dated *a, const Thin::Dated *b) { return a->order < b->order; });
    for (const Thin::Dated *held : dates) {
      text_ += "{\"series\":";
      text_ += s.key;
      text_ += ",\"start\":";
      append_string(text_, held->start);
      text_ += ",\"figures\":[";
      append_kept_figures(held->figures);
      text_ += "]}\n";
      if (text_.size() >= chunk_) flush_text();
    }
    const long leftOut = s.records - s.written - (atEnd ? 1 : 0);
    if (leftOut > 0) {
      const long notPassed = s.notPassed - s.writtenNotPassed - (atEnd && !latest.passed ? 1 : 0);
      text_ += "{\"series\":";
      text_ += s.key;
      ObjectText o(text_);
      o["left_out"] = leftOut;
      o["not_passed"] = notPassed;
      o["first_start"] = s.firstStart;
      Text &suites = o["suites"].text();
      suites += '{';
      bool first = true;
      for (const auto &[suite, n] : s.suites) {
        if (!first) suites += ',';
        first = false;
        append_string(suites, suite);
        suites += ':';
        append_integer(suites, n);
      }
      suites += '}';
      text_ += "}\n";
    }
    if (text_.size() >= chunk_) flush_text();
  }
  t.series.clear();
  t.index.clear();
}

void JsonWriter::add(const Entry &e) {
  if (thin_) {
    add_thin(e);
  } else if (form_ == Form::lines) {
    text_ += "{\"record\":";
    append_record(text_, e, shareSafe_);
    text_ += ",\"figures\":[";
    shapes_->begin_record(e.rec.program);
    bool first = true;
    for (const Figure &f : e.rec.figures) {
      if (!first) text_ += ',';
      first = false;
      const uint32_t id = shapes_->find(f);
      if (id != FigureShapes::kNone) {
        shapes_->append_alone(text_, id, f.value);
      } else {
        ObjectText o(text_, true);
        figure_fields(o, f);
        text_ += '}';
      }
    }
    text_ += "]}\n";
  } else {
    text_ += records_ ? ",\n" : "\n";
    append_record(text_, e, shareSafe_);
    if (!failed() && !e.rec.figures.empty()) {
      const size_t start = held_.size();
      put_raw(held_, uint64_t(0));  // the block's length, set below
      head_.clear();
      ObjectText id(head_, true);
      identity_fields(id, e);
      id["emulated"] = e.emulated;
      put_raw(held_, uint64_t(head_.size()));
      held_ += head_;
      keep_figures(held_, e);
      const uint64_t length = held_.size() - start - sizeof(uint64_t);
      memcpy(held_.data() + start, &length, sizeof length);
      figureCount_ += static_cast<long>(e.rec.figures.size());
      if (held_.size() >= memoryLimit_) spill();
    }
  }
  records_++;
  if (text_.size() >= chunk_) flush_text();
}

// Writes the figures of the whole blocks in [p, end); returns where the
// first block that is not whole starts.
const char *JsonWriter::write_figures(const char *p, const char *end) {
  while (static_cast<size_t>(end - p) >= sizeof(uint64_t)) {
    const char *q = p;
    const uint64_t length = get_raw<uint64_t>(q);
    if (static_cast<uint64_t>(end - q) < length) break;
    p = q + length;
    const uint64_t headSize = get_raw<uint64_t>(q);
    const char *head = q;
    q += headSize;
    const uint64_t n = get_raw<uint64_t>(q);
    for (uint64_t i = 0; i < n; i++) {
      text_ += written_ ? ",\n" : "\n";
      written_++;
      text_.append(head, headSize);
      const uint32_t shape = get_raw<uint32_t>(q);
      if (shape != FigureShapes::kNone) {
        shapes_->append_after_head(text_, shape, get_raw<double>(q));
      } else {
        const uint64_t size = get_raw<uint64_t>(q);
        text_.append(q, size);
        q += size;
        text_ += '}';
      }
    }
    if (text_.size() >= kOutChunk) flush_text();
  }
  return p;
}

bool JsonWriter::finish() {
  if (form_ == Form::document) {
    text_ += "\n],\n\"figures\": [";
    if (figures_ && !failed()) {
      rewind(figures_);
      std::vector<char> buf(kOutChunk);
      size_t have = 0;
      for (;;) {
        if (have == buf.size()) buf.resize(2 * buf.size());  // a block larger than buf
        const size_t n = fread(buf.data() + have, 1, buf.size() - have, figures_);
        have += n;
        const char *rest = write_figures(buf.data(), buf.data() + have);
        const size_t used = static_cast<size_t>(rest - buf.data());
        memmove(buf.data(), rest, have - used);
        have -= used;
        if (n == 0) break;
      }
      if (ferror(figures_))
        error_ =
            std::string("the figures' temporary file could not be read back: ") + strerror(errno);
      else if (have)
        error_ = "the figures' temporary file could not be read back: it ended early";
    }
    write_figures(held_.data(), held_.data() + held_.size());
    held_.clear();
    text_ += "\n]}\n";
  } else if (thin_) {
    finish_thin();
  }
  flush_text();
  return !failed();
}

CsvWriter::CsvWriter(FILE *out, size_t chunk) : out_(out), chunk_(chunk) {
  text_ +=
      "file,record,program,build,start,end,machine_key,machine,measurement,size,size_unit,"
      "size_bytes,threads,thread_kind,value,unit,verdict,emulated\n";
  if (!chunk_) finish();
}

void CsvWriter::finish() {
  if (!text_.empty()) fwrite(text_.data(), 1, text_.size(), out_);
  text_.clear();
}

void CsvWriter::add(const Entry &e) {
  const Record &r = e.rec;
  // The part of the line every figure of the record shares.
  Text head;
  append_csv(head, r.file);
  head += ',';
  append_integer(head, r.index);
  head += ',';
  head += program_name(r.program);
  head += ',';
  append_csv(head, r.build);
  head += ',';
  append_csv(head, r.start);
  head += ',';
  append_csv(head, r.end);
  head += ',';
  append_csv(head, e.machine.key);
  head += ',';
  append_csv(head, e.machine.name);
  head += ',';
  std::string tail = ",";
  tail += verdict_name(e.printed);
  tail += e.emulated ? ",true\n" : ",false\n";
  for (const Figure &f : r.figures) {
    text_ += head;
    append_csv(text_, f.measurement);
    text_ += ',';
    if (f.hasSize) text_ += number_text(f.size);
    text_ += ',';
    if (f.sizeUnit) text_ += f.sizeUnit;
    text_ += ',';
    if (f.sizeBytes >= 0) append_integer(text_, f.sizeBytes);
    text_ += ',';
    if (f.threads == -2)
      text_ += "team";
    else if (f.threads >= 0)
      append_integer(text_, f.threads);
    text_ += ',';
    if (f.threadKind) text_ += f.threadKind;
    text_ += ',';
    text_ += number_text(f.value);
    text_ += ',';
    text_ += f.unit;
    text_ += tail;
  }
  if (text_.size() >= chunk_) finish();
}

void list_heading(FILE *out) {
  fprintf(out, "%-16s %-10s %-29s %-19s %-30s %-10s %s\n", "record", "program", "build", "start",
          "machine", "verdict", "note");
}

void list_line(FILE *out, const Entry &e) {
  std::string human;
  note_fields(e.rec.note, &human, nullptr);
  const std::string note = e.rec.hasNote ? visible(shorten(human, 48)) : "-";
  fprintf(out, "%-16s %-10s %-29s %-19s %-30s %-10s %s\n", record_name(e).c_str(),
          program_name(e.rec.program), visible(e.rec.build).c_str(),
          e.rec.start.empty() ? "-" : e.rec.start.c_str(), machine_text(e).c_str(),
          verdict_name(e.printed), note.c_str());
}

void show_record(FILE *out, const Entry &e) {
  const Record &r = e.rec;
  fprintf(out, "%s  %s %s  %s  %s  %s%s\n", record_name(e).c_str(), program_name(r.program),
          visible(r.build).c_str(), r.start.empty() ? "-" : r.start.c_str(),
          machine_text(e).c_str(), verdict_name(e.printed), r.interrupted ? " (interrupted)" : "");
  // Rows: size and threads; columns: measurements, in the order printed.
  std::vector<std::string> cols, colUnits, rows;
  std::map<std::pair<std::string, std::string>, double> cell;
  for (const Figure &f : r.figures) {
    std::string row;
    // A size the heading already names stays in the column.
    if (f.hasSize && f.measurement.find(number_text(f.size)) == std::string::npos)
      row = std::string(f.sizeUnit) == "N" ? "N " + number_text(f.size)
                                           : number_text(f.size) + " " + f.sizeUnit;
    const std::string t = threads_text(f);
    if (!t.empty()) {
      if (!row.empty()) row += ", ";
      std::string kind = f.threadKind ? f.threadKind : "threads";
      if (f.threads == 1) kind.pop_back();
      row += f.threads == -2 ? "team" : t + " " + kind;
    }
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    if (std::find(cols.begin(), cols.end(), f.measurement) == cols.end()) {
      cols.push_back(f.measurement);
      colUnits.push_back(f.unit);
    }
    cell[{row, f.measurement}] = f.value;
  }
  if (r.figures.empty()) {
    fputs("  (no figures)\n\n", out);
    return;
  }
  size_t rowWidth = 4;
  for (const auto &row : rows) rowWidth = std::max(rowWidth, row.size());
  std::vector<size_t> widths;
  for (size_t c = 0; c < cols.size(); c++)
    widths.push_back(std::max<size_t>({8, cols[c].size(), colUnits[c].size()}));
  fprintf(out, "  %-*s", static_cast<int>(rowWidth), "");
  for (size_t c = 0; c < cols.size(); c++)
    fprintf(out, " %*s", static_cast<int>(widths[c]), cols[c].c_str());
  fprintf(out, "\n  %-*s", static_cast<int>(rowWidth), "");
  for (size_t c = 0; c < cols.size(); c++)
    fprintf(out, " %*s", static_cast<int>(widths[c]), colUnits[c].c_str());
  fputc('\n', out);
  for (const auto &row : rows) {
    fprintf(out, "  %-*s", static_cast<int>(rowWidth), row.c_str());
    for (size_t c = 0; c < cols.size(); c++) {
      auto it = cell.find({row, cols[c]});
      fprintf(out, " %*s", static_cast<int>(widths[c]),
              it == cell.end() ? "" : value_text(it->second).c_str());
    }
    fputc('\n', out);
  }
  fputc('\n', out);
}

double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b) {
  const size_t n1 = a.size(), n2 = b.size(), n = n1 + n2;
  if (n1 == 0 || n2 == 0) return NAN;
  // Ranks of the pooled values, ties given their mean rank.
  std::vector<std::pair<double, bool>> pooled;
  for (double v : a) pooled.push_back({v, true});
  for (double v : b) pooled.push_back({v, false});
  std::sort(pooled.begin(), pooled.end(),
            [](const auto &x, const auto &y) { return x.first < y.first; });
  double rankSum = 0, tieTerm = 0;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && pooled[j].first == pooled[i].first) j++;
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (size_t k = i; k < j; k++)
      if (pooled[k].second) rankSum += rank;
    const double t = static_cast<double>(j - i);
    tieTerm += t * t * t - t;
    i = j;
  }
  const double m1 = static_cast<double>(n1), m2 = static_cast<double>(n2);
  const double u1 = rankSum - m1 * (m1 + 1) / 2;
  const double u = std::max(u1, m1 * m2 - u1);
  if (tieTerm == 0 && n <= 50) {
    // Exact: count[i][j][k], the orderings of i values of a and j of b
    // whose U (pairs with a's value above b's) is k, built up by the last
    // value being one of a (k grows by j) or one of b.
    const size_t top = n1 * n2;
    std::vector<std::vector<std::vector<double>>> count(
        n1 + 1, std::vector<std::vector<double>>(n2 + 1, std::vector<double>(top + 1, 0)));
    for (size_t i = 0; i <= n1; i++)
      for (size_t j = 0; j <= n2; j++) {
        if (i == 0 || j == 0) {
          count[i][j][0] = 1;
          continue;
        }
        for (size_t k = 0; k <= i * j; k++)
          count[i][j][k] = (k >= j ? count[i - 1][j][k - j] : 0) + count[i][j - 1][k];
      }
    double atLeast = 0, all = 0;
    for (size_t k = 0; k <= top; k++) {
      all += count[n1][n2][k];
      if (static_cast<double>(k) >= u) atLeast += count[n1][n2][k];
    }
    return std::min(1.0, 2 * atLeast / all);
  }
  // Normal approximation, with the tie correction of the variance and a
  // continuity correction.
  const double nn = static_cast<double>(n);
  const double sigma = std::sqrt(m1 * m2 / 12 * ((nn + 1) - tieTerm / (nn * (nn - 1))));
  if (!(sigma > 0)) return 1;
  const double z = (u - m1 * m2 / 2 - 0.5) / sigma;
  return std::clamp(std::erfc(z / std::sqrt(2.0)), 0.0, 1.0);
}

std::string three_digits(double v) {
  if (!std::isfinite(v)) return number_text(v);
  if (v == 0) return "0";
  const double a = std::fabs(v);
  char buf[64];
  if (a >= 100) {
    snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    int decimals = 2 - static_cast<int>(std::floor(std::log10(a)));
    // 9.996 rounds to 10.0, not 10.00.
    char probe[64];
    snprintf(probe, sizeof probe, "%.*f", decimals, a);
    if (std::log10(std::atof(probe)) >= 3 - decimals) decimals = std::max(0, decimals - 1);
    snprintf(buf, sizeof buf, "%.*f", decimals, v);
  }
  return buf;
}

std::string field_value(const Entry &e, const std::string &name) {
  const Record &r = e.rec;
  if (name == "file") return r.file;
  if (name == "record") return std::to_string(r.index);
  if (name == "program") return program_name(r.program);
  if (name == "build") return r.build;
  if (name == "start") return r.start;
  if (name == "end") return r.end;
  if (name == "machine") return e.machine.name;
  if (name == "machine_key") return e.machine.key;
  if (name == "verdict") return verdict_name(e.printed);
  if (name == "emulated") return e.emulated ? "true" : "false";
  if (name == "interrupted") return r.interrupted ? "true" : "false";
  const auto f = e.fields.find(name);
  if (f != e.fields.end()) return f->second;
  if (e.run.is_object() && e.run.contains(name)) {
    const auto &v = e.run[name];
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  return "";
}

// Whether a smaller value of this unit is the better one (times).
static bool lower_is_better(const std::string &unit) { return unit == "seconds"; }

bool compare_table(FILE *out, const std::vector<Entry> &entries, const CompareOptions &options) {
  // Columns: one per machine, build, emulation and the values of the
  // fields asked for; rows: one per figure.
  struct Group {
    std::string title;
    int records = 0;
    std::map<std::string, std::vector<double>> values;
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> groupOf;
  std::vector<std::string> rows;
  std::map<std::string, bool> seenRow;
  std::map<std::string, bool> lowerBetter;
  for (const Entry &e : entries) {
    std::string key = e.machine.key + "\t" + e.rec.build + (e.emulated ? "\te" : "\t");
    std::string title = machine_text(e) + " / " + visible(e.rec.build);
    for (const std::string &field : options.by) {
      const std::string v = field_value(e, field);
      key += "\t" + v;
      title += ", " + field + "=" + (v.empty() ? "-" : visible(v));
    }
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      it = groupOf.emplace(key, groups.size()).first;
      groups.push_back({title, 0, {}});
    }
    Group &g = groups[it->second];
    g.records++;
    for (const Figure &f : e.rec.figures) {
      const std::string row =
          std::string(program_name(e.rec.program)) + " " + figure_label(f) + " (" + f.unit + ")";
      if (!seenRow[row]) {
        seenRow[row] = true;
        rows.push_back(row);
        lowerBetter[row] = lower_is_better(f.unit);
      }
      g.values[row].push_back(f.value);
    }
  }
  if (groups.empty()) {
    fputs("No records to compare.\n", out);
    return true;
  }
  for (size_t i = 0; i < groups.size(); i++)
    fprintf(out, "[%zu] %s, %d record%s\n", i + 1, groups[i].title.c_str(), groups[i].records,
            groups[i].records == 1 ? "" : "s");
  fputs(
      "Cells: value, or median [min-max] of several records; xR: ratio to [1]; p: Mann-Whitney U "
      "test against [1], with 5 or more records on each side.\n\n",
      out);
  size_t rowWidth = 6;
  for (const auto &r : rows) rowWidth = std::max(rowWidth, r.size());
  // Cell texts first, so that columns can be sized.
  std::vector<std::vector<std::string>> cells(rows.size(), std::vector<std::string>(groups.size()));
  std::vector<size_t> widths(groups.size(), 0);
  std::vector<std::string> slower;
  const double limit = options.failAbove / 100;
  for (size_t r = 0; r < rows.size(); r++) {
    double first = NAN;
    const std::vector<double> *firstValues = nullptr;
    for (size_t g = 0; g < groups.size(); g++) {
      auto it = groups[g].values.find(rows[r]);
      std::string text = "-";
      if (it != groups[g].values.end()) {
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        text = three_digits(median);
        if (n > 1) text += " [" + three_digits(v.front()) + "-" + three_digits(v.back()) + "]";
        if (g == 0) {
          first = median;
          firstValues = &it->second;
        } else if (std::isfinite(first) && first != 0) {
          const double ratio = median / first;
          text += " x" + three_digits(ratio);
          double p = NAN;
          if (firstValues->size() >= 5 && n >= 5) {
            p = mann_whitney_p(*firstValues, it->second);
            char pt[32];
            if (p < 0.001)
              snprintf(pt, sizeof pt, " p<0.001");
            else
              snprintf(pt, sizeof pt, " p=%.3f", p);
            text += pt;
          }
          const bool worse = lowerBetter[rows[r]] ? ratio > 1 + limit : ratio < 1 - limit;
          if (options.failAbove >= 0 && worse && (std::isnan(p) || p < 0.05))
            slower.push_back("  [" + std::to_string(g + 1) + "] " + rows[r] + ": x" +
                             three_digits(ratio) +
                             (std::isnan(p) ? "" : text.substr(text.rfind(" p"))) + ", " +
                             three_digits(std::fabs(ratio - 1) * 100) + "% slower");
        }
      }
      cells[r][g] = text;
      widths[g] = std::max(widths[g], text.size());
    }
  }
  fprintf(out, "%-*s", static_cast<int>(rowWidth), "figure");
  for (size_t g = 0; g < groups.size(); g++) {
    widths[g] = std::max<size_t>(widths[g], 4);
    char title[32];
    snprintf(title, sizeof title, "[%zu]", g + 1);
    fprintf(out, "  %*s", static_cast<int>(widths[g]), title);
  }
  fputc('\n', out);
  for (size_t r = 0; r < rows.size(); r++) {
    fprintf(out, "%-*s", static_cast<int>(rowWidth), rows[r].c_str());
    for (size_t g = 0; g < groups.size(); g++)
      fprintf(out, "  %*s", static_cast<int>(widths[g]), cells[r][g].c_str());
    fputc('\n', out);
  }
  if (options.failAbove < 0) return true;
  const std::string pct = number_text(options.failAbove);
  if (slower.empty()) {
    fprintf(out, "\nNo figure slower than [1] by more than %s%%.\n", pct.c_str());
    return true;
  }
  fprintf(out, "\n%zu figure%s slower than [1] by more than %s%%:\n", slower.size(),
          slower.size() == 1 ? "" : "s", pct.c_str());
  for (const std::string &line : slower) fprintf(out, "%s\n", line.c_str());
  return false;
}

bool check_line(FILE *out, const Entry &e) {
  const bool pass = passes(e);
  const std::string result = !pass ? "FAIL" : e.passNote.empty() ? "pass" : "pass: " + e.passNote;
  fprintf(out, "%-16s %-10s %-29s printed %-10s derived %-10s %s%s\n", record_name(e).c_str(),
          program_name(e.rec.program), visible(e.rec.build).c_str(), verdict_name(e.printed),
          verdict_name(e.derived), result.c_str(), e.emulated ? " (emulated)" : "");
  for (const std::string &p : e.problems) fprintf(out, "    %s\n", visible(p).c_str());
  if (e.rec.interrupted)
    fputs("    run interrupted by a signal\n", out);
  else if (!e.rec.complete)
    fprintf(out, "    record cut short: %s\n", e.rec.cutShort.c_str());
  return pass;
}

}  // namespace benchlog
