#include "probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace benchlog::state {

// The warning threshold: a 1-minute load average above 0.5 means that for
// half of the last minute something else wanted a processor.  Every program
// runs up to 8 threads (the OpenMP ones one per processor), and even a
// single-thread row shares caches, memory bandwidth and clock boost with
// that other work, so a figure taken then is lower than the machine can do.
extern const double kBusyLoad;
const double kBusyLoad = 0.5;

std::optional<std::string> read_file(const std::string &path, size_t max) {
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

}  // namespace benchlog::state
