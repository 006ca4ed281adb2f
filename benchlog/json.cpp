#include "json.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "figure_shapes.h"
#include "json_fields.h"
#include "json_text.h"
#include "json_thin.h"
#include "series.h"

namespace benchlog {

void append_json(Text &out, const json &j) { append_any(out, j); }

void append_json(std::string &out, const json &j) {
  Text t;
  append_json(t, j);
  out.append(t.data(), t.size());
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
  if (e.unverified.empty())
    j["check_note"] = nullptr;
  else
    j["check_note"] = e.unverified;
  // benchlog check's verdict, and the series the record belongs to: the
  // one judge's, for every reader of this output.
  j["check"] = check_name(check_of(e));
  if constexpr (std::is_same_v<J, ObjectText>) {
    static thread_local std::string cpus;
    append_series_key(j["series"].text(), e, shareSafe, cpus);
  } else {
    j["series"] = json::parse(series_key(e, shareSafe));
  }
}

json record_json(const Entry &e, bool shareSafe) {
  json j = identity(e);
  record_fields(j, e, shareSafe);
  return j;
}

json figure_json(const Entry &e, const Figure &f) {
  json j = identity(e);
  j["emulated"] = e.emulated;
  figure_fields(j, f);
  return j;
}

void append_record(Text &out, const Entry &e, bool shareSafe) {
  ObjectText o(out, true);
  identity_fields(o, e);
  record_fields(o, e, shareSafe);
  out += '}';
}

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

void JsonWriter::set_thin(uint64_t n) {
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
    if (failed()) {
      // Figures were lost: the document is not ended, and says why in a
      // line that no JSON reader takes, so that it cannot pass for a whole
      // one with fewer figures.
      held_.clear();
      text_ += "\nbenchlog json: figures lost, the document is incomplete: ";
      text_ += error_;
      text_ += '\n';
    } else {
      write_figures(held_.data(), held_.data() + held_.size());
      held_.clear();
      text_ += "\n]}\n";
    }
  } else if (thin_) {
    finish_thin();
  }
  flush_text();
  return !failed();
}

}  // namespace benchlog
