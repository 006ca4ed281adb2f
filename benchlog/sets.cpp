/*
 * Gathers the runs that were repeated as rounds of a set and reports how far their figures spread.
 * round_sets groups the entries and lists each figure's values; show_sets and sets_json then work
 * out the spreads from those lists and write them as a table or as JSON, sharing noisy and
 * spread_percent so that both judge alike. A RoundSet points at the caller's entries, so these
 * must stay alive and in place until the output is written.
 */
#include "sets.h"

#include <algorithm>
#include <cmath>

#include "json_fields.h"
#include "json_text.h"
#include "record_text.h"
#include "series.h"
#include "text.h"

namespace benchlog {

// An empty result means the entry belongs to no set, which is also the answer when its run is no
// JSON object or "set" is not a string.
std::string set_of(const Entry &e) {
  if (!e.run.is_object()) return "";
  const auto s = e.run.find("set");
  return s != e.run.end() && s->is_string() ? s->get<std::string>() : "";
}

// Gives 0 for a missing number and for one not stored as an integer, such as 2.5.
static int run_number(const Entry &e, const char *key) {
  if (!e.run.is_object()) return 0;
  const auto v = e.run.find(key);
  return v != e.run.end() && v->is_number_integer() ? v->get<int>() : 0;
}
int round_of(const Entry &e) { return run_number(e, "round"); }
int rounds_of(const Entry &e) { return run_number(e, "rounds"); }

// Works in two passes: the first groups the entries by set id and series, the second sorts each
// group's rounds and collects values. Sets come out in the order in which their first entries
// appear.
std::vector<RoundSet> round_sets(const std::vector<Entry> &entries, bool shareSafe) {
  std::vector<RoundSet> sets;
  // Holds positions in sets, not pointers, because push_back may move the elements.
  std::map<std::string, size_t> index;
  for (const Entry &e : entries) {
    const std::string id = set_of(e);
    if (id.empty()) continue;
    // One set id may cover several series, each of which becomes a RoundSet of its own. Share-safe
    // keys have no host, so rounds that differ only in host then fall together.
    const std::string series = series_key(e, shareSafe);
    auto it = index.find(id + '\n' + series);
    if (it == index.end()) {
      it = index.emplace(id + '\n' + series, sets.size()).first;
      RoundSet added;
      added.id = id;
      added.series = series;
      sets.push_back(std::move(added));
    }
    RoundSet &s = sets[it->second];
    // Rounds without a "rounds" number count as 0 here, so one that has it is enough.
    s.planned = std::max(s.planned, rounds_of(e));
    s.rounds.push_back(&e);
  }
  for (RoundSet &s : sets) {
    // Stable, so rounds with equal numbers keep their input order; those without a number read as
    // 0 and come before round 1.
    std::stable_sort(s.rounds.begin(), s.rounds.end(),
                     [](const Entry *a, const Entry *b) { return round_of(*a) < round_of(*b); });
    for (const Entry *e : s.rounds)
      for (const Figure &f : e->rec.figures) {
        if (f.role) continue;  // results only
        // The label with its unit is the key: figures of different rounds belong together when
        // these texts are equal.
        const std::string row = figure_row(f);
        // try_emplace leaves an existing list alone and tells whether the row is new, so rows keep
        // the order of first appearance.
        auto [v, added] = s.values.try_emplace(row);
        if (added) {
          s.rows.push_back(row);
          s.figures.emplace(row, f);
        }
        // A NaN or infinite value is dropped but its row stays, so a row may have fewer values
        // than the set has rounds, or none.
        if (std::isfinite(f.value)) v->second.push_back(f.value);
      }
  }
  return sets;
}

// The relative spread is a fraction: 0.024 gives "2.4 %". One value has no spread and gives "-".
std::string spread_percent(const Spread &s) {
  if (s.n < 2 || !std::isfinite(s.relative)) return "-";
  char text[32];
  snprintf(text, sizeof text, "%.1f %%", s.relative * 100);
  return text;
}

// A single value shows as its median alone; from two on, the range in brackets and the spread
// follow.
std::string spread_cell(const Spread &s) {
  if (s.n == 0) return "-";
  std::string text = three_digits(s.median);
  if (s.n > 1)
    text += " [" + three_digits(s.min) + "-" + three_digits(s.max) + "] " + spread_percent(s);
  return text;
}

// The limit is in percent and must be exceeded: a relative spread of 0.0625 is noisy at 5 but not
// at 6.25.
bool noisy(const Spread &s, double noisyPercent) {
  return s.n > 1 && std::isfinite(s.relative) && s.relative * 100 > noisyPercent;
}

std::string round_state(const Entry &e) {
  std::string text;
  for (const char *key : {"load1", "throttled", "cur_mhz", "max_mhz", "temp_c", "governor"}) {
    const auto f = e.fields.find(key);
    if (f == e.fields.end()) continue;
    if (!text.empty()) text += ' ';
    text += std::string(key) + "=" + visible(f->second);
  }
  return text.empty() ? "(no machine state in its note)" : text;
}

void show_sets(FILE *out, const std::vector<RoundSet> &sets, double noisyPercent) {
  for (const RoundSet &s : sets) {
    // round_sets adds a round to each set it creates, so front() exists. Program, build and
    // emulation are part of the series key, so the first round speaks for all.
    const Entry &first = *s.rounds.front();
    const size_t n = s.rounds.size();
    // Three rounds of five planned give "3 of 5 rounds"; a lone round with no plan gives "1
    // round".
    std::string count = std::to_string(n) +
                        (s.planned > 0 ? " of " + std::to_string(s.planned) : "") +
                        (n == 1 && s.planned <= 1 ? " round" : " rounds");
    if (n == 1) count += ": one round, no spread";
    fprintf(out, "Set %s: %s %s on %s, %s\n", visible(s.id).c_str(),
            program_name(first.rec.program), visible(first.rec.build).c_str(),
            machine_text(first).c_str(), count.c_str());
    if (s.rows.empty()) {
      fputs("  (no figures)\n\n", out);
      continue;
    }
    // The starting widths are the lengths of the headings "figure", "median" and "range". Rows are
    // measured through visible because that is the text printed.
    size_t rowWidth = 6;
    for (const std::string &r : s.rows) rowWidth = std::max(rowWidth, visible(r).size());
    // Runs parallel to s.rows: the printing loop below picks each spread by its row's index.
    std::vector<Spread> spreads;
    size_t medianWidth = 6, rangeWidth = 5;
    for (const std::string &r : s.rows) {
      spreads.push_back(spread_of(s.values.at(r)));
      const Spread &sp = spreads.back();
      medianWidth = std::max(medianWidth, sp.n ? three_digits(sp.median).size() : 1);
      if (sp.n > 1)
        rangeWidth =
            std::max(rangeWidth, three_digits(sp.min).size() + 1 + three_digits(sp.max).size());
    }
    fprintf(out, "  %-*s  %*s  %-*s  %7s\n", static_cast<int>(rowWidth), "figure",
            static_cast<int>(medianWidth), "median", static_cast<int>(rangeWidth), "range",
            "spread");
    int noisyCount = 0;
    for (size_t i = 0; i < s.rows.size(); i++) {
      const Spread &sp = spreads[i];
      const std::string median = sp.n ? three_digits(sp.median) : "-";
      const std::string range =
          sp.n > 1 ? three_digits(sp.min) + "-" + three_digits(sp.max) : std::string("-");
      const bool loud = noisy(sp, noisyPercent);
      noisyCount += loud;
      fprintf(out, "  %-*s  %*s  %-*s  %7s%s\n", static_cast<int>(rowWidth),
              visible(s.rows[i]).c_str(), static_cast<int>(medianWidth), median.c_str(),
              static_cast<int>(rangeWidth), range.c_str(), spread_percent(sp).c_str(),
              loud ? "  noisy" : "");
    }
    // The noisy count's text is a temporary that lives until fprintf returns, so it must be built
    // inside the call.
    fprintf(out,
            "  Spread: the median absolute deviation from the median (x 1.4826) over the median; "
            "noisy: above %s %%%s.\n",
            number_text(noisyPercent).c_str(),
            noisyCount
                ? (", " + std::to_string(noisyCount) + " here: see the rounds' state").c_str()
                : "");
    for (const Entry *e : s.rounds)
      fprintf(out, "  Round %d, %s: %s\n", round_of(*e), record_name(*e).c_str(),
              round_state(*e).c_str());
    fputc('\n', out);
  }
}

void sets_json(FILE *out, const std::vector<RoundSet> &sets, bool shareSafe, double noisyPercent) {
  json doc;
  doc["schema_version"] = 1;
  doc["share_safe"] = shareSafe;
  doc["noisy_percent"] = noisyPercent;
  json list = json::array();
  for (const RoundSet &s : sets) {
    json j;
    j["id"] = s.id;
    // Parsed back from the key's text so that it nests as an object and not as a quoted string.
    j["series"] = json::parse(s.series);
    j["rounds"] = s.rounds.size();
    j["planned"] = s.planned;
    json records = json::array();
    for (const Entry *e : s.rounds)
      records.push_back({{"file", e->rec.file}, {"record", e->rec.index}, {"round", round_of(*e)}});
    j["records"] = records;
    json figures = json::array();
    for (const std::string &row : s.rows) {
      const Spread sp = spread_of(s.values.at(row));
      json f = figure_keys(s.figures.at(row));
      f["n"] = sp.n;
      // JSON has no NaN or infinity, hence the null form for numbers that may not be finite.
      f["median"] = number_or_null(sp.median);
      f["min"] = number_or_null(sp.min);
      f["max"] = number_or_null(sp.max);
      // As the text form shows them.
      f["median_text"] = figure_text(sp.median);
      f["min_text"] = figure_text(sp.min);
      f["max_text"] = figure_text(sp.max);
      f["mad"] = number_or_null(sp.mad);
      // Stays a fraction, 0.024 where spread_text says "2.4 %", while noisy_percent above is in
      // percent.
      f["spread"] = number_or_null(sp.relative);
      // As the text form shows it ("2.4 %"); null where there is no spread.
      f["spread_text"] =
          sp.n < 2 || !std::isfinite(sp.relative) ? json(nullptr) : json(spread_percent(sp));
      f["noisy"] = noisy(sp, noisyPercent);
      figures.push_back(f);
    }
    j["figures"] = figures;
    list.push_back(j);
  }
  doc["sets"] = list;
  fprintf(out, "%s\n", dump(doc).c_str());
}

}  // namespace benchlog
