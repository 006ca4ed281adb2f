/*
 * Brackets one benchmark run with two commands that run as separate processes and share nothing
 * but a saved JSON file. The first gathers the machine's state, writes the answer line for the
 * program, and saves the log's size and the uptime just before the start. The second reads that
 * file back, finds which bytes of the log the program added, and appends one line to the run
 * index. Option values live in file-level variables that the command-line parser fills, so
 * registration must come first, then parsing, then the dispatch that picks the command.
 */
#include "state.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "logparse.h"

namespace benchlog::state {

namespace {

using json = nlohmann::ordered_json;

// The number always comes first: 1 gives "1 CPU", 0 gives "0 CPUs".
std::string plural(long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Indent -1 keeps the JSON on one line. With the replace handler, bytes that are not valid UTF-8,
// say in a label or flag, become the replacement character, where the default handler would throw.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Writes all of text to path (made or replaced); false on any error.
bool write_file(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool wrote = fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may only reach the disk, and fail, at the close.
  return fclose(f) == 0 && wrote;
}

// The log's bytes from `from` to `to`, at most `max` of them.
std::optional<std::string> read_range(const std::string &path, uint64_t from, uint64_t to) {
  // The subtraction below is unsigned: a smaller `to` would wrap round to a huge size.
  if (to < from) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(to - from, '\0');
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    // pread may return fewer bytes than asked, so each turn goes on at from + done. With from =
    // 1000 and 300 bytes read, the next read starts at 1300.
    const ssize_t n =
        pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 means the file ended before `to`: what was read so far still counts. A negative result
      // is a real error and gives nothing.
      ok = n == 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok) return std::nullopt;
  // Cuts off the zero bytes that stand for the part never read.
  text.resize(done);
  return text;
}

// --- the command line ---------------------------------------------------

struct Options {
  // Both subcommands share these; an empty string means the option was not given.
  std::string sysroot, results = ".", bindir, program, binary, label, flags, log, host, step, set,
                       round, noteFile, saveFile, savedFile;
  bool emulated = false;
  int status = 0, turnFd = -1;
};
// The parser keeps references to these members and writes to them while parsing, so they have to
// outlive add_commands.
Options opt;
// Null until add_commands has run; run_commands tests for that.
CLI::App *beginCmd = nullptr, *endCmd = nullptr;

// Returns 0, or 2 for refused arguments or files it cannot write. The order matters: announce,
// wait for the log's turn, read the machine, and only then note the log's size and the start time,
// so that neither the wait nor another run's output is counted as this run's.
int begin_run() {
  if (!valid_host(opt.host)) {
    fprintf(stderr,
            "RUN_SUITE_HOST must be at most 64 printable ASCII characters, without '\"', \"'\", "
            "'|' or '\\' and without blanks at its ends\n");
    return 2;
  }
  Sources s;
  s.sysroot = opt.sysroot;
  s.host = opt.host;
  s.suite = first_line(opt.bindir + "/version.txt");
  s.march = first_line(opt.bindir + "/march.txt");
  s.ompNumThreads = env("OMP_NUM_THREADS");
  s.ompThreadLimit = env("OMP_THREAD_LIMIT");
  s.ompProcBind = env("OMP_PROC_BIND");
  s.ompPlaces = env("OMP_PLACES");
  s.cpus = cpu_set();
  tzset();
  s.tz = local_time(false);
  const std::string compiler = first_line(opt.bindir + "/compiler.txt");
  // --log wins over the program's own log. When neither names one, log stays empty: no turn is
  // taken, the size is saved as 0, and end_run records no byte range.
  std::string log = opt.log;
  // The program's results log, from benchlog's table of programs.
  if (const char *logName = program_info(program_named(opt.program))->logName;
      log.empty() && logName)
    log = logName;
  // An empty --results would otherwise make paths such as "/runs.jsonl", at the root of the file
  // system.
  const std::string results = opt.results.empty() ? "." : opt.results;
  // A round of a set: "R/N", 1 <= R <= N, and the set's id.
  int round = 0, rounds = 0;
  if (!opt.set.empty() || !opt.round.empty()) {
    const char *r = opt.round.c_str(), *end = r + opt.round.size();
    const auto a = std::from_chars(r, end, round);
    // For "2/5" the first parse stops at '/' with round 2, and the second reads 5 up to the end.
    // "2" has no slash and becomes invalid_argument; "2/5x" leaves b.ptr short of the end. Both
    // are refused below, as are "0/5" and "6/5".
    const auto b = a.ec == std::errc() && a.ptr < end && *a.ptr == '/'
                       ? std::from_chars(a.ptr + 1, end, rounds)
                       : std::from_chars_result{r, std::errc::invalid_argument};
    if (opt.set.empty() || !valid_host(opt.set) || b.ec != std::errc() || b.ptr != end ||
        round < 1 || round > rounds) {
      fprintf(stderr,
              "benchlog state begin: --set ID and --round R/N go together (1 <= R <= N; the id "
              "printable ASCII as a host name)\n");
      return 2;
    }
  }

  if (!opt.step.empty()) {
    std::string expect;
    // The last wall time of the same binary and label in this results folder is preferred; the
    // typical time stands in for it, and with neither the line ends without an estimate.
    if (const auto last = last_wall(results + "/" + kRunIndexName, opt.binary, opt.label))
      expect = duration_text(*last) + " (its last run here)";
    else if (const double typical = program_info(program_named(opt.program))->typicalSeconds;
             typical > 0)
      expect = duration_text(typical) + " (typical of a PC)";
    if (!expect.empty() && opt.emulated) expect += ", longer under emulation";
    const std::string inRound =
        rounds ? ", round " + std::to_string(round) + " of " + std::to_string(rounds) : "";
    // For example "[3/12] alpha (L), round 2 of 5: about 45 s (its last run here)".
    printf("[%s] %s (%s)%s%s%s\n", opt.step.c_str(), opt.program.c_str(), opt.label.c_str(),
           inRound.c_str(), expect.empty() ? "" : ": ", expect.c_str());
    // Output to a pipe or file is buffered: without the flush the announcement could appear only
    // after the wait for the log and the program's own output.
    fflush(stdout);
  }

  // Another run of the suite into this log ends first; the machine's state
  // is read after it.
  if (!log.empty()) take_turn(opt.turnFd, log);
  const Fields fields = gather(s);
  const std::string load = load1(opt.sysroot);
  if (!load.empty() && is_busy(load)) {
    // The load average also counts the programs run here during the last
    // minute: a machine that is quiet now is not warned about.  Without
    // /proc/stat the load average decides alone.
    std::optional<double> now;
    if (const auto a = read_file(opt.sysroot + "/proc/stat", 1 << 20)) {
      // busy_between works on the difference of two tick counts, so some time must pass between
      // the readings.
      sleep(1);
      if (const auto b = read_file(opt.sysroot + "/proc/stat", 1 << 20))
        now = busy_between(*a, *b, s.cpus);
    }
    // No value for now, because /proc/stat could not be read or compared, leaves the warning on.
    // The value is in CPUs, not percent: 0.75 is three quarters of one CPU.
    if (!now || *now > kBusyLoad) {
      const long n = static_cast<long>(s.cpus.size());
      char busy[64] = "";
      if (now) snprintf(busy, sizeof busy, "; %.1f of them busy in the last second", *now);
      fprintf(stderr, "Warning: machine busy: 1-minute load average %s (%s for this run%s).\n",
              load.c_str(), plural(n, "CPU", "CPUs").c_str(), busy);
      fprintf(stderr,
              "         Other work lowers the figures measured now; compare them only with a "
              "quiet machine's.\n");
    }
  }

  const std::string human =
      opt.label + ", " + compiler + (opt.flags.empty() ? "" : " " + opt.flags);
  // The same string goes to the program as its answer and into the saved state, so that end_run
  // can recognise the record by it.
  const std::string note = note_line(human, fields);
  json saved;
  saved["log"] = log;
  saved["program"] = opt.program;
  saved["binary"] = opt.binary;
  saved["label"] = opt.label;
  saved["compiler"] = compiler;
  saved["flags"] = opt.flags;
  saved["note"] = note;
  // A log that does not exist yet counts as 0 bytes, so everything the program writes falls into
  // its range.
  saved["before"] = log.empty() ? 0 : file_size(results + "/" + log).value_or(0);
  saved["started"] = local_time(true);
  // Stored as pairs, such as [["host","bench-1"],["cpus","4"]], which end_run turns back into an
  // object.
  json f = json::array();
  for (const auto &[k, v] : fields) f.push_back(json::array({k, v}));
  saved["fields"] = f;
  // Taken after the one-second sample and any wait, so the wall time leaves them out.
  saved["t0"] = uptime(opt.sysroot);
  // rounds is 0 without a set; the three keys are then left out, and end_run looks for "set"
  // before it reads the other two.
  if (rounds) {
    saved["set"] = opt.set;
    saved["round"] = round;
    saved["rounds"] = rounds;
  }
  if (!write_file(opt.noteFile, note + "\n") || !write_file(opt.saveFile, dump(saved) + "\n")) {
    fprintf(stderr, "benchlog state begin: cannot write %s or %s\n", opt.noteFile.c_str(),
            opt.saveFile.c_str());
    return 2;
  }
  return 0;
}

// Returns 0 once the line is appended, 1 when the index cannot be written and 2 when the saved
// state is unusable. The program's own exit status is only recorded, not passed on.
int end_run() {
  // Read before anything else, so that parsing and searching the log do not lengthen the run.
  const double t1 = uptime(opt.sysroot);
  const auto text = read_file(opt.savedFile, 1 << 20);
  // With exceptions off, broken JSON gives a discarded value, which fails the is_object test below
  // just as the null of an unreadable file does.
  const auto saved = text ? json::parse(*text, nullptr, false) : json();
  if (!saved.is_object() || !saved.contains("fields") || !saved["fields"].is_array()) {
    fprintf(stderr, "benchlog state end: %s is not a saved state of benchlog state begin\n",
            opt.savedFile.c_str());
    return 2;
  }
  const std::string results = opt.results.empty() ? "." : opt.results;
  // Tests contains first because operator[] on a const object must not be given a key it lacks. A
  // missing key or another type reads as "".
  auto str = [&](const char *k) {
    return saved.contains(k) && saved[k].is_string() ? saved[k].get<std::string>() : "";
  };
  // What begin wrote, of the types it wrote them: anything else is no
  // saved state of ours.
  const auto bad = [&](const char *key, const char *what) {
    fprintf(stderr,
            "benchlog state end: %s is not a saved state of benchlog state begin: its %s is not "
            "%s\n",
            opt.savedFile.c_str(), key, what);
    return 2;
  };
  // A negative or fractional size is refused; a missing one is let through and read as 0.
  if (saved.contains("before") && !saved["before"].is_number_unsigned())
    return bad("before", "a whole number of bytes");
  if (saved.contains("t0") && !saved["t0"].is_number()) return bad("t0", "a number of seconds");
  std::string log = str("log");
  uint64_t start = 0, end = 0;
  const uint64_t before = saved.value("before", uint64_t{0});
  if (!log.empty()) {
    const std::string path = results + "/" + log;
    const uint64_t size = file_size(path).value_or(0);
    // A log made anew or cut since (not by a program of the suite, which
    // only appends): what it holds now is read from its start.
    const uint64_t from = size >= before ? before : 0;
    std::optional<std::pair<uint64_t, uint64_t>> range;
    // A program's record is some kilobytes; more than this grew meanwhile
    // only when something else wrote into the log, and then all of it is
    // the run's range, as when no record can be told apart.
    constexpr uint64_t kMaxRead = 64 << 20;
    if (size > from + kMaxRead) {
      range = std::make_pair(from, size);
    } else if (size > from) {
      // With 1000 bytes before and 1500 now, the 500 new ones are searched, and from is passed
      // along so that the result is in file offsets. A failed read takes the whole growth as the
      // range; records of which none is ours give no range.
      const auto bytes = read_range(path, from, size);
      range = bytes ? own_record(*bytes, from, str("program"), str("label"), str("note"))
                    : std::make_pair(from, size);
    }
    // Given up only after the log's size and bytes have been read, so that the next run's output
    // cannot mix into them.
    end_turn(opt.turnFd, log);
    if (range) {
      start = range->first;
      end = range->second;
    } else {
      log.clear();  // nothing of this run in its log
    }
  }
  // Without a saved t0 the run counts as 0 s.
  const double t0 = saved.value("t0", t1);
  RunLine run;
  run.log = log;
  run.program = str("program");
  run.binary = str("binary");
  run.label = str("label");
  run.compiler = str("compiler");
  run.flags = str("flags");
  run.startOffset = start;
  run.endOffset = end;
  run.status = opt.status;
  // Uptime starts again at a reboot: t0 = 500 and t1 = 20 would give -480, which is recorded as 0.
  run.wallSeconds = std::max(0.0, t1 - t0);
  run.started = str("started");
  run.fields = json::object();
  // Entries that are not a pair of strings are skipped, and the first of a repeated key wins.
  for (const auto &kv : saved["fields"])
    if (kv.is_array() && kv.size() == 2 && kv[0].is_string() && kv[1].is_string() &&
        !run.fields.contains(kv[0].get<std::string>()))
      run.fields[kv[0].get<std::string>()] = kv[1];
  if (saved.contains("set") && saved["set"].is_string()) {
    run.set = saved["set"].get<std::string>();
    run.round = saved.value("round", 0);
    run.rounds = saved.value("rounds", 0);
  }
  const std::string line = run_line(run);

  std::string index = results == "." ? std::string(kRunIndexName) : results + "/" + kRunIndexName;
  if (!append_line(index, line)) {
    char cwd[4096];
    // Only for the message: a relative path is made absolute so that the reader can find the file.
    if (index[0] != '/' && getcwd(cwd, sizeof cwd)) index = std::string(cwd) + "/" + index;
    fprintf(stderr, "Could not append to %s\n", index.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// The negated comparison also catches NaN, for which every comparison is false, and makes it 1 s.
std::string duration_text(double seconds) {
  // A wall time read from runs.jsonl may be anything: at least 1 s, at most
  // 10^8 s (three years), so that the number stays a number.
  long s = std::lround(!(seconds >= 1) ? 1.0 : std::min(seconds, 1e8));
  if (s < 60) return "about " + std::to_string(s) + " s";
  // Integer division rounds to the nearest ten: 154 becomes 150, 155 becomes 160. So 799.85 is
  // first 800, then "about 13 min 20 s". The seconds are left out when they come to 0.
  s = (s + 5) / 10 * 10;  // to 10 s
  const long m = s / 60, r = s % 60;
  return "about " + std::to_string(m) + " min" + (r ? " " + std::to_string(r) + " s" : "");
}

CLI::App *add_commands(CLI::App &app) {
  CLI::App *state = app.add_subcommand(
      "state", "the suite runner's machine state and run index (used by run_suite.sh)");
  // Exactly one of the two must be given, which is why both can bind their common options to the
  // same variables below.
  state->require_subcommand(1);
  beginCmd = state->add_subcommand(
      "begin", "before a program: announce it, read the machine's state, write its answer line");
  endCmd = state->add_subcommand(
      "end", "after it: find its record in its log and append the run to runs.jsonl");
  for (CLI::App *c : {beginCmd, endCmd}) {
    c->add_option("--sysroot", opt.sysroot, "read /proc and /sys under this folder (tests)");
    c->add_option("--results", opt.results, "the results folder (default: this one)");
    c->add_option("--turn-fd", opt.turnFd,
                  "the runner's descriptor of runs.jsonl that holds the log's turn from begin "
                  "to end");
  }
  beginCmd
      ->add_option("--bindir", opt.bindir,
                   "the programs' folder (compiler.txt, version.txt, march.txt)")
      ->required();
  beginCmd->add_option("--program", opt.program, "the program")->required();
  beginCmd->add_option("--binary", opt.binary, "the build's binary")->required();
  beginCmd->add_option("--label", opt.label, "the build's label")->required();
  beginCmd->add_option("--flags", opt.flags, "the build's own flags");
  beginCmd->add_option("--log", opt.log, "its results log (default: the program's own)");
  beginCmd->add_option("--host", opt.host, "the host field's value");
  beginCmd->add_option("--step", opt.step, "K/N: announce the program as the K-th of N");
  beginCmd->add_option("--set", opt.set, "the id of the set of rounds this run is part of");
  beginCmd->add_option("--round", opt.round, "R/N: the run is of round R of the set's N");
  beginCmd->add_flag("--emulated", opt.emulated, "the programs run under emulation");
  beginCmd->add_option("--note", opt.noteFile, "write the answer line here")->required();
  beginCmd->add_option("--save", opt.saveFile, "write the saved state here")->required();
  endCmd->add_option("--saved", opt.savedFile, "the saved state of benchlog state begin")
      ->required();
  endCmd->add_option("--status", opt.status, "the program's exit status")->required();
  return state;
}

// The pointers are null when add_commands was never called; that, like neither command being
// parsed, gives 2.
int run_commands() {
  if (beginCmd && beginCmd->parsed()) return begin_run();
  if (endCmd && endCmd->parsed()) return end_run();
  return 2;
}

}  // namespace benchlog::state
