/*
 * Turns a list of benchmark records into comparison tables on one stream and an exit status for
 * the caller. compare_table picks the layout: one column per machine and build for a single path,
 * or one per path and host with a block for each program. Both layouts group the records first,
 * settle which column is [1], print the legend and tables, and fill a second set of columns as
 * they go. Those go to the gate, which runs only when failAbove is not negative and whose result
 * becomes the status: 0 passed, 1 slower or missing figures, 2 no judgement possible. Columns are
 * tied together by index across parallel vectors, so these must grow in step.
 */
#include "compare.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "record_text.h"
#include "series.h"
#include "sets.h"
#include "stats.h"
#include "text.h"

namespace benchlog {

namespace {

// Whether a smaller value of this unit is the better one (times).
bool lower_is_better(const std::string &unit) { return unit == "seconds"; }

// A column's title: "[2]", or "[2b]" for a part of it.
std::string column_label(size_t n, char part = '\0') {
  // Room for the longest 64-bit number, 20 digits, with both brackets, a letter and the
  // terminator.
  char text[32];
  if (part)
    snprintf(text, sizeof text, "[%zu%c]", n, part);
  else
    snprintf(text, sizeof text, "[%zu]", n);
  return text;
}

// A figure's row: the same text in every column and block.
std::string row_of(const Entry &e, const Figure &f) {
  // The program's name leads the row, so equal figures of two programs stay apart in maps keyed by
  // this text.
  return std::string(program_name(e.rec.program)) + " " + figure_row(f);
}

// Values by row, rows in the order they came.
struct Figures {
  // Holds each key of values once; the map itself sorts by text and would lose the order of
  // arrival.
  std::vector<std::string> rows;
  std::map<std::string, std::vector<double>> values;
  void add(const Entry &e) {
    for (const Figure &f : e.rec.figures) {
      if (f.role) continue;  // results only
      const std::string row = row_of(e, f);
      auto &v = values[row];
      // Indexing has just created the entry if the row was new, and a value is pushed straight
      // after, so an empty vector means first sight of the row.
      if (v.empty()) rows.push_back(row);
      v.push_back(f.value);
    }
  }
  const std::vector<double> *find(const std::string &row) const {
    // Returns null for a row never added. The pointer refers into the map, so it holds only while
    // this object lives and is not copied from elsewhere.
    const auto it = values.find(row);
    return it == values.end() ? nullptr : &it->second;
  }
};

// The p-value against the base, where both have five or more records.
double p_against(const std::vector<double> &v, const std::vector<double> &base) {
  // NAN stands for "no test made": cell_text then leaves the p-value out, and the gate judges by
  // the ratio alone.
  return v.size() >= 5 && base.size() >= 5 ? mann_whitney_p(base, v) : NAN;
}

std::string p_text(double p) {
  char pt[32];
  // Three decimals would show 0.0004 as 0.000, which reads as an impossible certainty, so small
  // values get a bound instead.
  if (p < 0.001)
    snprintf(pt, sizeof pt, " p<0.001");
  else
    snprintf(pt, sizeof pt, " p=%.3f", p);
  return pt;
}

// A cell: the median, the range and spread of several records (a set's
// rounds, say), and against a base its ratio and p-value.
std::string cell_text(const std::vector<double> &values, const std::vector<double> *base) {
  const Spread spread = spread_of(values);
  std::string text = spread_cell(spread);
  // A null base means there is nothing to compare with: the cell is in the first column, or the
  // base lacks this row.
  if (!base) return text;
  const double first = median(*base);
  // A ratio to zero or to a non-finite median has no meaning, so the cell keeps its own figures
  // only.
  if (!std::isfinite(first) || first == 0) return text;
  // Base over value would invert the reading: with a base median of 10 and a median of 12 the
  // ratio is 1.2, whichever direction is better for the unit.
  text += " x" + three_digits(spread.median / first);
  const double p = p_against(values, *base);
  if (!std::isnan(p)) text += p_text(p);
  return text;
}

// A table of rows and cells under column titles, the rows' own width.
void print_table(FILE *out, const std::vector<std::string> &rows,
                 const std::vector<std::string> &titles,
                 const std::vector<std::vector<std::string>> &cells) {
  // The length of the heading "figure", so the first column is never narrower than its title.
  size_t rowWidth = 6;
  for (const auto &r : rows) rowWidth = std::max(rowWidth, r.size());
  std::vector<size_t> widths(titles.size(), 4);
  for (size_t c = 0; c < titles.size(); c++) {
    widths[c] = std::max(widths[c], titles[c].size());
    // Each line of cells must hold one entry per title, since the index is not checked here or
    // when printing.
    for (const auto &line : cells) widths[c] = std::max(widths[c], line[c].size());
  }
  // The * width in a printf format takes an int, hence the casts from size_t.
  fprintf(out, "%-*s", static_cast<int>(rowWidth), "figure");
  for (size_t c = 0; c < titles.size(); c++)
    fprintf(out, "  %*s", static_cast<int>(widths[c]), titles[c].c_str());
  fputc('\n', out);
  for (size_t r = 0; r < rows.size(); r++) {
    fprintf(out, "%-*s", static_cast<int>(rowWidth), rows[r].c_str());
    for (size_t c = 0; c < titles.size(); c++)
      fprintf(out, "  %*s", static_cast<int>(widths[c]), cells[r][c].c_str());
    fputc('\n', out);
  }
}

// ---- the gate ----

// A series: what the gate holds like with like.
struct Series {
  // Kept beside the figures because the gate needs the program to count its series and the build
  // to name them.
  std::string program, build;
  Figures figures;
};
// The series key without the host: hosts are what a fleet compares.
std::string gate_series(const Entry &e) { return series_key(e, /*shareSafe=*/true); }

// A column as the gate sees it: its figures by series.
struct GateColumn {
  std::string label;  // "[2]"
  // Keys in order of arrival, each once; the gate walks these so that its lists follow the records
  // and not the sorted map.
  std::vector<std::string> order;
  std::map<std::string, Series> series;
  void add(const Entry &e) {
    const std::string key = gate_series(e);
    // The first record of a key creates the series and later ones only add values, so repeated
    // runs gather into one median.
    auto it = series.find(key);
    if (it == series.end()) {
      order.push_back(key);
      it = series.emplace(key, Series{program_name(e.rec.program), e.rec.build, {}}).first;
    }
    it->second.figures.add(e);
  }
};

// Holds every later column against the first; the lists on out, the
// reasons it cannot judge on err.
int gate(FILE *out, FILE *err, const std::vector<GateColumn> &columns,
         const std::vector<std::string> &emptyPaths, const CompareOptions &options,
         const std::map<std::string, bool> &lowerBetter) {
  // Every empty path is named before returning, so one run shows them all. This comes before the
  // column count, as an empty path is often why a column is lacking.
  for (const std::string &p : emptyPaths)
    fprintf(err, "benchlog: compare: --fail-above: %s holds no records to compare\n", p.c_str());
  if (!emptyPaths.empty()) return 2;
  if (columns.size() < 2) {
    fprintf(err,
            "benchlog: compare: --fail-above: the records given make %s column; the gate needs "
            "two or more\n",
            columns.empty() ? "no" : "one");
    return 2;
  }
  // Cleared rather than returning at once, so each column without common ground gets its own
  // message.
  bool judge = true;
  const GateColumn &first = columns[0];
  for (size_t c = 1; c < columns.size(); c++) {
    bool common = false;
    // One shared series is enough to go on; the others of [1] that a column lacks are reported as
    // missing figures below.
    for (const auto &[key, s] : columns[c].series) common = common || first.series.count(key);
    if (!common) {
      fprintf(err,
              "benchlog: compare: --fail-above: %s has no series (program, build, machine, "
              "emulated, CPU count) in common with [1]\n",
              columns[c].label.c_str());
      judge = false;
    }
  }
  if (!judge) return 2;
  // A program with several series in [1] names the build on its lines.
  std::map<std::string, int> seriesOfProgram;
  // With a count above one, the build is appended to the program's lines, which would otherwise
  // read the same for two builds.
  for (const auto &[key, s] : first.series) seriesOfProgram[s.program]++;
  // From percent to a fraction: 5 gives 0.05, so a time fails above a ratio of 1.05 and any other
  // unit below 0.95.
  const double limit = options.failAbove / 100;
  std::vector<std::string> slower, missing;
  for (size_t c = 1; c < columns.size(); c++) {
    // Only the series and rows of [1] are walked, so figures that exist solely in a later column
    // are neither judged nor listed.
    for (const std::string &key : first.order) {
      const Series &base = first.series.at(key);
      const auto later = columns[c].series.find(key);
      const std::string of = seriesOfProgram[base.program] > 1 ? ", " + visible(base.build) : "";
      for (const std::string &row : base.figures.rows) {
        const std::string name = "  " + columns[c].label + " " + row + of;
        // A series absent from the column and a row absent from its series both end as null, and
        // both count as missing.
        const std::vector<double> *v =
            later == columns[c].series.end() ? nullptr : later->second.figures.find(row);
        if (!v) {
          missing.push_back(name);
          continue;
        }
        const std::vector<double> &b = *base.figures.find(row);
        const double from = median(b);
        // No ratio can be formed, so the figure is passed over: it is neither slower nor missing.
        if (!std::isfinite(from) || from == 0) continue;
        const double ratio = median(*v) / from;
        const double p = p_against(*v, b);
        // at() throws for an unknown row, so the caller must enter every result row of its columns
        // in lowerBetter; both layouts do this from the same figures.
        const bool worse = lowerBetter.at(row) ? ratio > 1 + limit : ratio < 1 - limit;
        // Past the limit, a figure still needs p below 0.05 when a test was possible: a ratio of
        // 1.08 with p=0.200 is not listed. With under five records on a side there is no p, and
        // the ratio decides.
        if (worse && (std::isnan(p) || p < 0.05))
          slower.push_back(name + ": x" + three_digits(ratio) + (std::isnan(p) ? "" : p_text(p)) +
                           ", " + three_digits(std::fabs(ratio - 1) * 100) + "% slower");
      }
    }
  }
  const std::string pct = number_text(options.failAbove);
  if (slower.empty()) {
    fprintf(out, "\nNo figure slower than [1] by more than %s%%.\n", pct.c_str());
  } else {
    fprintf(out, "\n%zu figure%s slower than [1] by more than %s%%:\n", slower.size(),
            slower.size() == 1 ? "" : "s", pct.c_str());
    for (const std::string &line : slower) fprintf(out, "%s\n", line.c_str());
  }
  if (!missing.empty()) {
    fprintf(out, "\n%zu figure%s of [1] missing from a later column:\n", missing.size(),
            missing.size() == 1 ? "" : "s");
    for (const std::string &line : missing) fprintf(out, "%s\n", line.c_str());
  }
  // A missing figure fails the gate just as a slower one does, so a benchmark that stopped
  // reporting cannot pass unnoticed.
  return slower.empty() && missing.empty() ? 0 : 1;
}

// A record's machine, build and emulation, as a key.
std::string machine_build(const Entry &e) {
  // Tabs keep the pieces apart, so text moving from one to the next gives a different key.
  // Emulated and native runs never share a group.
  return e.machine.key + "\t" + e.rec.build + (e.emulated ? "\te" : "\t");
}

// The values of the --by fields added to a column's key and title.
// `host`, when given, is the record's host.
void split_by(const Entry &e, const std::vector<std::string> &by, std::string *key,
              std::string *title, const std::string *host = nullptr) {
  // The key takes the raw value while the title shows "-" for an empty one, so grouping does not
  // depend on how a value is displayed.
  for (const std::string &field : by) {
    const std::string v = host && field == "host" ? *host : field_value(e, field);
    *key += "\t" + v;
    *title += ", " + field + "=" + (v.empty() ? "-" : visible(v));
  }
}

// ---- one PATH: a column per machine, build and emulation ----

int machine_columns(FILE *out, FILE *err, const std::vector<Compared> &items,
                    const std::vector<std::string> &emptyPaths, const CompareOptions &options) {
  // groups and gateColumns are extended together and share the index stored in groupOf.
  struct Group {
    std::string title;
    int records = 0;
    std::map<std::string, std::vector<double>> values;
  };
  std::vector<Group> groups;
  std::vector<GateColumn> gateColumns;
  std::map<std::string, size_t> groupOf;
  std::vector<std::string> rows;
  std::map<std::string, bool> lowerBetter;
  for (const Compared &item : items) {
    const Entry &e = item.entry;
    std::string key = machine_build(e);
    std::string title = machine_text(e) + " / " + visible(e.rec.build);
    split_by(e, options.by, &key, &title);
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      it = groupOf.emplace(key, groups.size()).first;
      groups.push_back({title, 0, {}});
      // The group has been pushed already, so the size is its number counted from one: the first
      // gets [1]. The gate's labels thus match the table's titles.
      gateColumns.push_back({column_label(groups.size()), {}, {}});
    }
    Group &g = groups[it->second];
    g.records++;
    gateColumns[it->second].add(e);
    for (const Figure &f : e.rec.figures) {
      if (f.role) continue;  // results only
      const std::string row = row_of(e, f);
      // The map also serves as the set of rows seen. The unit of a row's first figure settles its
      // direction for all columns.
      if (!lowerBetter.count(row)) {
        rows.push_back(row);
        lowerBetter[row] = lower_is_better(f.unit);
      }
      g.values[row].push_back(f.value);
    }
  }
  if (groups.empty()) {
    fputs("No records to compare.\n", out);
    // With no columns the gate reports why it cannot judge and returns 2, so an empty comparison
    // does not pass as a success.
    return options.failAbove >= 0 ? gate(out, err, {}, emptyPaths, options, lowerBetter) : 0;
  }
  for (size_t i = 0; i < groups.size(); i++)
    fprintf(out, "[%zu] %s, %d record%s\n", i + 1, groups[i].title.c_str(), groups[i].records,
            groups[i].records == 1 ? "" : "s");
  fputs(
      "Cells: value, or median [min-max] and spread of several records; xR: ratio to [1]; p: "
      "Mann-Whitney U test against [1], with 5 or more records on each side.\n\n",
      out);
  std::vector<std::vector<std::string>> cells(rows.size(), std::vector<std::string>(groups.size()));
  std::vector<std::string> titles;
  for (size_t g = 0; g < groups.size(); g++) titles.push_back(column_label(g + 1));
  for (size_t r = 0; r < rows.size(); r++) {
    const auto first = groups[0].values.find(rows[r]);
    // When [1] lacks the row, the other columns still show their values, only without ratio or
    // p-value.
    const std::vector<double> *base = first == groups[0].values.end() ? nullptr : &first->second;
    for (size_t g = 0; g < groups.size(); g++) {
      const auto it = groups[g].values.find(rows[r]);
      cells[r][g] =
          it == groups[g].values.end() ? "-" : cell_text(it->second, g == 0 ? nullptr : base);
    }
  }
  print_table(out, rows, titles, cells);
  if (options.failAbove < 0) return 0;
  return gate(out, err, gateColumns, emptyPaths, options, lowerBetter);
}

// ---- several PATHs or hosts: a column each, a block per program ----

int named_columns(FILE *out, FILE *err, const std::vector<Compared> &items,
                  const std::vector<ComparePath> &paths, const std::vector<std::string> &emptyPaths,
                  const CompareOptions &options) {
  // split_by adds the host itself when it is among the fields; the flag keeps it from entering key
  // and title twice.
  const bool byHost = std::find(options.by.begin(), options.by.end(), "host") != options.by.end();
  // The hosts each PATH's records name: a PATH of several is a column per
  // host; one of a single host is that host's, records without one too.
  std::vector<std::vector<std::string>> hostsOf(paths.size());
  for (const Compared &item : items) {
    const std::string host = field_value(item.entry, "host");
    // item.path indexes paths as well as hostsOf, so it must be below paths.size().
    std::vector<std::string> &h = hostsOf[item.path];
    if (!host.empty() && std::find(h.begin(), h.end(), host) == h.end()) h.push_back(host);
  }
  const bool anyHost = std::any_of(hostsOf.begin(), hostsOf.end(),
                                   [](const std::vector<std::string> &h) { return !h.empty(); });
  struct Column {
    std::string title, host;
    int records = 0;
  };
  // A column's records of one program that share a build, machine and
  // emulation.
  struct Part {
    std::string key, build, heading;
    Figures figures;
  };
  struct Block {
    Program program;
    std::vector<std::string> rows;
    std::map<size_t, std::vector<Part>> parts;  // by column
  };
  std::vector<Column> columns;
  std::map<std::string, size_t> columnOf;
  std::vector<Block> blocks;
  std::map<Program, size_t> blockOf;
  std::vector<GateColumn> gateColumns;
  std::map<std::string, bool> lowerBetter;
  // Each record's column.  A record cut short before its system
  // information has no machine of its own, nor a note: it is taken to be
  // of its column's machine, and CPU count when it has none, when the
  // column's other records name one.
  std::vector<size_t> columnOfItem;
  struct Known {
    std::vector<const Entry *> machines;  // a record of each machine
    std::vector<std::string> cpus;
  };
  std::vector<Known> known;
  for (const Compared &item : items) {
    const Entry &e = item.entry;
    const std::vector<std::string> &hosts = hostsOf[item.path];
    // If a path names only host a, a record without a host joins a's column. If it names a and b,
    // that record keeps an empty host and gets a column of its own.
    const std::string host = hosts.size() == 1 ? hosts[0] : field_value(e, "host");
    // The index, not the name, opens the key, so two paths of the same name remain two columns.
    std::string key = std::to_string(item.path);
    std::string title = paths[item.path].name;
    if (!byHost) {
      key += "\t" + host;
      if (anyHost) title += ", host=" + (host.empty() ? "-" : visible(host));
    }
    split_by(e, options.by, &key, &title, &host);
    auto c = columnOf.find(key);
    if (c == columnOf.end()) {
      c = columnOf.emplace(key, columns.size()).first;
      columns.push_back({title, host, 0});
      // The label stays empty for now, since the number depends on the baseline; it is set when
      // the columns are put in order at the end.
      gateColumns.push_back({});
      known.push_back({});
    }
    columnOfItem.push_back(c->second);
    // Records without their own system information must not count as evidence of a machine. This
    // pass has to finish before the next, as such a record may come ahead of the one that
    // identifies its column's machine.
    if (!item.proc) continue;
    Known &k = known[c->second];
    if (std::none_of(k.machines.begin(), k.machines.end(),
                     [&](const Entry *m) { return m->machine.key == e.machine.key; }))
      k.machines.push_back(&e);
    const auto cpus = e.fields.find("cpus");
    if (cpus != e.fields.end() &&
        std::find(k.cpus.begin(), k.cpus.end(), cpus->second) == k.cpus.end())
      k.cpus.push_back(cpus->second);
  }
  for (size_t i = 0; i < items.size(); i++) {
    const size_t column = columnOfItem[i];
    // A copy to alter, as items is const. It lasts one turn of the loop, which is enough because
    // what is kept from it below is copied.
    Entry inferred;
    const Entry *ep = &items[i].entry;
    const Known &k = known[column];
    // With two or more machines in the column there is no telling which one it was, and the record
    // stays as it is.
    if (!items[i].proc && k.machines.size() == 1) {
      inferred = *ep;
      inferred.machine = k.machines[0]->machine;
      // A prefix test: rfind from position 0 matches only at the start. The machine must be
      // replaced first, as both this and the emulation check depend on it.
      const bool x86 = inferred.machine.key.rfind("x86-", 0) == 0;
      inferred.emulated =
          is_emulated(inferred.rec, inferred.run.is_object() ? &inferred.run : nullptr, x86);
      // emplace leaves an existing value alone, so a CPU count the record already has wins.
      if (k.cpus.size() == 1) inferred.fields.emplace("cpus", k.cpus[0]);
      ep = &inferred;
    }
    const Entry &e = *ep;
    columns[column].records++;
    // The gate gets the completed entry, so a cut-short record falls into the same series as the
    // column's other records.
    gateColumns[column].add(e);
    auto b = blockOf.find(e.rec.program);
    if (b == blockOf.end()) {
      b = blockOf.emplace(e.rec.program, blocks.size()).first;
      blocks.push_back({e.rec.program, {}, {}});
    }
    Block &block = blocks[b->second];
    // Creates the column's list if absent, and a part is added below when it is empty. A column
    // present in a block therefore has at least one part.
    std::vector<Part> &parts = block.parts[column];
    const std::string partKey = machine_build(e);
    auto part =
        std::find_if(parts.begin(), parts.end(), [&](const Part &p) { return p.key == partKey; });
    if (part == parts.end()) {
      parts.push_back({partKey, e.rec.build, machine_text(e) + " / " + visible(e.rec.build), {}});
      // push_back may move the elements and invalidate the old iterator, so it is taken anew.
      part = parts.end() - 1;
    }
    part->figures.add(e);
    for (const Figure &f : e.rec.figures) {
      if (f.role) continue;  // results only
      const std::string row = row_of(e, f);
      // One map serves all blocks because a row opens with its program's name; a row is listed
      // only in the block where it first came.
      if (!lowerBetter.count(row)) {
        block.rows.push_back(row);
        lowerBetter[row] = lower_is_better(f.unit);
      }
    }
  }
  // The baseline host's column first.
  std::vector<size_t> order(columns.size());
  // order maps a shown position to a column index. The data stays keyed by the original index, so
  // later lookups must go through order.
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  if (!options.baseline.empty()) {
    const auto it = std::find_if(order.begin(), order.end(),
                                 [&](size_t c) { return columns[c].host == options.baseline; });
    // Tested before the case of no columns, so a baseline given with no records at all also ends
    // in status 2.
    if (it == order.end()) {
      fprintf(err, "benchlog: compare: --baseline %s: no column holds records of this host\n",
              visible(options.baseline).c_str());
      return 2;
    }
    // Moves the one column to the front and keeps the rest in sequence: 0 1 2 3 with the baseline
    // at 2 becomes 2 0 1 3.
    std::rotate(order.begin(), it, it + 1);
  }
  std::vector<size_t> number(columns.size());  // shown as [number]
  for (size_t i = 0; i < order.size(); i++) number[order[i]] = i + 1;

  for (size_t i = 0; i < order.size(); i++) {
    const Column &c = columns[order[i]];
    fprintf(out, "[%zu] %s, %d record%s\n", i + 1, c.title.c_str(), c.records,
            c.records == 1 ? "" : "s");
  }
  // Empty paths get no number, so the numbering still matches the columns of the tables and the
  // gate.
  for (const std::string &p : emptyPaths) fprintf(out, "[-] %s, 0 records\n", p.c_str());
  if (columns.empty()) {
    fputs("No records to compare.\n", out);
    return options.failAbove >= 0 ? gate(out, err, {}, emptyPaths, options, lowerBetter) : 0;
  }
  fputs(
      "Cells: value, or median [min-max] and spread of several records; xR: ratio to [1] (where a "
      "column "
      "holds several builds of a program, [1a], [1b], ..., to [1]'s of the same build); p: "
      "Mann-Whitney U test against the same, with 5 or more records on each side.\n",
      out);
  for (const Block &block : blocks) {
    // The block's columns: each column's parts, the baseline's first.
    struct Shown {
      std::string title;
      const Part *part;
      const Part *base;
    };
    std::vector<Shown> shown;
    // May be the end iterator: the baseline column need not have run this program, and the block
    // is then shown without ratios.
    const auto baseParts = block.parts.find(order[0]);
    for (size_t i = 0; i < order.size(); i++) {
      const auto it = block.parts.find(order[i]);
      if (it == block.parts.end()) continue;
      const std::vector<Part> &parts = it->second;
      for (size_t k = 0; k < parts.size(); k++) {
        // The letter appears only where the column has several parts: [2] alone, but [2a] and [2b]
        // for two. The remainder keeps it within a to z.
        const std::string title =
            column_label(i + 1, parts.size() > 1 ? static_cast<char>('a' + k % 26) : '\0');
        const Part *base = nullptr;
        if (i > 0 && baseParts != block.parts.end()) {
          // Starts from the baseline's first part and prefers one of the same build. If [1a] is
          // build A and [1b] build B, a part of build B is held against [1b], and one of build C
          // against [1a].
          base = &baseParts->second.front();
          for (const Part &p : baseParts->second)
            if (p.build == parts[k].build) {
              base = &p;
              break;
            }
        }
        // The pointers refer into blocks, which must not be changed from here on.
        shown.push_back({title, &parts[k], base});
      }
    }
    // Heading: the program, and which columns hold which machine and
    // build (a line each where they are several).
    std::vector<std::string> lines;
    std::vector<std::string> said;
    for (size_t s = 0; s < shown.size(); s++) {
      // Each heading is written once, with the titles of all columns that share it in front. If
      // [1] and [2] have the same machine and build, the line reads "[1] [2] " and then the
      // heading.
      if (std::find(said.begin(), said.end(), shown[s].part->heading) != said.end()) continue;
      said.push_back(shown[s].part->heading);
      std::string line;
      for (size_t t = s; t < shown.size(); t++)
        if (shown[t].part->heading == shown[s].part->heading) line += shown[t].title + " ";
      lines.push_back(line + shown[s].part->heading);
    }
    fprintf(out, "\n%s:", program_name(block.program));
    if (lines.size() == 1)
      fprintf(out, " %s\n", lines[0].c_str());
    else
      for (const std::string &line : lines) fprintf(out, "\n  %s", line.c_str());
    if (lines.size() > 1) fputc('\n', out);
    std::vector<std::string> titles;
    for (const Shown &s : shown) titles.push_back(s.title);
    std::vector<std::vector<std::string>> cells(block.rows.size());
    for (size_t r = 0; r < block.rows.size(); r++)
      for (const Shown &s : shown) {
        const std::vector<double> *v = s.part->figures.find(block.rows[r]);
        // The base is null for the first column, and also when the base part lacks this row;
        // either way the cell is printed without a ratio.
        cells[r].push_back(v ? cell_text(*v, s.base ? s.base->figures.find(block.rows[r]) : nullptr)
                             : "-");
      }
    print_table(out, block.rows, titles, cells);
  }
  if (options.failAbove < 0) return 0;
  std::vector<GateColumn> ordered;
  for (size_t i = 0; i < order.size(); i++) {
    // Copied in shown order, because the gate takes the first element as its base: this makes the
    // chosen baseline the one judged against.
    ordered.push_back(gateColumns[order[i]]);
    ordered.back().label = column_label(i + 1);
  }
  return gate(out, err, ordered, emptyPaths, options, lowerBetter);
}

}  // namespace

