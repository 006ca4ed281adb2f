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

// The warning threshold: a 1-minute load average above 0.5 means that for
// half of the last minute something else wanted a processor.  Every program
// runs up to 8 threads (the OpenMP ones one per processor), and even a
// single-thread row shares caches, memory bandwidth and clock boost with
// that other work, so a figure taken then is lower than the machine can do.
constexpr double kBusyLoad = 0.5;

std::optional<std::string> read_file(const std::string &path, size_t max = 1 << 16) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text(max, '\0');
  const size_t n = fread(text.data(), 1, max, f);
  const bool bad = ferror(f);
  fclose(f);
  if (bad) return std::nullopt;
  text.resize(n);
  return text;
}

// A file's first line made safe as a note value: NULs dropped, '"' and '|'
// replaced, anything unprintable turned into a space, ends trimmed.
std::optional<std::string> clean(const std::string &path) {
  const auto text = read_file(path);
  if (!text) return std::nullopt;
  std::string out;
  for (char c : *text) {
    if (c == '\0') continue;
    if (c == '\n') break;
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"')
      out += '\'';
    else if (c == '|')
      out += '/';
    else if (u < 0x20 || u > 0x7e)
      out += ' ';
    else
      out += c;
  }
  const size_t a = out.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return out.substr(a, out.find_last_not_of(' ') - a + 1);
}

std::optional<long long> whole_number(const std::string &s) {
  long long v = 0;
  const char *end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || s.empty() || s[0] == '+') return std::nullopt;
  return v;
}

// A file's first line when that is a whole number (may be negative).
std::optional<long long> number(const std::string &path) {
  const auto v = clean(path);
  if (!v) return std::nullopt;
  return whole_number(*v);
}

// A file holding kHz: whole MHz, rounded.
std::optional<long long> mhz(const std::string &path) {
  const auto v = number(path);
  if (!v || *v < 0 || *v > (1LL << 50)) return std::nullopt;
  return (*v + 500) / 1000;
}

// Names in a folder that start with `prefix`, sorted.
std::vector<std::string> entries(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d))
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Highest temperature over the thermal zones, degrees C with one decimal.
std::optional<std::string> temperature(const std::string &root) {
  const std::string dir = root + "/sys/class/thermal";
  std::optional<long long> max;
  for (const std::string &zone : entries(dir, "thermal_zone")) {
    const auto v = number(dir + "/" + zone + "/temp");
    if (v && (!max || *v > *max)) max = v;
  }
  if (!max || *max < -(1LL << 50) || *max > (1LL << 50)) return std::nullopt;
  const bool negative = *max < 0;
  const long long tenths = ((negative ? -*max : *max) + 50) / 100;
  return std::string(negative && tenths > 0 ? "-" : "") + std::to_string(tenths / 10) + "." +
         std::to_string(tenths % 10);
}

bool is_busy(const std::string &load) {
  double v = 0;
  const auto r = std::from_chars(load.data(), load.data() + load.size(), v);
  return r.ec == std::errc() && v > kBusyLoad;
}

std::optional<std::string> env(const char *name) {
  const char *v = getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::vector<int> cpu_set() {
  std::vector<int> ids;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int i = 0; i < CPU_SETSIZE; i++)
      if (CPU_ISSET(i, &set)) ids.push_back(i);
  }
  if (ids.empty()) {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < n; i++) ids.push_back(static_cast<int>(i));
  }
  return ids;
}

std::string load1(const std::string &root) {
  const auto text = read_file(root + "/proc/loadavg", 4096);
  if (!text || text->empty() || !isdigit(static_cast<unsigned char>((*text)[0]))) return "";
  const size_t end = text->find_first_not_of("0123456789.");
  if (end == std::string::npos || (*text)[end] != ' ') return "";
  return text->substr(0, end);
}

