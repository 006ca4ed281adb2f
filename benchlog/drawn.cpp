#include "drawn.h"

#include <algorithm>
#include <cmath>

#include "json_fields.h"
#include "json_text.h"
#include "program_reader.h"
#include "record_text.h"
#include "series.h"
#include "sets.h"
#include "stats.h"

namespace benchlog {

namespace {

// One figure as a series draws it: a record's value, or the median of
// several (with their range).
struct Point {
  Figure figure;  // one of them, for its keys
  double value = 0;
  bool several = false;  // a median: spread holds n, min and max
  Spread spread;
};

// A record drawn on its own: its name and its results, nothing else of it
// (with --median every record that does not pass is one).
struct Alone {
  std::string file;
  int index = 0;
  std::vector<Figure> figures;
};
Alone alone(const Entry &e) {
  Alone a{e.rec.file, e.rec.index, {}};
  for (const Figure &f : e.rec.figures)
    if (!f.role && std::isfinite(f.value)) a.figures.push_back(f);
  return a;
}

// One series as drawn: what the document lists of it.
struct Drawn {
  const char *kind = "latest";        // "latest", "set", "median", "single"
  const std::string *file = nullptr;  // the record drawn, when it is one
  int index = 0;
  std::string set;
  long records = 0;
  std::string seriesKey;
  std::vector<std::string> rows;  // in the order they first come
  std::map<std::string, Point> points;
  // Of a program's first series: each figure's value by match_of.
  std::map<std::string, double> matched;
};

void add_point(Drawn &d, const std::string &row, Point p) {
  if (d.points.emplace(row, std::move(p)).second) d.rows.push_back(row);
}

const ReaderPlugin *reader_of(Program p) {
  const ProgramInfo *info = program_info(p);
  return info ? info->reader : nullptr;
}

// What f is held against in another series: the figure of the same row,
// but for the fields that tell its program's builds apart.
std::string match_of(Program p, Figure f) {
  const ReaderPlugin *reader = reader_of(p);
  if (reader && reader->across) reader->across(f);
  return figure_row(f);
}

// The name of f's group: its keys with those its program's figures run
// along (and those that tell its builds apart) cleared.
std::string group_of(Program p, Figure f) {
  const ReaderPlugin *reader = reader_of(p);
  if (reader && reader->across) reader->across(f);
  if (!reader || !reader->along) return figure_row(f);
  reader->along(f);
  return dump(figure_keys(f));
}

}  // namespace

struct DrawnCollector::Series {
  std::string key;
  Program program = Program::unknown;
  long count = 0;
  // The latest record: the latest start, of two the same the one read later.
  Entry latest;
  // With median: the passing records' values of each row, and the records
  // that do not pass, in the order they come.
  long passing = 0;
  std::vector<std::string> rows;
  std::map<std::string, std::pair<Figure, std::vector<double>>> values;
  std::vector<Alone> others;
};

DrawnCollector::DrawnCollector(DrawnOptions options) : options_(options) {}
DrawnCollector::~DrawnCollector() = default;

void DrawnCollector::add(const Entry &e) {
  const std::string key = series_key(e, options_.shareSafe);
  auto it = index_.find(key);
  if (it == index_.end()) {
    it = index_.emplace(key, series_.size()).first;
    series_.push_back(std::make_unique<Series>());
    series_.back()->key = key;
    series_.back()->program = e.rec.program;
  }
  Series &s = *series_[it->second];
  s.count++;
  if (!options_.median) {
    if (s.count == 1 || e.rec.start >= s.latest.rec.start) s.latest = without_proc(e);
    if (!set_of(e).empty()) rounds_.push_back(without_proc(e));
    return;
  }
  if (!passes(e)) {
    s.others.push_back(alone(e));
    return;
  }
  s.passing++;
  std::map<std::string, bool> seen;
  for (const Figure &f : e.rec.figures) {
    if (f.role || !std::isfinite(f.value)) continue;
    const std::string row = figure_row(f);
    if (!seen.emplace(row, true).second) continue;
    auto [v, added] = s.values.try_emplace(row, f, std::vector<double>());
    if (added) s.rows.push_back(row);
    v->second.second.push_back(f.value);
  }
}

namespace {

// One series of the document: the series as drawn, and against its
// program's first (null for the first itself).
json series_json(Program p, const Drawn &d, const Drawn *first) {
  json j;
  j["series"] = json::parse(d.seriesKey);
  j["drawn"] = d.kind;
  if (d.file) j["record"] = {{"file", *d.file}, {"record", d.index}};
  if (!d.set.empty()) j["set"] = d.set;
  j["records"] = d.records;
  // Each group's ratios, groups in the order their first figures come.
  struct Group {
    const Figure *first;
    std::vector<double> ratios;
  };
  std::vector<std::string> groupOrder;
  std::map<std::string, Group> groups;
  json figures = json::array();
  for (const std::string &row : d.rows) {
    const Point &pt = d.points.at(row);
    json f = figure_keys(pt.figure);
    f["value"] = number_or_null(pt.value);
    f["text"] = figure_text(pt.value);
    if (pt.several) {
      f["n"] = pt.spread.n;
      f["min"] = number_or_null(pt.spread.min);
      f["max"] = number_or_null(pt.spread.max);
      f["min_text"] = figure_text(pt.spread.min);
      f["max_text"] = figure_text(pt.spread.max);
    }
    const double *base = nullptr;
    if (first) {
      const auto it = first->matched.find(match_of(p, pt.figure));
      if (it != first->matched.end()) base = &it->second;
    }
    if (base && *base > 0 && pt.value >= 0) {
      const double ratio = pt.value / *base;
      f["ratio"] = ratio;
      f["ratio_text"] = figure_text(ratio);
      if (ratio > 0) {
        const std::string g = group_of(p, pt.figure);
        auto [it, fresh] = groups.try_emplace(g, Group{&pt.figure, {}});
        if (fresh) groupOrder.push_back(g);
        it->second.ratios.push_back(ratio);
      }
    }
    figures.push_back(std::move(f));
  }
  j["figures"] = std::move(figures);
  if (!first) return j;
  json out = json::array();
  for (const std::string &g : groupOrder) {
    const Group &group = groups.at(g);
    double logs = 0;
    for (double r : group.ratios) logs += std::log(r);
    const double mean = std::exp(logs / static_cast<double>(group.ratios.size()));
    const auto [lo, hi] = std::minmax_element(group.ratios.begin(), group.ratios.end());
    out.push_back({{"first", figure_keys(*group.first)},
                   {"figures", group.ratios.size()},
                   {"ratio", mean},
                   {"ratio_text", figure_text(mean)},
                   {"min", *lo},
                   {"min_text", figure_text(*lo)},
                   {"max", *hi},
                   {"max_text", figure_text(*hi)}});
  }
  j["groups"] = std::move(out);
  return j;
}

}  // namespace

void DrawnCollector::write(FILE *out) const {
  // The document is written a series at a time, each as it is made, so
  // that a long history's records drawn on their own are never all held.
  json head;
  head["schema_version"] = 1;
  head["share_safe"] = options_.shareSafe;
  head["mode"] = options_.median ? "median" : "latest";
  std::string text = dump(head);
  text.pop_back();
  fprintf(out, "%s,\"programs\":[", text.c_str());

  // Programs in the order they first come, and the series of each.
  std::vector<Program> order;
  std::map<Program, std::vector<const Series *>> of;
  for (const auto &sp : series_) {
    auto [list, added] = of.try_emplace(sp->program);
    if (added) order.push_back(sp->program);
    list->second.push_back(sp.get());
  }
  const std::vector<RoundSet> sets = round_sets(rounds_, options_.shareSafe);
  for (size_t pi = 0; pi < order.size(); pi++) {
    const Program p = order[pi];
    fprintf(out, "%s{\"program\":%s,\"series\":[", pi ? "," : "",
            dump(json(program_name(p))).c_str());
    Drawn first;
    bool any = false;
    auto emit = [&](Drawn &&d) {
      fprintf(out, "%s%s", any ? "," : "", dump(series_json(p, d, any ? &first : nullptr)).c_str());
      if (!any) {
        first = std::move(d);
        for (const std::string &row : first.rows) {
          const Point &pt = first.points.at(row);
          first.matched.emplace(match_of(p, pt.figure), pt.value);
        }
      }
      any = true;
    };
    for (const Series *sp : of.at(p)) {
      const Series &s = *sp;
      if (!options_.median) {
        Drawn d;
        d.file = &s.latest.rec.file;
        d.index = s.latest.rec.index;
        d.records = s.count;
        d.seriesKey = s.key;
        const std::string id = set_of(s.latest);
        const RoundSet *set = nullptr;
        for (const RoundSet &rs : sets)
          if (!id.empty() && rs.id == id && rs.series == s.key) set = &rs;
        if (set) {
          d.kind = "set";
          d.set = id;
        }
        for (const Figure &f : s.latest.rec.figures) {
          if (f.role || !std::isfinite(f.value)) continue;
          const std::string row = figure_row(f);
          const std::vector<double> *rounds = nullptr;
          if (set) {
            const auto v = set->values.find(row);
            if (v != set->values.end() && !v->second.empty()) rounds = &v->second;
          }
          if (rounds) {
            const Spread spread = spread_of(*rounds);
            add_point(d, row, {f, spread.median, true, spread});
          } else {
            add_point(d, row, {f, f.value, false, {}});
          }
        }
        emit(std::move(d));
        continue;
      }
      if (s.passing > 0) {
        Drawn d;
        d.kind = "median";
        d.records = s.passing;
        d.seriesKey = s.key;
        for (const std::string &row : s.rows) {
          const auto &[figure, values] = s.values.at(row);
          const Spread spread = spread_of(values);
          add_point(d, row, {figure, spread.median, true, spread});
        }
        emit(std::move(d));
      }
      for (const Alone &a : s.others) {
        Drawn d;
        d.kind = "single";
        d.file = &a.file;
        d.index = a.index;
        d.records = 1;
        d.seriesKey = s.key;
        for (const Figure &f : a.figures) add_point(d, figure_row(f), {f, f.value, false, {}});
        emit(std::move(d));
      }
    }
    fputs("]}", out);
  }
  fputs("]}\n", out);
}

}  // namespace benchlog
