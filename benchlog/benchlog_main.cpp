// benchlog: reads the suite's results logs back.
//
//   benchlog list|show|csv|json|compare|check [--share-safe] PATH...
//
// A PATH is a results log or a folder (every results log in it).  Text
// that belongs to no record is reported on standard error with its file
// and line, and reading goes on.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "derive.h"
#include "logparse.h"
#include "output.h"

namespace {

using namespace benchlog;

const char *const kLogNames[] = {"Brasmoor.txt", "Quennick.txt",  "Ostrelle.txt", "Dravolt.txt",
                                 "Cindral.txt",  "Korrantis.txt", "Mirevand.txt", "Tessivar.txt"};

// A log to read, and the name it goes by in the output.
struct LogFile {
  std::string path, name;
};

// The last part of a path, "" for the root; "." and ".." are resolved.
std::string last_part(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string part = slash == std::string::npos ? p : p.substr(slash + 1);
  if (part == "." || part == "..") {
    char *real = realpath(p.c_str(), nullptr);
    if (!real) return "";
    std::string r = real;
    free(real);
    slash = r.rfind('/');
    part = r.substr(slash + 1);
  }
  return part == "/" ? "" : part;
}

// Folders become the results logs they hold.  Share-safe names are those
// within the folders given: "results/Ostrelle.txt" for the folder
// ~/results, "Ostrelle.txt" for the file itself; never the path above.
std::vector<LogFile> expand(const std::vector<std::string> &paths, bool shareSafe, bool *missing) {
  std::vector<LogFile> files;
  for (const std::string &p : paths) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
      fprintf(stderr, "benchlog: %s: cannot be read\n", p.c_str());
      *missing = true;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      std::string dir = p;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      const std::string folder = last_part(dir);
      bool any = false;
      for (const char *name : kLogNames) {
        const std::string f = dir + "/" + name;
        if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          files.push_back({f, !shareSafe       ? f
                              : folder.empty() ? std::string(name)
                                               : folder + "/" + name});
          any = true;
        }
      }
      if (!any) fprintf(stderr, "benchlog: %s: no results logs in this folder\n", p.c_str());
    } else {
      files.push_back({p, shareSafe ? last_part(p) : p});
    }
  }
  return files;
}

struct Filter {
  std::string program, build, machine;
  int record = 0;
  bool keep(const Entry &e) const {
    if (!program.empty() && program != program_name(e.rec.program)) return false;
    if (!build.empty() && build != e.rec.build) return false;
    if (!machine.empty() && e.machine.key.find(machine) == std::string::npos &&
        e.machine.name.find(machine) == std::string::npos)
      return false;
    if (record > 0 && record != e.rec.index) return false;
    return true;
  }
};

// Reads every file, handing each derived record to fn.  False on a read error.
template <class Fn>
bool read_all(const std::vector<LogFile> &files, const Filter &filter, Fn fn) {
  bool ok = true;
  RunIndex index;
  for (const LogFile &log : files) {
    const std::string &f = log.path;
    index.load_for(f);
    std::string error;
    const bool read = parse_file(
        f,
        [&](Record &&r) {
          Entry e = derive(std::move(r), index);
          if (e.rec.file != log.name) e.rec.file = log.name;
          if (filter.keep(e)) fn(e);
        },
        [](const std::string &file, long line, long count, const std::string &why) {
          if (count == 1)
            fprintf(stderr, "benchlog: %s:%ld: skipped 1 line: %s\n", file.c_str(), line,
                    why.c_str());
          else
            fprintf(stderr, "benchlog: %s:%ld-%ld: skipped %ld lines: %s\n", file.c_str(), line,
                    line + count - 1, count, why.c_str());
        },
        &error);
    if (!read) {
      fprintf(stderr, "benchlog: %s: %s\n", f.c_str(), error.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{
      "Reads the benchmark suite's results logs back: records, figures, comparisons, "
      "verdicts."};
  app.require_subcommand(1);
  bool shareSafe = false;
  std::vector<std::string> paths;
  Filter filter;

  auto common = [&](CLI::App *sub) {
    sub->add_option("PATH", paths, "results logs, or folders that hold them")->required();
    sub->add_flag("--share-safe", shareSafe,
                  "leave out cpuinfo's Serial line and the build host of /proc/version");
  };
  auto filters = [&](CLI::App *sub) {
    sub->add_option("--program", filter.program, "only records of this program");
    sub->add_option("--build", filter.build, "only records of this build label");
    sub->add_option("--machine", filter.machine, "only records whose machine key or name has this");
  };
  CLI::App *list = app.add_subcommand("list", "one line per record");
  CLI::App *show = app.add_subcommand("show", "the figures of the records as tables");
  CLI::App *csv = app.add_subcommand("csv", "every figure as one CSV line");
  CLI::App *json = app.add_subcommand("json", "records and figures as one JSON document");
  CLI::App *compare = app.add_subcommand("compare", "records side by side, ratio to the first");
  CLI::App *check = app.add_subcommand("check", "printed and re-derived verdict of every record");
  for (CLI::App *sub : {list, show, csv, json, compare, check}) {
    common(sub);
    filters(sub);
  }
  show->add_option("--record", filter.record, "only the record with this number (in each file)");
  bool lines = false;
  json->add_flag("--lines", lines,
                 "JSON Lines: a first line with the schema, then one line per record with its "
                 "figures");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }

  bool missing = false;
  const std::vector<LogFile> files = expand(paths, shareSafe, &missing);
  bool ok = !missing;
  const bool text = !csv->parsed() && !json->parsed();
  if (shareSafe) {
    if (text)
      printf("%s\n", kShareSafeLine);
    else if (csv->parsed())
      fprintf(stderr, "%s\n", kShareSafeLine);
  }

  if (list->parsed()) {
    list_heading(stdout);
    ok = read_all(files, filter, [](const Entry &e) { list_line(stdout, e); }) && ok;
  } else if (show->parsed()) {
    ok = read_all(files, filter, [](const Entry &e) { show_record(stdout, e); }) && ok;
  } else if (csv->parsed()) {
    CsvWriter w(stdout);
    ok = read_all(files, filter, [&](const Entry &e) { w.add(e); }) && ok;
  } else if (json->parsed()) {
    JsonWriter w(stdout, shareSafe, lines ? JsonWriter::Form::lines : JsonWriter::Form::document);
    ok = read_all(files, filter, [&](const Entry &e) { w.add(e); }) && ok;
    if (!w.finish()) {
      fprintf(stderr,
              "benchlog: json: %s; the output is incomplete (benchlog json --lines needs no "
              "temporary file)\n",
              w.error().c_str());
      return 2;
    }
  } else if (compare->parsed()) {
    std::vector<Entry> entries;
    ok = read_all(files, filter,
                  [&](const Entry &e) {
                    Entry kept = e;
                    kept.rec.cpuinfo.clear();
                    kept.rec.version.clear();
                    entries.push_back(std::move(kept));
                  }) &&
         ok;
    compare_table(stdout, entries);
  } else if (check->parsed()) {
    bool pass = true;
    long n = 0;
    ok = read_all(files, filter,
                  [&](const Entry &e) {
                    pass = check_line(stdout, e) && pass;
                    n++;
                  }) &&
         ok;
    printf("%ld record%s checked: %s\n", n, n == 1 ? "" : "s", pass ? "all pass" : "failures");
    fflush(stdout);
    if (!ok) return 2;
    return pass ? 0 : 1;
  }
  fflush(stdout);
  return ok ? 0 : 2;
}
