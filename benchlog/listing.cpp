/*
 * Formats entries as fixed-width text on a stdio stream: one row per record, a size-by-threads
 * table for one record, or a verdict line with its problems below. Nothing is kept between calls,
 * so a caller prints the heading itself before the rows it belongs to. Verdicts and figures arrive
 * ready in the Entry; only the check outcome is asked for here, through check_of.
 */
#include "listing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "record_text.h"
#include "text.h"

namespace benchlog {

namespace {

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

}  // namespace

// The column widths here must stay equal to those in list_line, or the headings drift from their
// columns.
void list_heading(FILE *out) {
  fprintf(out, "%-16s %-10s %-29s %-19s %-30s %-10s %s\n", "record", "program", "build", "start",
          "machine", "verdict", "note");
}

void list_line(FILE *out, const Entry &e) {
  std::string human;
  // Only the text before the note's last " | " is listed; the null third argument drops the
  // key=value fields after it.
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
  // Keyed by row label and column heading; a later figure with the same pair replaces the earlier
  // one.
  std::map<std::pair<std::string, std::string>, double> cell;
  for (const Figure &f : r.figures) {
    if (f.role) continue;  // results only
    std::string row;
    // A size the heading already names stays in the column.
    if (f.hasSize && f.measurement.find(number_text(f.size)) == std::string::npos)
      row = std::string(f.sizeUnit) == "N" ? "N " + number_text(f.size)
                                           : number_text(f.size) + " " + f.sizeUnit;
    const std::string t = threads_text(f);
    if (!t.empty()) {
      if (!row.empty()) row += ", ";
      std::string kind = f.threadKind ? f.threadKind : "threads";
      // One thread: the plural's last letter goes, so "threads" becomes "thread".
      if (f.threads == 1) kind.pop_back();
      row += f.threads == -2 ? "team" : t + " " + kind;
    }
    // Linear searches keep rows and columns in the order first met, which the sorted map would
    // lose. cols and colUnits grow together, so one index serves both.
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
      // find leaves the map unchanged for a missing pair, which prints as padding so that later
      // columns stay aligned.
      auto it = cell.find({row, cols[c]});
      fprintf(out, " %*s", static_cast<int>(widths[c]),
              it == cell.end() ? "" : value_text(it->second).c_str());
    }
    fputc('\n', out);
  }
  fputc('\n', out);
}

Check check_line(FILE *out, const Entry &e, bool colour) {
  const Check check = check_of(e);
  std::string result = check == Check::fail ? "FAIL" : "pass";
  // The colour codes take up characters but no width on screen; this works because the result is
  // printed without padding.
  if (check == Check::unverified)
    result = (colour ? std::string("\033[33munverified\033[0m") : std::string("unverified")) +
             ": " + e.unverified;
  fprintf(out, "%-16s %-10s %-29s printed %-10s derived %-10s %s%s\n", record_name(e).c_str(),
          program_name(e.rec.program), visible(e.rec.build).c_str(), verdict_name(e.printed),
          verdict_name(e.derived), result.c_str(), e.emulated ? " (emulated)" : "");
  for (const std::string &p : e.problems) fprintf(out, "    %s\n", visible(p).c_str());
  // Tested before complete: an interrupted record is incomplete too, but the parser gives it no
  // cutShort reason.
  if (e.rec.interrupted)
    fputs("    run interrupted by a signal\n", out);
  else if (!e.rec.complete)
    fprintf(out, "    record cut short: %s\n", e.rec.cutShort.c_str());
  return check;
}

}  // namespace benchlog