// Seconds since boot, from /proc/uptime: the wall clock of a run.  The
// monotonic clock when that cannot be read.
double uptime(const std::string &root) {
  const auto text = read_file(root + "/proc/uptime", 4096);
  if (text) {
    double v = 0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    if (r.ec == std::errc() && std::isfinite(v)) return v;
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The local time as 2026-12-25T08:15:33 (iso) or its zone's abbreviation.
std::string local_time(bool iso) {
  const time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  char buf[64];
  const size_t n = iso ? strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &t)
                       : strftime(buf, sizeof buf, "%Z", &t);
  return std::string(buf, n);
}

// The first line of a file as it is, or "".
std::string first_line(const std::string &path) {
  const auto text = read_file(path);
  if (!text) return "";
  return text->substr(0, text->find('\n'));
}

std::string plural(long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Writes all of text to path (made or replaced); false on any error.
bool write_file(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool wrote = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && wrote;
}

// Appends one line with one write, under an exclusive lock, so that runs
// into one folder at the same time never mix their lines.
bool append_line(const std::string &path, const std::string &line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = flock(fd, LOCK_EX) == 0;
  size_t done = 0;
  while (ok && done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}

std::optional<uint64_t> file_size(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// The log's bytes from `from` to `to`, at most `max` of them.
std::optional<std::string> read_range(const std::string &path, uint64_t from, uint64_t to) {
  if (to < from) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(to - from, '\0');
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n =
        pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok) return std::nullopt;
  text.resize(done);
  return text;
}

// The wall time of the last good run of this build in the results folder's
// runs.jsonl.
std::optional<double> last_wall(const std::string &index, const std::string &binary,
                                const std::string &label) {
  std::optional<double> wall;
  // Only a file: a device (runs.jsonl linked to /dev/zero) would never end.
  if (!file_size(index)) return wall;
  std::ifstream in(index);
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const auto b = j.find("binary"), l = j.find("label"), s = j.find("status"),
               w = j.find("wall_s");
    if (b == j.end() || l == j.end() || s == j.end() || w == j.end()) continue;
    if (!b->is_string() || !l->is_string() || !s->is_number() || !w->is_number()) continue;
    if (*b == binary && *l == label && *s == 0) wall = w->get<double>();
  }
  return wall;
}

// --- the command line ---------------------------------------------------

struct Options {
  std::string sysroot, results = ".", bindir, program, binary, label, flags, log, host, step,
                       noteFile, saveFile, savedFile;
  bool emulated = false;
  int status = 0;
};
Options opt;
CLI::App *beginCmd = nullptr, *endCmd = nullptr;

// A host name the answer line carries whole: printable ASCII without the
// characters the note's key=value form or its human part give a meaning.
bool valid_host(const std::string &h) {
  if (h.size() > 64 || (!h.empty() && (h.front() == ' ' || h.back() == ' '))) return false;
  for (char c : h)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\'' || c == '|' || c == '\\') return false;
  return true;
}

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
  std::string log = opt.log;
  // The program's results log, from benchlog's table of programs.
  if (const char *logName = program_info(program_named(opt.program))->logName;
      log.empty() && logName)
    log = logName;
  const std::string results = opt.results.empty() ? "." : opt.results;

  if (!opt.step.empty()) {
    std::string expect;
    if (const auto last = last_wall(results + "/runs.jsonl", opt.binary, opt.label))
      expect = duration_text(*last) + " (its last run here)";
    else if (const double typical = program_info(program_named(opt.program))->typicalSeconds;
             typical > 0)
      expect = duration_text(typical) + " (typical of a PC)";
    if (!expect.empty() && opt.emulated) expect += ", longer under emulation";
    printf("[%s] %s (%s)%s%s\n", opt.step.c_str(), opt.program.c_str(), opt.label.c_str(),
           expect.empty() ? "" : ": ", expect.c_str());
    fflush(stdout);
  }

  const Fields fields = gather(s);
  const std::string load = load1(opt.sysroot);
  if (!load.empty() && is_busy(load)) {
    // The load average also counts the programs run here during the last
    // minute: a machine that is quiet now is not warned about.  Without
    // /proc/stat the load average decides alone.
    std::optional<double> now;
    if (const auto a = read_file(opt.sysroot + "/proc/stat", 1 << 20)) {
      sleep(1);
      if (const auto b = read_file(opt.sysroot + "/proc/stat", 1 << 20))
        now = busy_between(*a, *b, s.cpus);
    }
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
  const std::string note = note_line(human, fields);
  json saved;
  saved["log"] = log;
  saved["program"] = opt.program;
  saved["binary"] = opt.binary;
  saved["label"] = opt.label;
  saved["compiler"] = compiler;
  saved["flags"] = opt.flags;
  saved["note"] = note;
  saved["before"] = log.empty() ? 0 : file_size(results + "/" + log).value_or(0);
  saved["started"] = local_time(true);
  json f = json::array();
  for (const auto &[k, v] : fields) f.push_back(json::array({k, v}));
  saved["fields"] = f;
  saved["t0"] = uptime(opt.sysroot);
  if (!write_file(opt.noteFile, note + "\n") || !write_file(opt.saveFile, dump(saved) + "\n")) {
    fprintf(stderr, "benchlog state begin: cannot write %s or %s\n", opt.noteFile.c_str(),
            opt.saveFile.c_str());
    return 2;
  }
  return 0;
}

std::string offset_text(uint64_t v) { return std::to_string(v); }

int end_run() {
  const double t1 = uptime(opt.sysroot);
  const auto text = read_file(opt.savedFile, 1 << 20);
  const auto saved = text ? json::parse(*text, nullptr, false) : json();
  if (!saved.is_object() || !saved.contains("fields") || !saved["fields"].is_array()) {
    fprintf(stderr, "benchlog state end: %s is not a saved state of benchlog state begin\n",
            opt.savedFile.c_str());
    return 2;
  }
  const std::string results = opt.results.empty() ? "." : opt.results;
  auto str = [&](const char *k) {
    return saved.contains(k) && saved[k].is_string() ? saved[k].get<std::string>() : "";
  };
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
      const auto bytes = read_range(path, from, size);
      range = bytes ? own_record(*bytes, from, str("program"), str("label"), str("note"))
                    : std::make_pair(from, size);
    }
    if (range) {
      start = range->first;
      end = range->second;
    } else {
      log.clear();  // nothing of this run in its log
    }
  }
  const double t0 = saved.value("t0", t1);
  char wall[64];
  snprintf(wall, sizeof wall, "%.2f", std::max(0.0, t1 - t0));

  // The line keeps the shape runs.jsonl has always had: these keys in this
  // order, numbers as written here, the fields as strings.
  json fields = json::object();
  for (const auto &kv : saved["fields"])
    if (kv.is_array() && kv.size() == 2 && kv[0].is_string() && kv[1].is_string() &&
        !fields.contains(kv[0].get<std::string>()))
      fields[kv[0].get<std::string>()] = kv[1];
  std::string line = "{";
  auto add = [&](const char *key, const std::string &value, bool quoted) {
    if (line.size() > 1) line += ",";
    line += dump(json(key)) + ":" + (quoted ? dump(json(value)) : value);
  };
  add("log", log, true);
  add("program", str("program"), true);
  add("binary", str("binary"), true);
  add("label", str("label"), true);
  add("compiler", str("compiler"), true);
  add("flags", str("flags"), true);
  add("start_offset", offset_text(start), false);
  add("end_offset", offset_text(end), false);
  add("status", std::to_string(opt.status), false);
  add("wall_s", wall, false);
  add("started", str("started"), true);
  add("fields", dump(fields), false);
  line += "}\n";

  std::string index = results == "." ? "runs.jsonl" : results + "/runs.jsonl";
  if (!append_line(index, line)) {
    char cwd[4096];
    if (index[0] != '/' && getcwd(cwd, sizeof cwd)) index = std::string(cwd) + "/" + index;
    fprintf(stderr, "Could not append to %s\n", index.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

std::string omp_bind(const std::optional<std::string> &procBind,
                     const std::optional<std::string> &places) {
  if (procBind) {
    std::string v;
    for (char c : *procBind)
      if (c != ' ' && c != '\t') v += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (v == "false") return "none";
  }
  if ((procBind && !procBind->empty()) || (places && !places->empty())) return "runtime";
  return "ours";
}

int omp_team(int cpus, const std::optional<std::string> &numThreads,
             const std::optional<std::string> &threadLimit) {
  int t = cpus;
  auto positive = [](const std::string &s) -> std::optional<int> {
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v <= 0) return std::nullopt;
    return v;
  };
  if (numThreads) {
    // Its first number, for the outermost level.
    if (const auto v = positive(numThreads->substr(0, numThreads->find(',')))) t = *v;
  }
  if (threadLimit) {
    if (const auto v = positive(*threadLimit); v && *v < t) t = *v;
  }
  return t;
}

std::optional<double> busy_between(const std::string &statBefore, const std::string &statAfter,
                                   const std::vector<int> &cpus) {
  // cpuN user nice system idle iowait irq softirq steal (guest time is in user)
  auto per_cpu = [](const std::string &text) {
    std::map<int, std::pair<double, double>> out;  // total, idle
    size_t p = 0;
    while (p < text.size()) {
      size_t nl = text.find('\n', p);
      if (nl == std::string::npos) nl = text.size();
      const std::string line = text.substr(p, nl - p);
      p = nl + 1;
      int id = 0, used = 0;
      unsigned long long v[8] = {};
      const int n = sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu%n", &id,
                           &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &used);
      if (n < 6 || line.compare(0, 3, "cpu") != 0 || !isdigit(static_cast<unsigned char>(line[3])))
        continue;
      double total = 0;
      for (int i = 0; i < n - 1; i++) total += static_cast<double>(v[i]);
      out[id] = {total, static_cast<double>(v[3]) + static_cast<double>(v[4])};
    }
    return out;
  };
  const auto a = per_cpu(statBefore), b = per_cpu(statAfter);
  double total = 0, idle = 0;
  int counted = 0;
  for (int id : cpus) {
    const auto x = a.find(id), y = b.find(id);
    if (x == a.end() || y == b.end()) continue;
    total += y->second.first - x->second.first;
    idle += y->second.second - x->second.second;
    counted++;
  }
  if (counted == 0 || total <= 0) return std::nullopt;
  return (total - idle) / total * counted;
}