bool compare_options_valid(FILE *err, const CompareOptions &options) {
  // Negative values pass, since they mean that no gate is wanted. NAN must not: it is not below
  // zero, so the gate would run, and as every comparison with it is false, nothing would be found
  // slower.
  if (!std::isnan(options.failAbove) && !std::isinf(options.failAbove)) return true;
  fputs("benchlog: compare: --fail-above: not a finite number\n", err);
  return false;
}

// Returns the status of the layout it chooses. Each item's path must be an index into paths.
int compare_table(FILE *out, FILE *err, const std::vector<Compared> &items,
                  const std::vector<ComparePath> &paths, const CompareOptions &options) {
  // A PATH that could not be read was named already, and the status is 2
  // whatever the gate finds: no verdict is given.
  CompareOptions shown = options;
  if (std::any_of(paths.begin(), paths.end(), [](const ComparePath &p) { return !p.read; }))
    shown.failAbove = -1;
  std::vector<std::string> emptyPaths;
  // Only paths that were read count as empty; one that could not be read has no records either,
  // but for another reason.
  for (size_t p = 0; p < paths.size(); p++)
    if (paths[p].read && std::none_of(items.begin(), items.end(),
                                      [&](const Compared &item) { return item.path == p; }))
      emptyPaths.push_back(paths[p].name);
  // Distinct hosts over all paths; records without a host add none.
  std::vector<std::string> hosts;
  for (const Compared &item : items) {
    const std::string host = field_value(item.entry, "host");
    if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())
      hosts.push_back(host);
  }
  // A single path still gets named columns if its records come from two hosts, or if a baseline is
  // given, since only that layout can put a host first.
  if (paths.size() >= 2 || hosts.size() >= 2 || !options.baseline.empty())
    return named_columns(out, err, items, paths, emptyPaths, shown);
  return machine_columns(out, err, items, emptyPaths, shown);
}

}  // namespace benchlog
