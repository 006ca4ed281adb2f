/*
 * Turns a parsed record into an Entry: fields, machine, emulation, problems and two verdicts.
 * derive() takes the fields from the note and then the run index, since the board model among them
 * goes into the machine's name. The /proc/cpuinfo text gives the machine and tells whether the
 * processor is x86, which together with an ARM build means emulation. The checks then fill the
 * problem list, from which the derived verdict follows, and check_of() weighs that against the
 * printed one. The last functions cut identifying or bulky /proc text from what is kept or shared.
 */
#include "derive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench_builds.h"
#include "program_reader.h"

namespace benchlog {

namespace {

using sv = std::string_view;

std::string trimmed(sv s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is stripped at the end, so text with CRLF line ends gives the same values.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The value of "key<tabs>: value" lines of /proc/cpuinfo.
struct CpuInfo {
  std::string modelName, hardware, implementer, part, vendor, revision;
  int processors = 0, siblings = 0;
  bool x86 = false;
};

// Lines without a colon are skipped, and a last line without a newline still counts. Model name,
// implementer and part keep their first non-empty value, so on a machine with mixed cores the
// first one listed names it; for the other text values the last line wins. siblings is clamped to
// 0..1048576 before the cast to int, and text that is no number gives 0.
CpuInfo read_cpuinfo(const std::string &text) {
  CpuInfo c;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    const sv line(text.data() + p, e - p);
    p = e + 1;
    const size_t colon = line.find(':');
    if (colon == sv::npos) continue;
    const std::string key = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "processor")
      c.processors++;
    else if (key == "model name" && c.modelName.empty())
      c.modelName = value;
    else if (key == "Hardware")
      c.hardware = value;
    else if (key == "CPU implementer" && c.implementer.empty())
      c.implementer = value;
    else if (key == "CPU part" && c.part.empty())
      c.part = value;
    else if (key == "vendor_id")
      c.vendor = value;
    else if (key == "siblings")
      c.siblings = static_cast<int>(std::clamp(strtol(value.c_str(), nullptr, 10), 0L, 1L << 20));
    else if (key == "Revision")
      c.revision = value;
    // Stands apart from the chain above because vendor_id has already been taken by a branch
    // there.
    if (key == "vendor_id" || key == "cpu family" || key == "flags") c.x86 = true;
  }
  return c;
}

// The comparison is of exact text, so the hexadecimal digits must be lower case as in the table.
// Null makes machine_of fall back to the part number or the model name.
const char *arm_part(const std::string &implementer, const std::string &part) {
  if (implementer != "0x41") return nullptr;
  static const struct {
    const char *part, *name;
  } parts[] = {{"0xb76", "ARM1176"},    {"0xc07", "Cortex-A7"},  {"0xc08", "Cortex-A8"},
               {"0xc09", "Cortex-A9"},  {"0xc0f", "Cortex-A15"}, {"0xd03", "Cortex-A53"},
               {"0xd04", "Cortex-A35"}, {"0xd05", "Cortex-A55"}, {"0xd07", "Cortex-A57"},
               {"0xd08", "Cortex-A72"}, {"0xd09", "Cortex-A73"}, {"0xd0b", "Cortex-A76"}};
  for (const auto &p : parts)
    if (part == p.part) return p.name;
  return nullptr;
}

// Makes a key part of lower-case letters and digits, with one dash for each run of other
// characters and none at either end. "Foo(R) Bar(TM) 2.4GHz" gives "foo-bar-2-4ghz": the marks
// vanish without leaving a dash, while the spaces and the point each become one.
std::string slug(sv s) {
  std::string out;
  bool dash = false;
  for (size_t i = 0; i < s.size(); i++) {
    if (s.substr(i, 3) == "(R)" || s.substr(i, 3) == "(r)") {
      i += 2;
      continue;
    }
    if (s.substr(i, 4) == "(TM)" || s.substr(i, 4) == "(tm)") {
      i += 3;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isalnum(c)) {
      if (dash && !out.empty()) out += '-';
      out += static_cast<char>(std::tolower(c));
      dash = false;
    } else {
      dash = true;
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Matches whole words between spaces, so "native" is found in "arm native" but not in "nonnative".
// The word must not be empty, since the search moves on by its length.
bool has_word(sv words, sv word) {
  for (size_t p = 0; (p = words.find(word, p)) != sv::npos; p += word.size())
    if ((p == 0 || words[p - 1] == ' ') &&
        (p + word.size() == words.size() || words[p + word.size()] == ' '))
      return true;
  return false;
}

// The build labels declared for the ARM targets alone (no native build).
const std::vector<std::string> &arm_only_labels() {
  // Worked out once, on the first call. A label that several builds share is left out as soon as
  // one of them has the native target, and is listed once otherwise.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (const bench_builds::Build &b : bench_builds::kAll) {
      bool native = false;
      for (const bench_builds::Build &o : bench_builds::kAll)
        if (sv(o.label) == b.label && has_word(o.targets, "native")) native = true;
      if (!native && std::find(out.begin(), out.end(), b.label) == out.end())
        out.emplace_back(b.label);
    }
    return out;
  }();
  return labels;
}

// Whether the build is ARM code.  Some labels exist only on ARM; the
// others (a label such as "ARM V7A v2" among them) are built natively
// too, so there the compiler flags or binary name of the note or the run
// index decide.
bool arm_build(const Record &r, const nlohmann::json *run, const std::string &note) {
  for (const std::string &label : arm_only_labels())
    if (r.build == label) return true;
  // The texts are joined with spaces, which no mark contains, so a mark cannot arise across the
  // seam of two texts.
  std::string what = note;
  if (run && run->is_object()) {
    for (const char *k : {"binary", "compiler", "flags"})
      if (run->contains(k) && (*run)[k].is_string()) what += " " + (*run)[k].get<std::string>();
  }
  what = lower(what);
  for (const char *mark : {"-mcpu=cortex", "-mcpu=arm", "-mfpu=", "-marm", "-mfloat-abi",
                           "-march=armv", "arm-linux", "aarch64", "-armv7a", "-armv6"})
    if (what.find(mark) != std::string::npos) return true;
  return false;
}

// Any unit but seconds counts as a rate, which derive_checks requires to be above zero.
bool rate_unit(const char *unit) { return sv(unit) != "seconds"; }

}  // namespace

// The key comes from the /proc text alone, so that a record whose note
// names the board and one without a note (some programs ask for none) get
// the same key when they ran on the same machine.  A board's
// Revision line, where its kernel writes one, is part of the key: it tells
// boards with the same processor apart without the note.  The board model
// only names the machine.
Machine machine_of(const std::string &cpuinfo, const std::string &model) {
  const CpuInfo c = read_cpuinfo(cpuinfo);
  // A siblings value above zero takes precedence over the number of processor lines.
  const int count = c.siblings > 0 ? c.siblings : c.processors;
  Machine m;
  std::string arch, name, keyName;
  if (c.x86) {
    arch = "x86";
    name = !c.modelName.empty() ? c.modelName : c.vendor;
    keyName = slug(name);
  } else if (!c.implementer.empty() || !c.hardware.empty() ||
             c.modelName.find("ARM") != std::string::npos) {
    // For example, hardware "HW1", implementer 0x41, part 0xd03, revision "00a1" and four
    // processor lines give the key "arm-hw1-cortex-a53-rev-00a1-4" and the name "HW1 Cortex-A53 (4
    // CPUs)".
    arch = "arm";
    const char *core = arm_part(c.implementer, c.part);
    std::string coreName = core ? core : (!c.part.empty() ? "part " + c.part : c.modelName);
    name = coreName;
    if (!c.hardware.empty()) name = c.hardware + " " + coreName;
    keyName = slug(name);
    // A revision that is empty or all zeros tells no boards apart and stays out of the key.
    if (c.revision.find_first_not_of('0') != std::string::npos)
      keyName += "-rev-" + slug(c.revision);
  } else {
    arch = "unknown";
    name = !c.modelName.empty() ? c.modelName : "unknown processor";
    keyName = slug(name);
  }
  // Added after keyName was formed, so the model cannot change the key.
  if (!model.empty()) name = model + ", " + name;
  if (count > 0) {
    name += " (" + std::to_string(count) + (count == 1 ? " CPU)" : " CPUs)");
    keyName += "-" + std::to_string(count);
  }
  m.key = arch + (keyName.empty() ? "" : "-" + keyName);
  m.name = name;
  return m;
}

bool is_emulated(const Record &r, const nlohmann::json *run) {
  return is_emulated(r, run, read_cpuinfo(r.cpuinfo).x86);
}

bool is_emulated(const Record &r, const nlohmann::json *run, bool x86) {
  // x86 is tested first, so the search through note and flags is skipped for records from other
  // processors.
  return x86 && arm_build(r, run, r.note);
}

// The reference is to the cache's own member, which the next call with other texts overwrites, so
// a caller that keeps the machine must copy it, as derive() does.
const Machine &MachineCache::of(const std::string &cpuinfo, const std::string &model, bool *x86) {
  // filled_ matters for a first call with two empty texts: they equal the initial members, and
  // without the flag an empty Machine would be returned.
  if (!filled_ || cpuinfo != cpuinfo_ || model != model_) {
    cpuinfo_ = cpuinfo;
    model_ = model;
    machine_ = machine_of(cpuinfo, model);
    x86_ = read_cpuinfo(cpuinfo).x86;
    filled_ = true;
  }
  *x86 = x86_;
  return machine_;
}

namespace {

void derive_checks(Entry &e) {
  const Record &r = e.rec;
  std::vector<std::string> &p = e.problems;
  if (r.damagedRows)
    p.push_back(std::to_string(r.damagedRows) +
                (r.damagedRows == 1 ? " table row" : " table rows") +
                " damaged: figures do not fill the columns");
  const int want = program_info(r.program)->rows;
  const int rows = r.rows;
  // An incomplete record may well be short of rows and has its own verdict, so the count is held
  // against complete ones alone.
  if (r.complete && rows != want)
    p.push_back(std::to_string(rows) + " table rows, " + std::to_string(want) + " expected");
  for (const Figure &f : r.figures) {
    // Written as !(value > 0) so that NaN is reported along with zero and negative rates.
    if (!f.role && rate_unit(f.unit) && !(f.value > 0)) {
      char buf[160];
      char size[48] = "", threads[32] = "";
      if (f.hasSize) snprintf(size, sizeof size, " at %g %s", f.size, f.sizeUnit);
      if (f.threads >= 0) snprintf(threads, sizeof threads, ", %d %s", f.threads, f.threadKind);
      snprintf(buf, sizeof buf, "rate %g %s for %s%s%s", f.value, f.unit, f.measurement.c_str(),
               size, threads);
      p.push_back(buf);
    }
  }
  // The checks of the program's own, from what its reader left; without
  // any, what it printed about failures is the record's problem.
  if (r.checks)
    r.checks->check(r, p, e.unverified);
  else
    for (const std::string &n : r.printedNotes) p.push_back(n);
}

}  // namespace

Entry derive(Record &&r, const RunIndex &index) {
  MachineCache machines;
  return derive(std::move(r), index, machines);
}

Entry derive(Record &&r, const RunIndex &index, MachineCache &machines) {
  Entry e;
  // r is moved from here on; everything below reads the record through rec.
  e.rec = std::move(r);
  const Record &rec = e.rec;
  std::string human;
  if (rec.hasNote) note_fields(rec.note, &human, &e.fields);
  const nlohmann::json *run = index.find(rec.file, rec.startOffset);
  if (run) {
    e.run = *run;
    // A field the note already gave is kept, so the note wins over the run index.
    if (run->contains("fields") && (*run)["fields"].is_object())
      for (const auto &[k, v] : (*run)["fields"].items())
        if (v.is_string() && !e.fields.count(k)) e.fields[k] = v.get<std::string>();
  }
  const auto model = e.fields.find("model");
  // Both arms yield a temporary string, whose life the reference extends to the end of the
  // function.
  const std::string &modelText = model == e.fields.end() ? std::string() : model->second;
  bool x86 = false;
  e.machine = machines.of(rec.cpuinfo, modelText, &x86);
  e.emulated = is_emulated(rec, run, x86);
  // Incomplete outranks errors: a record that broke off is incomplete even when it printed errors.
  if (!rec.complete)
    e.printed = Verdict::incomplete;
  else
    e.printed = rec.printedErrors ? Verdict::errors : Verdict::ok;
  // Must run before the derived verdict is set, which depends on whether problems is empty.
  derive_checks(e);
  if (!rec.complete)
    e.derived = Verdict::incomplete;
  else
    e.derived = e.problems.empty() ? Verdict::ok : Verdict::errors;
  return e;
}

// An incomplete record fails at the first test, as its derived verdict is not ok. Printed errors
// with no problem found give unverified if a reason was left in e.unverified, and fail otherwise.
Check check_of(const Entry &e) {
  if (e.derived != Verdict::ok) return Check::fail;
  if (e.printed == Verdict::ok) return Check::pass;
  return e.unverified.empty() ? Check::fail : Check::unverified;
}

const char *check_name(Check c) {
  switch (c) {
    case Check::pass:
      return "pass";
    case Check::unverified:
      return "unverified";
    case Check::fail:
      break;
  }
  return "fail";
}

bool passes(const Entry &e) { return check_of(e) == Check::pass; }

// Drops lines whose trimmed key is exactly "Serial" and copies the others byte for byte, adding no
// newline to a last line that had none.
std::string share_safe_cpuinfo(const std::string &cpuinfo) {
  std::string out;
  size_t p = 0;
  while (p < cpuinfo.size()) {
    size_t e = cpuinfo.find('\n', p);
    const bool last = e == std::string::npos;
    if (last) e = cpuinfo.size();
    const sv line(cpuinfo.data() + p, e - p);
    const size_t colon = line.find(':');
    const bool serial = colon != sv::npos && trimmed(line.substr(0, colon)) == "Serial";
    if (!serial) {
      out.append(line);
      if (!last) out += '\n';
    }
    p = e + 1;
  }
  return out;
}

std::string share_safe_version(const std::string &version) {
  // "Linux version X (user@host) (compiler) ...": the first parenthesis
  // that holds an '@' names the build host.
  size_t p = 0;
  while ((p = version.find('(', p)) != std::string::npos) {
    const size_t close = version.find(')', p);
    if (close == std::string::npos) break;
    // Without a further '@' find() gives npos, which is never below close, so the search goes on
    // to the next parenthesis.
    if (version.find('@', p) < close) {
      std::string out = version.substr(0, p);
      // One of the two spaces around the cut goes too: "Linux version X (me@pc) (cc)" becomes
      // "Linux version X (cc)".
      size_t rest = close + 1;
      if (rest < version.size() && version[rest] == ' ' && !out.empty() && out.back() == ' ')
        rest++;
      return out + version.substr(rest);
    }
    p = close + 1;
  }
  return version;
}

// The machine and the emulation flag were derived earlier and stay in the copy; they could not be
// derived again from it.
Entry without_proc(const Entry &e) {
  Entry kept = e;
  kept.rec.cpuinfo.clear();
  kept.rec.version.clear();
  return kept;
}

}  // namespace benchlog
