// tessivar: single-precision floating-point throughput on one array that
// every operation reads and writes back ("Data in & out").
//
// Three kernels of 2, 8 and 32 operations per word, each over three sizes:
// the start size (100000 words, 400,000 bytes: cache-resident), ten times
// it and a hundred times it (40,000,000 bytes: memory bound), with 2500,
// 250 and 25 passes so that every test does the same work.  The command
// line changes the start size (W) and the passes (R).  Speeds are MFLOPS,
// millions of single-precision operations per second, from one timed run
// each; a run takes a few seconds.  After each test every word must hold
// the same value and not the start value.
//
// Builds: "OpenMP MFLOPS Benchmark 1" runs each kernel call as an OpenMP
// parallel region with the runtime's default team size; "Not OpenMP MFLOPS
// Benchmark 1" runs the same loops in the main thread.
#include "tessivar_driver.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "benchenv.h"
#include "interrupt.h"
#include "tessivar_kernels.h"
#include "tessivar_layout.h"

namespace tessivar {

float *(*allocate_words)(int n) = alloc_words;
void (*timed_run)() = runTests;

namespace {

const char heading[] = BUILD_LABEL;
const char rowLabel[] = TESSIVAR_ROW_LABEL;
constexpr float startValue = tessivar_layout::kStartValue;
constexpr int maxUnexpected = 10;

struct Unexpected {
  int words, opwd, repeats, index;
  float value, first;
};

void row_start(FILE *f, float speed) {
  fprintf(f, TESSIVAR_ROW, rowLabel, words, opwd, repeats, secs, speed);
}

}  // namespace

bool read_positive(const char *text, int max, int &value) {
  char *end = nullptr;
  errno = 0;
  long long n = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || n < 1 || n > max) return false;
  value = static_cast<int>(n);
  return true;
}

void parse_args(int argc, const char *const argv[]) {
  for (int key = 1; key <= 5 && key < argc; key += 2) {
    int letter = toupper(static_cast<unsigned char>(argv[key][0]));
    if ((letter != 'R' && letter != 'W') || key + 1 >= argc) continue;
    int value;
    if (!read_positive(argv[key + 1], letter == 'W' ? kMaxStartWords : INT_MAX, value)) continue;
    if (letter == 'R')
      repeats = value;
    else
      words = value;
  }
}

float mflops(int words, int opwd, int repeats, double secs) {
  float speed = static_cast<float>(words);
  speed = speed * static_cast<float>(opwd);
  speed = speed * 0.000001f;
  speed = speed * static_cast<float>(repeats);
  return speed / static_cast<float>(secs);
}

float *alloc_words(int n) {
  // On the 32-bit targets n * 4 bytes can exceed size_t: that is a failed
  // allocation, not a small array that the fill would overrun.
  if (n < 1 || static_cast<size_t>(n) > SIZE_MAX / sizeof(float)) return nullptr;
  // On a cache line's boundary, so that no vector load or store of the
  // kernels straddles two lines (malloc's 16-byte alignment splits every
  // second 32-byte access); freed with free().
  void *p = nullptr;
  if (posix_memalign(&p, kWordsAlignment, static_cast<size_t>(n) * sizeof(float)) != 0)
    return nullptr;
  return static_cast<float *>(p);
}

int run(RunIO &io) {
  const int startWords = words, startRepeats = repeats;
  io.logName = TESSIVAR_LOG_NAME;
  local_time();
  if (io.log == nullptr) io.log = open_log(io.logName);
  if (io.log == nullptr)
    return log_open_failure(io, " Cannot open results file \n", " Press Enter");
  getDetails();

  fprintf(io.con, TESSIVAR_CON_BANNER, heading, timeday);
  fprintf(io.log, TESSIVAR_LOG_HASH_LINE);
  fprintf(io.log, TESSIVAR_LOG_BANNER, heading, timeday);
  fprintf(io.con, "\n");
  both(io, TESSIVAR_HEADINGS);
  fflush(io.con);
  fflush(io.log);

  bool noCalculations = false;
  Unexpected unexpected[maxUnexpected];
  int listed = 0;
  // The lines that follow the table: what went wrong in the rows so far.
  auto report_unexpected = [&] {
    if (noCalculations) {
      fprintf(io.log, TESSIVAR_LOG_NO_CALCULATIONS);
      fprintf(io.con, TESSIVAR_CON_NO_CALCULATIONS);
    }
    if (listed > 0) {
      fprintf(io.log, TESSIVAR_UNEXPECTED);
      for (int e = 0; e < listed; e++) {
        const Unexpected &u = unexpected[e];
        fprintf(io.log, TESSIVAR_UNEXPECTED_ROW, rowLabel, u.words, u.opwd, u.repeats, u.index,
                u.value, u.first);
      }
      fprintf(io.log, TESSIVAR_UNEXPECTED_END);
    }
  };

  for (part = 0; part < 3; part++) {
    words = startWords;
    repeats = startRepeats;
    for (int size = 0; size < 3; size++) {
      x_cpu = allocate_words(words);
      if (x_cpu == nullptr) {
        fprintf(io.con, TESSIVAR_NO_MEMORY);
        close_log(io);  // keeps the rows already written
        wait_char(io.in);
        return 1;
      }
      fill_words(words, x_cpu, startValue);

      start_time();
      timed_run();
      end_time();

      float speed = mflops(words, opwd, repeats, secs);
      row_start(io.log, speed);
      row_start(io.con, speed);
      fflush(io.con);

      float first = x_cpu[0];
      bool same = true;
      if (first == startValue) {
        noCalculations = true;
        same = false;
      }
      for (int i = 1; i < words; i++) {
        if (x_cpu[i] != first) {
          same = false;
          if (listed < maxUnexpected)
            unexpected[listed++] = {words, opwd, repeats, i, x_cpu[i], first};
        }
      }
      if (same) {
        both(io, TESSIVAR_SAME, first);
      } else {
        fprintf(io.log, TESSIVAR_LOG_DIFFERENT);
        fprintf(io.con, TESSIVAR_CON_DIFFERENT);
      }
      fflush(io.con);
      fflush(io.log);
      free(x_cpu);
      x_cpu = nullptr;
      if (interrupted()) {
        report_unexpected();
        return interrupted_end(io, false);
      }

      // The next size; after the third there is none (ten times the
      // largest size need not fit an int).
      if (size < 2) {
        words = words * 10;
        repeats = repeats / 10 > 0 ? repeats / 10 : 1;
      }
    }
    both(io, TESSIVAR_PART_END);
  }

  report_unexpected();

  local_time();
  fprintf(io.con, TESSIVAR_CON_END_OF_TEST, timeday);
  fprintf(io.log, TESSIVAR_LOG_END_OF_TEST, timeday);
  sysinfo_block(io.log);
  int status = close_log(io);
  fprintf(io.con, TESSIVAR_PRESS_ENTER);
  fflush(io.con);
  wait_char(io.in);
  return status;
}

}  // namespace tessivar