std::string duration_text(double seconds) {
  long s = std::lround(std::max(1.0, seconds));
  if (s < 60) return "about " + std::to_string(s) + " s";
  s = (s + 5) / 10 * 10;  // to 10 s
  const long m = s / 60, r = s % 60;
  return "about " + std::to_string(m) + " min" + (r ? " " + std::to_string(r) + " s" : "");
}

Fields gather(const Sources &s) {
  Fields f;
  auto add = [&](const char *key, const std::optional<std::string> &v) {
    if (v && !v->empty()) f.emplace_back(key, *v);
  };
  auto add_number = [&](const char *key, const std::optional<long long> &v) {
    if (v) f.emplace_back(key, std::to_string(*v));
  };
  const std::string &root = s.sysroot;
  const std::string cpufreq = root + "/sys/devices/system/cpu/cpu0/cpufreq";
  const std::string load = load1(root);
  auto model = clean(root + "/proc/device-tree/model");
  if (!model || model->empty()) model = clean(root + "/sys/class/dmi/id/product_name");
  const auto governor = clean(cpufreq + "/scaling_governor");
  const auto cur = mhz(cpufreq + "/scaling_cur_freq");
  const auto min = mhz(cpufreq + "/cpuinfo_min_freq");
  const auto max = mhz(cpufreq + "/cpuinfo_max_freq");
  std::optional<std::string> throttled;
  if (governor && !governor->empty() && cur && max) {
    // Below its maximum while the governor asks for speed: a performance
    // governor always does; schedutil and ondemand only under load.
    bool asks = *governor == "performance";
    if (*governor == "schedutil" || *governor == "ondemand") asks = !load.empty() && is_busy(load);
    throttled = asks && *cur < *max ? "yes" : "no";
  }
  const int cpus = static_cast<int>(s.cpus.size());
  add("host", s.host);
  add("load1", load);
  if (cpus > 0) {
    add_number("cpus", cpus);
    add_number("omp_threads", omp_team(cpus, s.ompNumThreads, s.ompThreadLimit));
  }
  add("omp_bind", omp_bind(s.ompProcBind, s.ompPlaces));
  add("suite", s.suite.empty() ? std::string("unknown") : s.suite);
  add("model", model);
  add("governor", governor);
  add_number("cur_mhz", cur);
  add_number("min_mhz", min);
  add_number("max_mhz", max);
  add("throttled", throttled);
  add("temp_c", temperature(root));
  add("march", s.march);
  add("tz", s.tz);
  const std::string caches = root + "/sys/devices/system/cpu/cpu0/cache";
  for (const std::string &index : entries(caches, "index")) {
    const std::string d = caches + "/" + index;
    const auto level = clean(d + "/level");
    const auto size = clean(d + "/size");
    if (!level || !size) continue;
    const std::string type = clean(d + "/type").value_or("");
    if (*level == "1" && type == "Data")
      add("cache_l1d", size);
    else if (*level == "1" && type == "Instruction")
      add("cache_l1i", size);
    else if (*level == "2")
      add("cache_l2", size);
    else if (*level == "3")
      add("cache_l3", size);
  }
  return f;
}

