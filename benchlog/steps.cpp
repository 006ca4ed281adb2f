/*
 * Groups benchmark records into series and looks for lasting jumps in their figures over run
 * dates. The records go through add first, which files values by series, figure row and date and
 * counts the records it turns away. finish then reduces a date's values to one median, hands the
 * history to find_steps and gathers the hits in one list, from which both the JSON and the text
 * form print. The return value is worked out before the form is chosen, so it is the same for
 * both.
 */
#include "steps.h"

#include <algorithm>
#include <cmath>

#include "json_fields.h"
#include "json_text.h"
#include "record_text.h"
#include "series.h"
#include "text.h"

namespace benchlog {

// One series: its figures, each with its values by run date.
struct StepsCollector::Series {
  std::string key, title;
  std::vector<std::string> rows;  // in the order they first come
  struct History {
    Figure figure;  // one of them, for its keys
    // Map order stands in for time order, so dates must sort as text the way they follow in time.
    std::map<std::string, std::vector<double>> byDate;
  };
  std::map<std::string, History> figures;
  // Used as a set. It can hold more dates than a figure's byDate, since a record need not carry
  // every figure.
  std::map<std::string, bool> dates;
};

// Defined here, where Series is complete, because the unique_ptr members need its full type to
// destroy it.
StepsCollector::StepsCollector() = default;
StepsCollector::~StepsCollector() = default;

void StepsCollector::add(const Entry &e, bool shareSafe) {
  const std::string date = e.rec.start.substr(0, std::min<size_t>(10, e.rec.start.size()));
  if (check_of(e) == Check::fail || date.empty()) {
    leftOut_++;
    return;
  }
  // With shareSafe the key has a null host, so records that differ only by host fall into one
  // series; the flag should stay the same for all calls.
  const std::string key = series_key(e, shareSafe);
  auto it = index_.find(key);
  if (it == index_.end()) {
    // The size is read before the push_back below, so it is the index the new series will get.
    it = index_.emplace(key, series_.size()).first;
    series_.push_back(std::make_unique<Series>());
    series_.back()->key = key;
    series_.back()->title = std::string(program_name(e.rec.program)) + " " + visible(e.rec.build) +
                            " on " + machine_text(e);
  }
  Series &s = *series_[it->second];
  // Set before figures are filtered, so a record without a usable figure still counts as a run
  // date of its series.
  s.dates[date] = true;
  for (const Figure &f : e.rec.figures) {
    if (!std::isfinite(f.value) || f.role) continue;  // results only
    const std::string row = figure_row(f);
    // The first figure with this row supplies the keys and unit; later ones add only their values.
    auto [h, added] = s.figures.try_emplace(row);
    if (added) {
      s.rows.push_back(row);
      h->second.figure = f;
    }
    h->second.byDate[date].push_back(f.value);
  }
}

namespace {

// Any other unit is taken as a rate, where higher is better.
bool lower_is_better(const std::string &unit) { return unit == "seconds"; }

// The figure pointer leads into the collector's maps, so a Found is valid only while its series
// stays in place.
struct Found {
  size_t series;
  std::string row;
  const Figure *figure;
  std::string date;
  Step step;
  size_t dates;    // run dates of the figure
  size_t fromEnd;  // run dates from the step's to the latest, that one included
  bool slower, latest;
};

std::string p_text(double p) {
  char t[32];
  snprintf(t, sizeof t, p < 0.001 ? "p<0.001" : "p=%.3f", p);
  return t;
}

}  // namespace

bool StepsCollector::finish(FILE *out, const StepsOptions &o) {
  // A step needs a full segment on both sides: a minSegment of 5 asks for 10 dates. The floor of 1
  // keeps the need at 2 or more.
  const size_t need = 2 * std::max<size_t>(o.search.minSegment, 1);
  std::vector<Found> found;
  struct Told {
    size_t dates;
    std::string first, last;
    bool tooShort;
    size_t steps = 0, figures = 0, stepped = 0;  // steps; figures; figures with steps
  };
  std::vector<Told> told;
  for (size_t i = 0; i < series_.size(); i++) {
    const Series &s = *series_[i];
    // add sets a date right after it makes a series, so there is always a first and a last one
    // here.
    Told t{s.dates.size(), s.dates.begin()->first, s.dates.rbegin()->first, s.dates.size() < need};
    t.figures = s.rows.size();
    if (!t.tooShort)
      for (const std::string &row : s.rows) {
        const Series::History &h = s.figures.at(row);
        // A figure may have fewer dates than its series. It is not searched, but still counts in
        // t.figures and so among those without steps.
        if (h.byDate.size() < need) continue;
        std::vector<double> history;
        std::vector<std::string> dates;
        for (const auto &[date, values] : h.byDate) {
          // Both vectors grow together in date order, so step.at indexes the median and its date
          // alike.
          history.push_back(median(values));
          dates.push_back(date);
        }
        const std::vector<Step> steps = find_steps(history, o.search);
        t.stepped += !steps.empty();
        for (const Step &step : steps) {
          Found f{i,
                  row,
                  &h.figure,
                  dates[step.at],
                  step,
                  history.size(),
                  history.size() - step.at,
                  false,
                  false};
          // A ratio of 1.2 is slower for seconds but faster for a rate.
          f.slower = lower_is_better(h.figure.unit) ? step.ratio > 1 : step.ratio < 1;
          // Counted in the figure's own dates: with 20 of them and latest 5, a step at index 15
          // has fromEnd 5 and counts, one at 14 has 6 and does not.
          f.latest = f.fromEnd <= static_cast<size_t>(o.latest);
          found.push_back(f);
          t.steps++;
        }
      }
    // Pushed for short series too, so told[i] always belongs to series_[i].
    told.push_back(t);
  }
  size_t failing = 0;
  for (const Found &f : found) failing += f.slower && f.latest;
  const bool pass = !o.failOnStep || failing == 0;

  if (o.json) {
    // Largest first: the order a reader lists them in.
    std::vector<const Found *> order;
    // These point into found, which must not grow from here on.
    for (const Found &f : found) order.push_back(&f);
    std::stable_sort(order.begin(), order.end(), [](const Found *a, const Found *b) {
      // The logarithm makes halving and doubling equal in size: 0.5 and 2 both give 0.69, ahead of
      // 1.5 with 0.41. Ties keep the order in which they were found.
      return std::fabs(std::log(a->step.ratio)) > std::fabs(std::log(b->step.ratio));
    });
    json doc;
    doc["schema_version"] = 1;
    doc["share_safe"] = o.shareSafe;
    doc["search"] = {{"min_dates", o.search.minSegment},
                     {"min_effect", o.search.minEffect},
                     {"alpha", o.search.alpha},
                     {"permutations", o.search.permutations},
                     {"latest", o.latest}};
    json series = json::array();
    for (size_t i = 0; i < series_.size(); i++) {
      json s;
      // The key is itself JSON text; parsing it nests it as an object instead of a quoted string.
      s["series"] = json::parse(series_[i]->key);
      s["title"] = series_[i]->title;
      s["run_dates"] = told[i].dates;
      s["first_date"] = told[i].first;
      s["last_date"] = told[i].last;
      s["too_short"] = told[i].tooShort;
      s["steps"] = told[i].steps;
      series.push_back(s);
    }
    doc["series"] = series;
    json steps = json::array();
    for (const Found *f : order) {
      json j;
      j["series"] = json::parse(series_[f->series]->key);
      j["figure"] = figure_keys(*f->figure);
      j["label"] = f->row;
      j["date"] = f->date;
      j["before"] = f->step.before;
      j["after"] = f->step.after;
      j["ratio"] = f->step.ratio;
      // As the text form shows them.
      j["before_text"] = figure_text(f->step.before);
      j["after_text"] = figure_text(f->step.after);
      j["ratio_text"] = figure_text(f->step.ratio);
      j["p"] = f->step.p;
      j["p_text"] = p_text(f->step.p);  // as the text form shows it
      j["dates_before"] = f->step.nBefore;
      j["dates_after"] = f->step.nAfter;
      j["slower"] = f->slower;
      j["latest"] = f->latest;
      steps.push_back(j);
    }
    doc["steps"] = steps;
    doc["left_out"] = leftOut_;
    fprintf(out, "%s\n", dump(doc).c_str());
    return pass;
  }

  fprintf(out,
          "Steps of each series' figures over its run dates (the median of each date's records): "
          "binary segmentation with rank tests, each p from %d random orders (so corrected for "
          "the places tried); a step holds for at least %zu run dates and moves the median by at "
          "least %s %%.\n\n",
          o.search.permutations, o.search.minSegment,
          number_text(o.search.minEffect * 100).c_str());
  if (series_.empty()) fputs("No records to search.\n", out);
  size_t withSteps = 0;
  for (size_t i = 0; i < series_.size(); i++) {
    const Series &s = *series_[i];
    const Told &t = told[i];
    fprintf(out, "%s: %zu run date%s", s.title.c_str(), t.dates, t.dates == 1 ? "" : "s");
    if (t.dates > 1) fprintf(out, ", %s to %s", t.first.c_str(), t.last.c_str());
    if (t.tooShort) {
      fprintf(out, ": too few for steps (%zu needed)\n", need);
      continue;
    }
    fputs("\n", out);
    if (t.steps) withSteps++;
    // Measured after visible, which can lengthen a row: an ESC byte becomes four characters.
    size_t width = 0;
    for (const Found &f : found)
      if (f.series == i) width = std::max(width, visible(f.row).size());
    for (const Found &f : found) {
      if (f.series != i) continue;
      fprintf(out, "  %-*s  %s  %s -> %s  x%s  %s%s%s\n", static_cast<int>(width),
              visible(f.row).c_str(), f.date.c_str(), three_digits(f.step.before).c_str(),
              three_digits(f.step.after).c_str(), three_digits(f.step.ratio).c_str(),
              p_text(f.step.p).c_str(), f.slower ? "  slower" : "  faster",
              f.latest ? "  (latest runs)" : "");
    }
    // With 8 figures of which 3 stepped, the line speaks of the other 5; when all stepped, nothing
    // is added.
    if (t.steps == 0)
      fprintf(out, "  no steps in its %zu figure%s\n", t.figures, t.figures == 1 ? "" : "s");
    else if (t.stepped < t.figures)
      fprintf(out, "  no steps in its other %zu figure%s\n", t.figures - t.stepped,
              t.figures - t.stepped == 1 ? "" : "s");
  }
  if (!series_.empty())
    fprintf(out, "\n%zu step%s in %zu of %zu series.\n", found.size(), found.size() == 1 ? "" : "s",
            withSteps, series_.size());
  if (leftOut_ > 0)
    fprintf(out, "%ld record%s left out: not passing check, or without a start time.\n", leftOut_,
            leftOut_ == 1 ? "" : "s");
  if (o.failOnStep) {
    if (failing == 0)
      fprintf(out, "No slower step in the latest %d run dates of any figure.\n", o.latest);
    else
      fprintf(out, "%zu slower step%s in the latest %d run dates.\n", failing,
              failing == 1 ? "" : "s", o.latest);
  }
  return pass;
}

}  // namespace benchlog
