#include "output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

namespace benchlog {

namespace {

using json = nlohmann::ordered_json;

// Logs may hold any bytes; JSON text must be UTF-8.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json opt_string(const std::string &s) { return s.empty() ? json(nullptr) : json(s); }

std::string csv_field(const std::string &s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string threads_text(const Figure &f) {
  if (f.threads == -2) return "team";
  if (f.threads < 0) return "";
  return std::to_string(f.threads);
}

std::string size_text(const Figure &f) { return f.hasSize ? number_text(f.size) : ""; }

// Keeps what a user may share: text cut to n characters.
std::string shorten(const std::string &s, size_t n) {
  if (s.size() <= n) return s;
  return s.substr(0, n - 3) + "...";
}

std::string record_name(const Entry &e) {
  const std::string &f = e.rec.file;
  const size_t slash = f.rfind('/');
  return (slash == std::string::npos ? f : f.substr(slash + 1)) + "#" + std::to_string(e.rec.index);
}

std::string machine_text(const Entry &e) {
  return e.emulated ? e.machine.name + " [emulated]" : e.machine.name;
}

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

std::string figure_label(const Figure &f) {
  std::string s = f.measurement;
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

}  // namespace

std::string number_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Whole numbers as such (100000, not 1e+05); others as short as they read back.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The keys that open both a record and each of its figures.
static json identity(const Entry &e) {
  const Record &r = e.rec;
  json j = json::object();
  j["file"] = r.file;
  j["record"] = r.index;
  j["program"] = program_name(r.program);
  j["build"] = r.build;
  j["start"] = opt_string(r.start);
  j["end"] = opt_string(r.end);
  j["machine_key"] = e.machine.key;
  j["machine"] = e.machine.name;
  j["verdict"] = verdict_name(e.printed);
  return j;
}

json record_json(const Entry &e, bool shareSafe) {
  const Record &r = e.rec;
  json j = identity(e);
  j["interrupted"] = r.interrupted;
  j["emulated"] = e.emulated;
  j["note"] = r.hasNote ? json(r.note) : json(nullptr);
  json fields = json::object();
  for (const auto &[k, v] : e.fields) fields[k] = v;
  j["fields"] = fields;
  // The index entry as the runner wrote it, key order kept.
  j["run"] = e.run.is_null() ? json(nullptr) : json::parse(e.run.dump());
  j["cpuinfo"] = shareSafe ? share_safe_cpuinfo(r.cpuinfo) : r.cpuinfo;
  j["version"] = shareSafe ? share_safe_version(r.version) : r.version;
  return j;
}

json figure_json(const Entry &e, const Figure &f) {
  json j = identity(e);
  j["emulated"] = e.emulated;
  j["measurement"] = f.measurement;
  j["size"] = f.hasSize ? json(f.size) : json(nullptr);
  j["size_unit"] = f.sizeUnit ? json(f.sizeUnit) : json(nullptr);
  j["size_bytes"] = f.sizeBytes >= 0 ? json(f.sizeBytes) : json(nullptr);
  if (f.threads == -2)
    j["threads"] = "team";
  else if (f.threads >= 0)
    j["threads"] = f.threads;
  else
    j["threads"] = nullptr;
  j["thread_kind"] = f.threadKind ? json(f.threadKind) : json(nullptr);
  j["value"] = std::isfinite(f.value) ? json(f.value) : json(nullptr);
  j["unit"] = f.unit;
  if (f.ops >= 0) j["ops"] = f.ops;
  if (f.loop) j["loop"] = f.loop;
  if (f.dataType) j["data_type"] = f.dataType;
  if (f.stride >= 0) j["stride"] = f.stride;
  if (f.workers >= 0) j["workers"] = f.workers;
  return j;
}

JsonWriter::JsonWriter(FILE *out, bool shareSafe)
    : out_(out), figures_(tmpfile()), shareSafe_(shareSafe) {
  fprintf(out_, "{\"schema_version\": 1, \"share_safe\": %s,\n\"records\": [",
          shareSafe ? "true" : "false");
}

JsonWriter::~JsonWriter() {
  if (figures_) fclose(figures_);
}

void JsonWriter::add(const Entry &e) {
  fprintf(out_, "%s\n%s", records_++ ? "," : "", dump(record_json(e, shareSafe_)).c_str());
  if (e.rec.figures.empty()) return;
  // The keys every figure of the record shares, written once; then each
  // figure's own, as figure_json would give them.
  std::string head = dump(identity(e));
  head.pop_back();
  head += e.emulated ? ",\"emulated\":true" : ",\"emulated\":false";
  FILE *to = figures_ ? figures_ : out_;
  std::string line;
  for (const Figure &f : e.rec.figures) {
    line.assign(figureCount_++ ? ",\n" : "\n");
    line += head;
    line += ",\"measurement\":";
    line += dump(json(f.measurement));
    line += ",\"size\":";
    line += f.hasSize ? dump(json(f.size)) : "null";
    line += ",\"size_unit\":";
    line += f.sizeUnit ? dump(json(f.sizeUnit)) : "null";
    line += ",\"size_bytes\":";
    line += f.sizeBytes >= 0 ? std::to_string(f.sizeBytes) : "null";
    line += ",\"threads\":";
    line += f.threads == -2 ? "\"team\"" : f.threads >= 0 ? std::to_string(f.threads) : "null";
    line += ",\"thread_kind\":";
    line += f.threadKind ? dump(json(f.threadKind)) : "null";
    line += ",\"value\":";
    line += std::isfinite(f.value) ? dump(json(f.value)) : "null";
    line += ",\"unit\":";
    line += dump(json(f.unit));
    if (f.ops >= 0) line += ",\"ops\":" + std::to_string(f.ops);
    if (f.loop) line += ",\"loop\":" + dump(json(f.loop));
    if (f.dataType) line += ",\"data_type\":" + dump(json(f.dataType));
    if (f.stride >= 0) line += ",\"stride\":" + std::to_string(f.stride);
    if (f.workers >= 0) line += ",\"workers\":" + std::to_string(f.workers);
    line += '}';
    fwrite(line.data(), 1, line.size(), to);
  }
}

void JsonWriter::finish() {
  fputs("\n],\n\"figures\": [", out_);
  if (figures_) {
    rewind(figures_);
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, figures_)) > 0) fwrite(buf, 1, n, out_);
  }
  fputs("\n]}\n", out_);
}

