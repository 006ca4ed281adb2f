#include "benchenv.h"

#include <cstring>

#ifdef BENCH_CPU_TIME
struct rusage rusage;
#else
struct timespec tp1;
#endif
double theseSecs;
double startSecs;
double secs;
int millisecs;
char timeday[30];
char configdata[2][1024];
FILE *info;

namespace {

// The monotonic clock is still elapsed real time, but a change of the
// system time (boards without a clock battery set it after boot) cannot
// stretch or shrink a measurement.
double read_clock() {
#ifdef BENCH_CPU_TIME
  getrusage(RUSAGE_SELF, &rusage);
  return rusage.ru_utime.tv_sec + rusage.ru_utime.tv_usec / 1e6;
#else
  clock_gettime(CLOCK_MONOTONIC, &tp1);
  return tp1.tv_sec + tp1.tv_nsec / 1e9;
#endif
}

// Reads up to 1024 bytes of one file into one area; false when it cannot
// be opened.
bool read_area(const char *path, char *area, const char *cannotOpen, const char *noData) {
  info = fopen(path, "r");
  if (info == nullptr) {
    strcpy(area, cannotOpen);
    return false;
  }
  memset(area, 0, 1024);
  size_t got = fread(area, 1, 1024, info);
  fclose(info);
  info = nullptr;
  if (got == 0) strcpy(area, noData);
  return true;
}

}  // namespace

void start_time() {
  theseSecs = read_clock();
  startSecs = theseSecs;
}

void end_time() {
  theseSecs = read_clock();
  secs = theseSecs - startSecs;
  millisecs = static_cast<int>(secs * 1000);
}

void getSecs() { theseSecs = read_clock(); }

double getTime() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

void local_time() {
  time_t t = time(nullptr);
  const char *text = asctime(localtime(&t));
  strncpy(timeday, text, sizeof timeday - 1);
  timeday[sizeof timeday - 1] = 0;
}

int getDetailsFrom(const char *cpuinfoPath, const char *versionPath) {
  if (!read_area(cpuinfoPath, configdata[0], " Cannot open /proc/cpuinfo\n",
                 " No data read from /proc/cpuinfo\n"))
    return 1;
  if (!read_area(versionPath, configdata[1], " Cannot open /proc/version\n",
                 " No data read from /proc/version\n"))
    return 1;
  return 0;
}

int getDetails() { return getDetailsFrom("/proc/cpuinfo", "/proc/version"); }

std::string_view config_text(int area) {
  const char *p = configdata[area];
  const void *zero = memchr(p, 0, sizeof configdata[area]);
  size_t n = zero ? static_cast<const char *>(zero) - p : sizeof configdata[area];
  return {p, n};
}
