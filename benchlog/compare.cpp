#include "compare.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "record_text.h"
#include "stats.h"
#include "text.h"

namespace benchlog {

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
      if (f.role) continue;  // results only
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

}  // namespace benchlog
