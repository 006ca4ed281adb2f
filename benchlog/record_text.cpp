/*
 * Builds the wording for a record, its machine and its figures from parsed data, keeping no state.
 * figure_row extends figure_label, which takes its count from threads_text, so a change of wording
 * there reaches both. sets.cpp also uses the row text as the key that joins a figure across
 * rounds.
 */
#include "record_text.h"

#include "text.h"

namespace benchlog {

std::string threads_text(const Figure &f) {
  if (f.threads == -2) return "team";
  if (f.threads < 0) return "";
  return std::to_string(f.threads);
}

// The dots count towards n, so n must be at least 3: with n = 8, "benchmark" becomes "bench...".
std::string shorten(const std::string &s, size_t n) {
  if (s.size() <= n) return s;
  return s.substr(0, n - 3) + "...";
}

std::string record_name(const Entry &e) {
  const std::string &f = e.rec.file;
  const size_t slash = f.rfind('/');
  return visible(slash == std::string::npos ? f : f.substr(slash + 1)) + "#" +
         std::to_string(e.rec.index);
}

std::string machine_text(const Entry &e) {
  return visible(e.emulated ? e.machine.name + " [emulated]" : e.machine.name);
}

std::string figure_label(const Figure &f) {
  std::string s = f.measurement;
  // A measurement that already holds the size's digits, such as "Read 16 KB" with size 16, gets
  // neither size nor unit again.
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

std::string figure_row(const Figure &f) { return figure_label(f) + " (" + f.unit + ")"; }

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
  // The names tested above win over a note field or run index key of the same name.
  const auto f = e.fields.find(name);
  if (f != e.fields.end()) return f->second;
  // The contains test is needed: [] on a const JSON object is undefined for a missing key.
  if (e.run.is_object() && e.run.contains(name)) {
    const auto &v = e.run[name];
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  return "";
}

}  // namespace benchlog