CsvWriter::CsvWriter(FILE *out) : out_(out) {
  fputs(
      "file,record,program,build,start,end,machine_key,machine,measurement,size,size_unit,"
      "size_bytes,threads,thread_kind,value,unit,verdict,emulated\n",
      out_);
}

void CsvWriter::add(const Entry &e) {
  const Record &r = e.rec;
  // The part of the line every figure of the record shares.
  const std::string head = csv_field(r.file) + "," + std::to_string(r.index) + "," +
                           program_name(r.program) + "," + csv_field(r.build) + "," + r.start +
                           "," + r.end + "," + csv_field(e.machine.key) + "," +
                           csv_field(e.machine.name) + ",";
  const std::string tail =
      std::string(",") + verdict_name(e.printed) + "," + (e.emulated ? "true" : "false") + "\n";
  for (const Figure &f : r.figures) {
    std::string line = head;
    line += csv_field(f.measurement) + "," + size_text(f) + "," + (f.sizeUnit ? f.sizeUnit : "") +
            "," + (f.sizeBytes >= 0 ? std::to_string(f.sizeBytes) : "") + "," + threads_text(f) +
            "," + (f.threadKind ? f.threadKind : "") + "," + number_text(f.value) + "," + f.unit;
    line += tail;
    fputs(line.c_str(), out_);
  }
}

void list_heading(FILE *out) {
  fprintf(out, "%-16s %-10s %-29s %-19s %-30s %-10s %s\n", "record", "program", "build", "start",
          "machine", "verdict", "note");
}

void list_line(FILE *out, const Entry &e) {
  std::string human;
  note_fields(e.rec.note, &human, nullptr);
  const std::string note = e.rec.hasNote ? shorten(human, 48) : "-";
  fprintf(out, "%-16s %-10s %-29s %-19s %-30s %-10s %s\n", record_name(e).c_str(),
          program_name(e.rec.program), e.rec.build.c_str(),
          e.rec.start.empty() ? "-" : e.rec.start.c_str(), machine_text(e).c_str(),
          verdict_name(e.printed), note.c_str());
}

