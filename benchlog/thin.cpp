// The thinned JSON Lines form (see json.h).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "json_fields.h"
#include "json_text.h"
#include "json_thin.h"
#include "series.h"

namespace benchlog {

// The CPU count of a series: the field's digits (blanks around them
// allowed) as a whole number without leading zeros ("04" and "4" are one);
// false for any other text.
static bool cpus_number(const std::string &text, std::string *number) {
  size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  for (size_t i = b; i <= e; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  while (b < e && text[b] == '0') b++;
  number->assign(text, b, e - b + 1);
  return true;
}

void append_series_key(Text &out, const Entry &e, bool shareSafe, std::string &cpusScratch) {
  ObjectText o(out, true);
  o["program"] = program_name(e.rec.program);
  o["machine_key"] = e.machine.key;
  o["build"] = e.rec.build;
  o["emulated"] = e.emulated;
  // Share-safe output has no host, and neither has its series; an empty
  // host is none.
  const auto host = shareSafe ? e.fields.end() : e.fields.find("host");
  if (host == e.fields.end() || host->second.empty())
    o["host"] = nullptr;
  else
    o["host"] = host->second;
  const auto cpus = e.fields.find("cpus");
  if (cpus == e.fields.end() || !cpus_number(cpus->second, &cpusScratch))
    o["cpus"] = nullptr;
  else
    o["cpus"] = cpusScratch;
  out += '}';
}

std::string series_key(const Entry &e, bool shareSafe) {
  Text text;
  std::string scratch;
  append_series_key(text, e, shareSafe, scratch);
  return std::string(text.data(), text.size());
}

void JsonWriter::add_thin(const Entry &e) {
  Thin &t = *thin_;
  Thin::Held &h = t.scratch;
  const std::string &start = e.rec.start;
  // The series: the keys that tell it from the others, as text.
  t.key.clear();
  append_series_key(t.key, e, shareSafe_, t.cpus);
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
      derivedOk && (std::string_view(verdict_name(e.printed)) == "OK" || !e.unverified.empty());
  h.start = start;
  h.order = t.order++;
  const auto suite = e.fields.find("suite");
  h.suite = suite == e.fields.end() ? std::string() : suite->second;
  h.record.clear();
  append_record(h.record, e, shareSafe_);
  h.figures.clear();
  keep_figures(h.figures, e);
  // The counts are never negative; keep may be any count up to 2^64 - 1.
  h.written = static_cast<uint64_t>(s.records) < t.keep ||
              (!h.passed && static_cast<uint64_t>(s.notPassed) < t.keep);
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

}  // namespace benchlog