std::string note_line(const std::string &human, const Fields &fields, size_t max) {
  std::string note = human.substr(0, max);
  const char *sep = " | ";
  for (const auto &[key, value] : fields) {
    const std::string item =
        key + "=" + (value.find(' ') != std::string::npos ? "\"" + value + "\"" : value);
    if (note.size() + strlen(sep) + item.size() > max) break;
    note += sep + item;
    sep = " ";
  }
  return note;
}

std::optional<std::pair<uint64_t, uint64_t>> own_record(const std::string &text, uint64_t from,
                                                        const std::string &program,
                                                        const std::string &label,
                                                        const std::string &note) {
  std::vector<Record> records;
  parse_text(
      text, "log", [&](Record &&r) { records.push_back(std::move(r)); },
      [](const std::string &, long, long, const std::string &) {});
  if (records.empty()) return std::make_pair(from, from + text.size());
  const Record *best = nullptr;
  for (const Record &r : records) {
    if (program_name(r.program) != program || r.build != label) continue;
    if (r.hasNote && r.note != note) continue;
    // A record with our answer line is ours for certain; one without (the
    // programs that ask for none, or a run cut before its end) is ours
    // when no better one follows.
    if (!best || (r.hasNote && !best->hasNote)) best = &r;
    if (r.hasNote) break;
  }
  if (!best) return std::nullopt;
  return std::make_pair(from + best->startOffset, from + best->endOffset);
}