void show_record(FILE *out, const Entry &e) {
  const Record &r = e.rec;
  fprintf(out, "%s  %s %s  %s  %s  %s%s\n", record_name(e).c_str(), program_name(r.program),
          r.build.c_str(), r.start.empty() ? "-" : r.start.c_str(), machine_text(e).c_str(),
          verdict_name(e.printed), r.interrupted ? " (interrupted)" : "");
  // Rows: size and threads; columns: measurements, in the order printed.
  std::vector<std::string> cols, colUnits, rows;
  std::map<std::pair<std::string, std::string>, double> cell;
  for (const Figure &f : r.figures) {
    std::string row;
    // A size the heading already names stays in the column.
    if (f.hasSize && f.measurement.find(number_text(f.size)) == std::string::npos)
      row = std::string(f.sizeUnit) == "N" ? "N " + number_text(f.size)
                                           : number_text(f.size) + " " + f.sizeUnit;
    const std::string t = threads_text(f);
    if (!t.empty()) {
      if (!row.empty()) row += ", ";
      std::string kind = f.threadKind ? f.threadKind : "threads";
      if (f.threads == 1) kind.pop_back();
      row += f.threads == -2 ? "team" : t + " " + kind;
    }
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
      auto it = cell.find({row, cols[c]});
      fprintf(out, " %*s", static_cast<int>(widths[c]),
              it == cell.end() ? "" : value_text(it->second).c_str());
    }
    fputc('\n', out);
  }
  fputc('\n', out);
}

void compare_table(FILE *out, const std::vector<Entry> &entries) {
  // Columns: one per machine and build; rows: one per figure.
  struct Group {
    std::string title;
    int records = 0;
    std::map<std::string, std::vector<double>> values;
  };
  std::vector<Group> groups;
  std::map<std::string, size_t> groupOf;
  std::vector<std::string> rows;
  std::map<std::string, bool> seenRow;
  for (const Entry &e : entries) {
    const std::string key = e.machine.key + "\t" + e.rec.build + (e.emulated ? "\te" : "");
    auto it = groupOf.find(key);
    if (it == groupOf.end()) {
      it = groupOf.emplace(key, groups.size()).first;
      groups.push_back({machine_text(e) + " / " + e.rec.build, 0, {}});
    }
    Group &g = groups[it->second];
    g.records++;
    for (const Figure &f : e.rec.figures) {
      const std::string row =
          std::string(program_name(e.rec.program)) + " " + figure_label(f) + " (" + f.unit + ")";
      if (!seenRow[row]) {
        seenRow[row] = true;
        rows.push_back(row);
      }
      g.values[row].push_back(f.value);
    }
  }
  if (groups.empty()) {
    fputs("No records to compare.\n", out);
    return;
  }
  for (size_t i = 0; i < groups.size(); i++)
    fprintf(out, "[%zu] %s, %d record%s\n", i + 1, groups[i].title.c_str(), groups[i].records,
            groups[i].records == 1 ? "" : "s");
  fputs("Cells: value, or median [min-max] of several records; xR: ratio to [1].\n\n", out);
  size_t rowWidth = 6;
  for (const auto &r : rows) rowWidth = std::max(rowWidth, r.size());
  // Cell texts first, so that columns can be sized.
  std::vector<std::vector<std::string>> cells(rows.size(), std::vector<std::string>(groups.size()));
  std::vector<size_t> widths(groups.size(), 0);
  for (size_t r = 0; r < rows.size(); r++) {
    double first = NAN;
    for (size_t g = 0; g < groups.size(); g++) {
      auto it = groups[g].values.find(rows[r]);
      std::string text = "-";
      if (it != groups[g].values.end()) {
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        text = value_text(median);
        if (n > 1) text += " [" + value_text(v.front()) + "-" + value_text(v.back()) + "]";
        if (g == 0)
          first = median;
        else if (std::isfinite(first) && first != 0) {
          char ratio[32];
          snprintf(ratio, sizeof ratio, " x%.2f", median / first);
          text += ratio;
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
}

bool check_line(FILE *out, const Entry &e) {
  const bool pass = e.derived == Verdict::ok && e.printed == Verdict::ok;
  fprintf(out, "%-16s %-10s %-29s printed %-10s derived %-10s %s%s\n", record_name(e).c_str(),
          program_name(e.rec.program), e.rec.build.c_str(), verdict_name(e.printed),
          verdict_name(e.derived), pass ? "pass" : "FAIL", e.emulated ? " (emulated)" : "");
  for (const std::string &p : e.problems) fprintf(out, "    %s\n", p.c_str());
  if (e.rec.interrupted)
    fputs("    run interrupted by a signal\n", out);
  else if (!e.rec.complete)
    fputs("    record cut short: no end of test\n", out);
  return pass;
}

}  // namespace benchlog
