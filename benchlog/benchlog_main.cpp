// benchlog: reads the suite's results logs back.
//
//   benchlog list|show|csv|json|compare|check|sets|steps|series [--share-safe] PATH...
//
// A PATH is a results log or a folder (every results log in it).  Text
// that belongs to no record is reported on standard error with its file
// and line, and reading goes on.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "derive.h"
#include "drawn.h"
#include "logparse.h"
#include "output.h"
#include "sets.h"
#include "state.h"
#include "steps.h"

namespace {

using namespace benchlog;

// The results logs the programs write, from their layout headers.
const std::vector<const char *> kLogNames = log_names();

// A log to read, the name it goes by in the output and the PATH it came from.
struct LogFile {
  // The path is what gets opened; the name replaces the record's file after derive, so messages on
  // standard error and the output can differ in what they show.
  std::string path, name;
  // Index into the PATHs as given; all logs found in one folder share it, and compare uses it to
  // file their records under that PATH's column.
  size_t arg = 0;
};

// The last part of a path, "" for the root; "." and ".." are resolved.
std::string last_part(const std::string &path) {
  // Slashes at the end go first, so "results/" gives "results" and not an empty part; the size
  // test leaves a lone "/" standing.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string part = slash == std::string::npos ? p : p.substr(slash + 1);
  // "." and ".." name no folder by themselves, so the real path is looked up: "." inside
  // /data/results gives "results". When that fails the part is empty, which callers must allow
  // for.
  if (part == "." || part == "..") {
    char *real = realpath(p.c_str(), nullptr);
    if (!real) return "";
    // Copied before the free, since realpath allocated the buffer and the caller owns it.
    std::string r = real;
    free(real);
    slash = r.rfind('/');
    // An absolute path has a slash, so rfind found one; for the root itself nothing follows it and
    // the part is "".
    part = r.substr(slash + 1);
  }
  return part == "/" ? "" : part;
}

// Folders become the results logs they hold.  Share-safe names are those
// within the folders given: "results/Example.txt" for the folder
// ~/results, "Example.txt" for the file itself; never the path above.
// `unread` gets the PATHs that could not be read.
std::vector<LogFile> expand(const std::vector<std::string> &paths, bool shareSafe, bool *missing,
                            std::vector<bool> *unread = nullptr) {
  // Files come out in the order of the PATHs, and within a folder in the order of kLogNames. Each
  // PATH adds exactly one flag to unread, whether it is read or not, so that unread[i] belongs to
  // paths[i]; run relies on this when it builds the columns.
  std::vector<LogFile> files;
  for (size_t arg = 0; arg < paths.size(); arg++) {
    const std::string &p = paths[arg];
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
      fprintf(stderr, "benchlog: %s: cannot be read\n", p.c_str());
      *missing = true;
      if (unread) unread->push_back(true);
      continue;
    }
    if (unread) unread->push_back(false);
    if (S_ISDIR(st.st_mode)) {
      // Trimmed so that the joined path has one slash: "results//" and "Ostrelle.txt" give
      // "results/Ostrelle.txt".
      std::string dir = p;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      const std::string folder = last_part(dir);
      bool any = false;
      for (const char *name : kLogNames) {
        const std::string f = dir + "/" + name;
        // Reusing st is fine here, as the PATH's own mode has been tested already. Only regular
        // files count, so a folder that bears a log's name is passed over.
        if (stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          files.push_back({f,
                           !shareSafe       ? f
                           : folder.empty() ? std::string(name)
                                            : folder + "/" + name,
                           arg});
          any = true;
        }
      }
      // Only a message: missing stays as it is, so an empty folder does not by itself make the
      // exit status 2.
      if (!any) fprintf(stderr, "benchlog: %s: no results logs in this folder\n", p.c_str());
    } else {
      // A PATH that is no folder is taken under any name, not just those in kLogNames; trouble in
      // reading it shows up later, in read_all.
      files.push_back({p, shareSafe ? last_part(p) : p, arg});
    }
  }
  return files;
}