CLI::App *add_commands(CLI::App &app) {
  CLI::App *state = app.add_subcommand(
      "state", "the suite runner's machine state and run index (used by run_suite.sh)");
  state->require_subcommand(1);
  beginCmd = state->add_subcommand(
      "begin", "before a program: announce it, read the machine's state, write its answer line");
  endCmd = state->add_subcommand(
      "end", "after it: find its record in its log and append the run to runs.jsonl");
  for (CLI::App *c : {beginCmd, endCmd}) {
    c->add_option("--sysroot", opt.sysroot, "read /proc and /sys under this folder (tests)");
    c->add_option("--results", opt.results, "the results folder (default: this one)");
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
  beginCmd->add_flag("--emulated", opt.emulated, "the programs run under emulation");
  beginCmd->add_option("--note", opt.noteFile, "write the answer line here")->required();
  beginCmd->add_option("--save", opt.saveFile, "write the saved state here")->required();
  endCmd->add_option("--saved", opt.savedFile, "the saved state of benchlog state begin")
      ->required();
  endCmd->add_option("--status", opt.status, "the program's exit status")->required();
  return state;
}

int run_commands() {
  if (beginCmd && beginCmd->parsed()) return begin_run();
  if (endCmd && endCmd->parsed()) return end_run();
  return 2;
}

}  // namespace benchlog::state