// Which records a command sees. The options narrow each other (a record must satisfy all that are
// set), while repeated values of one option widen it. It also counts as records pass through, so
// one object has to serve the whole read, by reference, and be asked for its counts afterwards.
struct Filter {
  std::vector<std::string> programs, builds;  // any of them; none: all
  std::string machine;
  // 0 means no number was asked for; records are numbered from 1 in each file.
  int record = 0;
  long kept = 0;  // records that passed
  // compare --record FILE#N: the records picked, and how many each found.
  std::vector<std::pair<std::string, int>> picks;
  // Runs parallel to picks: run appends a 0 here for every pick it adds, and pass indexes both
  // with the same i.
  std::vector<long> picked;
  bool keep(const Entry &e) {
    if (!pass(e)) return false;
    kept++;
    return true;
  }
  // Has a side effect: it counts the picks found. They are tested last, so a record refused by
  // another option does not count, and its pick is then reported as not found.
  bool pass(const Entry &e) {
    if (!programs.empty() &&
        std::find(programs.begin(), programs.end(), program_name(e.rec.program)) == programs.end())
      return false;
    if (!builds.empty() && std::find(builds.begin(), builds.end(), e.rec.build) == builds.end())
      return false;
    // A case-sensitive part of the key or the name is enough: "cortex-a7" finds
    // "arm-soc2000-cortex-a7-4", and would find a key with "cortex-a72" too.
    if (!machine.empty() && e.machine.key.find(machine) == std::string::npos &&
        e.machine.name.find(machine) == std::string::npos)
      return false;
    if (record > 0 && record != e.rec.index) return false;
    if (!picks.empty()) {
      bool any = false;
      for (size_t i = 0; i < picks.size(); i++) {
        const std::string &file = picks[i].first;
        const std::string &f = e.rec.file;
        // The number must agree, and FILE must be the whole name or its last whole parts:
        // "Ostrelle.txt" picks from "results/Ostrelle.txt" because a slash stands before it, while
        // "relle.txt" does not.
        if (picks[i].second != e.rec.index) continue;
        if (f != file &&
            !(f.size() > file.size() && f.compare(f.size() - file.size(), file.size(), file) == 0 &&
              f[f.size() - file.size() - 1] == '/'))
          continue;
        // The loop goes on after a match, since one record may answer two picks, such as
        // Ostrelle.txt#2 and results/Ostrelle.txt#2, and each needs its count.
        picked[i]++;
        any = true;
      }
      if (!any) return false;
    }
    return true;
  }
};

// The numeric options' ranges.  A value outside is refused in words that
// say what is accepted ("--thin: needs a whole number from 1 to ..., not
// 0"); the names in --help stay those of CLI11's own checks.
CLI::Validator whole_number(uint64_t least, uint64_t most, const char *what) {
  // CLI11 takes an empty string as accepted and any other as the error. The lambda runs after this
  // function has returned, so it captures by value; of `what` only the pointer is copied, so the
  // text must outlive the parse, as a literal does.
  return CLI::Validator(
      [=](std::string &s) -> std::string {
        // from_chars takes no blanks or plus sign, and no minus for an unsigned type. "12x" stops
        // before the end, and a number beyond 64 bits sets ec, so both are refused rather than cut
        // down.
        uint64_t v = 0;
        const char *end = s.data() + s.size();
        const auto r = std::from_chars(s.data(), end, v);
        if (r.ec == std::errc() && r.ptr == end && v >= least && v <= most) return "";
        return std::string("needs a whole number from ") + std::to_string(least) + " to " +
               std::to_string(most) + " (" + what + "), not " + s;
      },
      "POSITIVE");
}
// finiteLater: NaN and infinity pass here, for the command's own check.
CLI::Validator percent(const char *what, bool finiteLater = false) {
  return CLI::Validator(
      [=](std::string &s) -> std::string {
        char *end = nullptr;
        errno = 0;
        // An empty value never reaches strtod: end stays null and the test below refuses it.
        const double v = s.empty() ? -1 : strtod(s.c_str(), &end);
        // The whole text must be used up, so "5%" is refused. !(v < 0) is true for NaN, which is
        // how "nan" passes with finiteLater; without it, errno also refuses a number too large for
        // a double, such as 1e999.
        if (end && !*end && (finiteLater ? !(v < 0) : errno == 0 && std::isfinite(v) && v >= 0))
          return "";
        return std::string("needs a number of percent, 0 or more (") + what + "), not " + s;
      },
      "NONNEGATIVE");
}

constexpr size_t kChunk = size_t(1) << 20;
constexpr size_t kPipeChunk = size_t(64) << 10;  // standard output's buffer

// Thrown when standard output cannot take more: reading on is of no use.
struct OutputFailed {};
// Kept apart from errno because the calls made while unwinding may overwrite it; output_written
// falls back on it.
int outputErrno = 0;  // why, when the failure was seen
// Thrown when the JSON writer can no longer keep the figures.
struct JsonFailed {};

// Reads every file, handing each derived record to fn (with its file, when
// fn takes it).  False on a read error.
template <class Fn>
bool read_all(const std::vector<LogFile> &files, Filter &filter, Fn fn) {
  // One index and one machine cache serve all the files. Records are handed on one at a time as
  // they are parsed, so memory grows only with what fn keeps. A file that fails is reported and
  // the next one is still read.
  bool ok = true;
  RunIndex index;
  MachineCache machines;
  for (const LogFile &log : files) {
    const std::string &f = log.path;
    // Must come before parse_file, since derive uses the index on each record as it arrives.
    index.load_for(f);
    std::string error;
    const bool read = parse_file(
        f,
        [&](Record &&r) {
          Entry e = derive(std::move(r), index, machines);
          // After derive, which gets the record as parse_file made it, and before the filter,
          // whose picks compare this name. With --share-safe a pick is therefore matched against
          // the shortened name.
          if (e.rec.file != log.name) e.rec.file = log.name;
          if (!filter.keep(e)) return;
          // Decided at compile time from fn's parameters: compare's function asks for the LogFile
          // to learn the column, the others take the entry alone.
          if constexpr (std::is_invocable_v<Fn &, const Entry &, const LogFile &>)
            fn(e, log);
          else
            fn(e);
          // Output is buffered, so a full disk may show here only some records after the write
          // that failed. The throw leaves parse_file and the remaining files at once, up to the
          // handler in run.
          if (ferror(stdout)) {
            outputErrno = errno;
            throw OutputFailed{};
          }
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

// A record of a set of rounds, kept for the sets' tables without its /proc
// text; other records are not kept.
void keep_round(std::vector<Entry> &rounds, const Entry &e) {
  if (!set_of(e).empty()) rounds.push_back(without_proc(e));
}

// Standard output, flushed and closed: false (with a message) when some of
// it could not be written.
bool output_written() {
  // Buffered text may fail only now, so no exit status is final before this has run. It closes
  // standard output, so it may be called once and nothing may be printed there after it. errno is
  // cleared before each step so that an old value is not taken for the reason.
  errno = 0;
  const bool flushed = fflush(stdout) == 0 && !ferror(stdout);
  const int flushError = errno;
  errno = 0;
  const bool closed = fclose(stdout) == 0;
  if (flushed && closed) return true;
  int err = !flushed ? flushError : errno;
  // The stream's error flag stays set after an earlier failed write, so the flush can succeed with
  // errno 0; the reason is then the one read_all saved.
  if (!err) err = outputErrno;
  fprintf(stderr, "benchlog: the output could not be written%s%s\n", err ? ": " : "",
          err ? strerror(err) : "");
  return false;
}

// Declares the commands, parses, and runs the one command given. Bad options end early with 2.
// After that two results are carried: ok, for input and output that could be read and written, and
// status, the command's own verdict. At the end a failure of the first kind gives 2 and hides
// status.
int run(int argc, char **argv) {
  CLI::App app{
      "Reads the benchmark suite's results logs back: records, figures, comparisons, "
      "verdicts."};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("benchlog, suite version ") + BENCH_SUITE_VERSION);
  bool shareSafe = false;
  std::vector<std::string> paths;
  Filter filter;

  // The options of every command write into the same variables, which works because exactly one
  // command is accepted. CLI11 keeps references to them and fills them only in app.parse, so they
  // must live until then.
  auto common = [&](CLI::App *sub) {
    sub->add_option("PATH", paths, "results logs, or folders that hold them")->required();
    sub->add_flag("--share-safe", shareSafe,
                  "leave out cpuinfo's Serial line, the build host of /proc/version, the host "
                  "field and the folders above the paths given");
  };
  auto filters = [&](CLI::App *sub) {
    // Without allow_extra_args(false) a vector option goes on taking values: in "--program
    // brasmoor results" the PATH would be read as a second program.
    sub->add_option("--program", filter.programs,
                    "only records of this program; may be given more than once")
        ->allow_extra_args(false);
    sub->add_option("--build", filter.builds,
                    "only records of this build label; may be given more than once")
        ->allow_extra_args(false);
    sub->add_option("--machine", filter.machine, "only records whose machine key or name has this");
  };
  CLI::App *list = app.add_subcommand(
      "list", "one line per record: record, program, build, start, machine, verdict, note");
  CLI::App *show = app.add_subcommand(
      "show", "the results of each record as a table (rates and times; no check values)");
  CLI::App *csv = app.add_subcommand(
      "csv",
      "every number of each record's table as one CSV line: results, and the check values, "
      "residuals, passes, seconds and first results, each with its unit");
  CLI::App *json = app.add_subcommand(
      "json",
      "records (with check's verdict and their series) and every figure of their tables (a "
      "role for those that are no result), as one JSON document, or as JSON Lines (--lines)");
  CLI::App *compare = app.add_subcommand(
      "compare",
      "the results of records side by side, ratio to the first column; each PATH is a column");
  CLI::App *check = app.add_subcommand(
      "check",
      "printed and re-derived verdict of every record: pass, unverified (printed errors the log "
      "can neither confirm nor refute) or FAIL; exit status 0 all pass, 1 a failure, 2 bad input, "
      "3 some unverified and none failed");
  CLI::App *setsCmd = app.add_subcommand(
      "sets",
      "of each set of rounds (run_suite.sh --repeat): each figure's median, range and spread");
  CLI::App *steps = app.add_subcommand(
      "steps",
      "where each series' figures stepped and held over its run dates: the date, the medians "
      "before and after, their ratio and p");
  CLI::App *seriesCmd = app.add_subcommand(
      "series",
      "each series as the report draws it (its latest record, a set's medians, or with --median "
      "the median of its passing records) and its figures' ratios to its program's first series, "
      "with their geometric mean over each group of figures, as one JSON document");
  for (CLI::App *sub : {list, show, csv, json, compare, check, setsCmd, steps, seriesCmd}) {
    common(sub);
    filters(sub);
  }
  show->add_option("--record", filter.record, "only the record with this number (in each file)");
  double noisyPercent = kNoisyPercent;
  bool setsJson = false;
  for (CLI::App *sub : {show, setsCmd})
    sub->add_option("--noisy", noisyPercent,
                    "of a set of rounds (run_suite.sh --repeat), mark a figure noisy when its "
                    "spread passes PCT percent (default 5)")
        ->check(percent("the spread that makes a figure noisy"));
  setsCmd->add_flag("--json", setsJson, "one JSON document with every set and figure");
  StepsOptions stepsOptions;
  steps->add_flag("--json", stepsOptions.json,
                  "one JSON document: the series searched, and every step, largest first");
  steps->add_flag("--fail-on-step", stepsOptions.failOnStep,
                  "exit 1 when a figure stepped slower within its latest run dates (--latest)");
  steps
      ->add_option("--latest", stepsOptions.latest,
                   "with --fail-on-step: how many of the latest run dates count (default 5)")
      ->check(whole_number(1, INT_MAX, "how many of the latest run dates count"));
  DrawnOptions drawnOptions;
  seriesCmd->add_flag("--median", drawnOptions.median,
                      "draw each series from the median of its records that pass check, and "
                      "each record that does not pass on its own");
  CompareOptions compareOptions;
  std::vector<std::string> recordSpecs;
  // The delimiter makes "--by cpus,host" the same as "--by cpus --by host".
  compare
      ->add_option("--by", compareOptions.by,
                   "split columns by this record, note or run index field (cpus, host, file, "
                   "governor, ...); may be given more than once")
      ->allow_extra_args(false)
      ->delimiter(',');
  compare
      ->add_option("--record", recordSpecs,
                   "only this record, as FILE#N (FILE: the log's path or its last parts); may be "
                   "given more than once")
      ->allow_extra_args(false);
  // The true lets NaN and infinity through the parser; compare_options_valid looks at the options
  // once parsing is done.
  compare
      ->add_option("--fail-above", compareOptions.failAbove,
                   "exit 1 when a figure of a later column is slower than the same series' "
                   "(program, build, machine, emulated, CPU count) of the first column by more "
                   "than PCT percent (with p < 0.05 where there are 5 or more records on each "
                   "side), or missing; 2 when there is nothing to hold against the first column")
      ->check(percent("how much slower than the first column a figure may be", true));
  compare->add_option("--baseline", compareOptions.baseline,
                      "compare every column with the column of this host (a record's host field), "
                      "shown first");
  bool lines = false;
  CLI::Option *linesFlag =
      json->add_flag("--lines", lines,
                     "JSON Lines: a first line with the schema, then one line per record with its "
                     "figures");
  // 0 stands for no thinning; the check below refuses a typed 0, so the two cannot be confused.
  uint64_t thin = 0;
  json->add_option("--thin", thin,
                   "with --lines: of each series (program, machine, build, emulated, host, cpus) "
                   "only the first N records and the first N that do not pass as they come, then "
                   "its latest record, the figures of the latest record of each other run date "
                   "and the count of the records left out")
      ->needs(linesFlag)
      ->check(whole_number(1, UINT64_MAX, "the records of each series to keep"));
  CLI::App *stateCmd = state::add_commands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // app.exit prints the help, the version or the error. CLI11's own error codes all become 2,
    // which keeps 1 and 3 free for the verdicts of commands; help that could not be written is 2
    // as well.
    const int status = app.exit(e);
    if (status == 0 && !output_written()) return 2;
    return status == 0 ? 0 : 2;
  }
  // Handled before any PATH is looked at, since these commands do not go through expand and
  // read_all.
  if (stateCmd->parsed()) {
    const int stateStatus = state::run_commands();
    return output_written() ? stateStatus : 2;
  }
  if (compare->parsed() && !compare_options_valid(stderr, compareOptions)) return 2;

  for (const std::string &pick : recordSpecs) {
    // The last '#' divides the two, so a file name may hold one itself: "a#b.txt#2" is record 2 of
    // "a#b.txt".
    const size_t hash = pick.rfind('#');
    int n = 0;
    // With no '#' the digits are an empty string, on which from_chars fails. They end in a NUL, so
    // reading *r.ptr below is valid at the end too, and it refuses "#2x"; n <= 0 refuses "#0".
    const char *digits = hash == std::string::npos ? "" : pick.c_str() + hash + 1;
    const auto r = std::from_chars(digits, digits + strlen(digits), n);
    if (hash == std::string::npos || hash == 0 || r.ec != std::errc() || *r.ptr || n <= 0) {
      fprintf(stderr, "benchlog: compare: --record %s: not FILE#N (e.g. results/Ostrelle.txt#2)\n",
              pick.c_str());
      return 2;
    }
    filter.picks.push_back({pick.substr(0, hash), n});
    filter.picked.push_back(0);
  }

  // Output to a file or pipe goes in large writes; the CSV and JSON writers
  // hand over pieces of kChunk bytes, which go straight to the file.
  if (!isatty(STDOUT_FILENO)) setvbuf(stdout, nullptr, _IOFBF, kPipeChunk);

  bool missing = false;
  std::vector<bool> unread;
  const std::vector<LogFile> files = expand(paths, shareSafe, &missing, &unread);
  bool ok = !missing;
  const bool stepsJson = (steps->parsed() && stepsOptions.json) ||
                         (setsCmd->parsed() && setsJson) || seriesCmd->parsed();
  const bool text = !csv->parsed() && !json->parsed() && !stepsJson;
  // The notice goes to standard output only among text; for CSV and the JSON of steps, sets and
  // series it goes to standard error, so that the output still parses. The json command prints
  // none, as its writer is told of shareSafe itself.
  if (shareSafe) {
    if (text)
      printf("%s\n", kShareSafeLine);
    else if (csv->parsed() || stepsJson)
      fprintf(stderr, "%s\n", kShareSafeLine);
  }

  int status = 0;
  try {
    if (list->parsed()) {
      list_heading(stdout);
      // read_all stands left of && here and in the other commands: the other way round, one
      // missing PATH would keep the remaining files from being read.
      ok = read_all(files, filter, [](const Entry &e) { list_line(stdout, e); }) && ok;
    } else if (show->parsed()) {
      // The records of sets of rounds are kept (without their /proc text)
      // for the sets' tables after the records.
      std::vector<Entry> rounds;
      ok = read_all(files, filter,
                    [&](const Entry &e) {
                      show_record(stdout, e);
                      keep_round(rounds, e);
                    }) &&
           ok;
      show_sets(stdout, round_sets(rounds, shareSafe), noisyPercent);
      // kept counts what passed every option, so the message also appears when the record exists
      // but --program or --build refused it.
      if (filter.record > 0 && filter.kept == 0) {
        fprintf(stderr, "benchlog: show: no record %d in the logs given\n", filter.record);
        ok = false;
      }
    } else if (csv->parsed()) {
      CsvWriter w(stdout, kChunk);
      ok = read_all(files, filter, [&](const Entry &e) { w.add(e); }) && ok;
      w.finish();
    } else if (json->parsed()) {
      // The lines form goes in pieces of the buffer's size, so that a reader
      // at the other end of a pipe gets them while the next are made.
      JsonWriter w(stdout, shareSafe, lines ? JsonWriter::Form::lines : JsonWriter::Form::document,
                   JsonWriter::kMemoryLimit, lines ? kPipeChunk : kChunk);
      if (thin) w.set_thin(thin);
      try {
        ok = read_all(files, filter,
                      [&](const Entry &e) {
                        // Once the writer has failed, further records are of no use, so the
                        // exception ends the reading. Its handler is empty because finish then
                        // returns false and the reason is printed from there.
                        w.add(e);
                        if (w.failed()) throw JsonFailed{};
                      }) &&
             ok;
      } catch (const JsonFailed &) {
      }
      if (!w.finish()) {
        fprintf(stderr,
                "benchlog: json: %s; the output is incomplete (benchlog json --lines needs no "
                "temporary file)\n",
                w.error().c_str());
        ok = false;
      }
    } else if (compare->parsed()) {
      std::vector<Compared> entries;
      ok = read_all(files, filter,
                    [&](const Entry &e, const LogFile &log) {
                      Entry kept = without_proc(e);
                      // Noted from the full entry, because the copy that is kept has lost its
                      // /proc text by now.
                      const bool proc = !e.rec.cpuinfo.empty();
                      // The host can stand in the note's fields and in the run index entry, so
                      // both are cleared. A record without an index entry has a null run, hence
                      // the is_object test.
                      if (shareSafe) {
                        kept.fields.erase("host");
                        if (kept.run.is_object()) kept.run.erase("host");
                      }
                      entries.push_back({std::move(kept), log.arg, proc});
                    }) &&
           ok;
      for (size_t i = 0; i < filter.picks.size(); i++)
        if (!filter.picked[i]) {
          fprintf(stderr, "benchlog: compare: no record %s#%d in the logs given\n",
                  filter.picks[i].first.c_str(), filter.picks[i].second);
          ok = false;
        }
      // A column per PATH, named as given (share-safe: its last part).
      std::vector<ComparePath> columns;
      // A PATH that could not be read still gets its column, marked as unread; leaving it out
      // would shift the later columns away from the arg numbers of their entries.
      for (size_t i = 0; i < paths.size(); i++) {
        const std::string last = last_part(paths[i]);
        columns.push_back({visible(shareSafe && !last.empty() ? last : paths[i]), !unread[i]});
      }
      status = compare_table(stdout, stderr, entries, columns, compareOptions);
    } else if (setsCmd->parsed()) {
      std::vector<Entry> rounds;
      ok = read_all(files, filter, [&](const Entry &e) { keep_round(rounds, e); }) && ok;
      const std::vector<RoundSet> sets = round_sets(rounds, shareSafe);
      // JSON comes first, so that a reader of the document gets one even when there are no sets;
      // the sentence about none is for text only.
      if (setsJson)
        sets_json(stdout, sets, shareSafe, noisyPercent);
      else if (sets.empty())
        printf("No sets of rounds in these records (run_suite.sh --repeat N makes them).\n");
      else
        show_sets(stdout, sets, noisyPercent);
    } else if (steps->parsed()) {
      StepsCollector collector;
      stepsOptions.shareSafe = shareSafe;
      ok = read_all(files, filter, [&](const Entry &e) { collector.add(e, shareSafe); }) && ok;
      if (!collector.finish(stdout, stepsOptions)) status = 1;
    } else if (seriesCmd->parsed()) {
      // Set before the collector is made, as it is given the options at construction.
      drawnOptions.shareSafe = shareSafe;
      DrawnCollector collector(drawnOptions);
      ok = read_all(files, filter, [&](const Entry &e) { collector.add(e); }) && ok;
      collector.write(stdout);
    } else if (check->parsed()) {
      long n = 0, failed = 0, unverified = 0;
      // The word "unverified" in amber on a terminal (not with NO_COLOR).
      const char *noColour = getenv("NO_COLOR"), *term = getenv("TERM");
      // A NO_COLOR that is set but empty does not count, and an unset TERM does not turn the
      // colour off; only "dumb" does.
      const bool colour = isatty(fileno(stdout)) && !(noColour && *noColour) &&
                          !(term && strcmp(term, "dumb") == 0);
      ok = read_all(files, filter,
                    [&](const Entry &e) {
                      const Check c = check_line(stdout, e, colour);
                      // The comparison adds 1 or 0.
                      failed += c == Check::fail;
                      unverified += c == Check::unverified;
                      n++;
                    }) &&
           ok;
      // n counts the records that passed the filter, so options that match nothing end here too,
      // with status 2.
      if (n == 0) {
        // Nothing read is no pass.
        printf("0 records checked: no records read\n");
        fprintf(stderr, "benchlog: check: no records in the paths given\n");
        ok = false;
      } else {
        // A failure outweighs any number of unverified records: 1 failed and 4 unverified give
        // status 1, and 3 needs none failed.
        if (failed) {
          printf("%ld record%s checked: failures\n", n, n == 1 ? "" : "s");
          status = 1;
        } else if (unverified) {
          printf("%ld record%s checked: %ld unverified, the others pass\n", n, n == 1 ? "" : "s",
                 unverified);
          status = 3;
        } else {
          printf("%ld record%s checked: all pass\n", n, n == 1 ? "" : "s");
        }
      }
    }
  } catch (const OutputFailed &) {
    // No message here, as output_written below finds the stream's error and prints it.
    ok = false;
  }
  // Called before ok and status are looked at, so a verdict whose text was lost is not reported as
  // a plain pass or failure.
  if (!output_written()) return 2;
  if (!ok) return 2;
  return status;
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv); }
