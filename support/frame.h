// The frame around every program's tests: the results log, hash lines,
// system information, the closing prompt and the failure exits.
//
// Most programs use frame_open / frame_close as they stand; the three that
// depart from the standard order build theirs from the smaller pieces.
#pragma once

#include <cstdio>

// One run's streams.  Drivers take them so that tests can run a driver
// into memory buffers; main uses the defaults and the opened log.
struct RunIO {
  FILE *con = stdout;
  FILE *in = stdin;
  FILE *log = nullptr;
  const char *logName = nullptr;
};

// The same formatted text on the console and in the log.
void both(const RunIO &io, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// fopen(name, "a+"); remembers the log so that a failure exit can close it.
// Then waits for an exclusive lock on it (another run into the same log
// is waited for, said so on standard error), starts the record on a line
// of its own when the log ends in the middle of one, and catches the
// interrupting signals (interrupt.h) until close_log.
FILE *open_log(const char *name);

// Log-open failure: prints the two lines, reads one character, returns the
// exit status (1: a run that measured nothing is not a success).
int log_open_failure(const RunIO &io, const char *cannotOpenLine, const char *pressEnterLine);

// " ####...": 42 '#' on the console (a line), 53 in the log.
void hash_lines(const RunIO &io);

// Console: "\nFrom File /proc/cpuinfo", processor text, "\nFrom File
// /proc/version", version text, each as a line.
void sysinfo_display(FILE *con);

// Log: "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" ... "\n";
// without the first newline when leadingNewline is false.
void sysinfo_block(FILE *log, bool leadingNewline = true);

// Prompt naming the log, one line read (at most 1023 characters), logged
// as "Additional information - %s\n" when anything was read.
void additional_info(const RunIO &io);

// Reads one character (the Press Enter wait).
void wait_char(FILE *in);

// Flushes and closes the log.  When a write or the close failed, says so
// on standard error with the log's name and returns 1; else 0.
int close_log(RunIO &io);

// Standard opening: log, empty line, getDetails, local_time, hash lines,
// system information display.  Returns -1 when the run may go on, else the
// exit status after the log-open failure exit.
int frame_open(RunIO &io, const char *logName);

// Standard closing after the program's own end-of-test line (which the
// driver prints after calling local_time, with its own literal formats):
// system information block, flush, prompt, close.  Returns the exit status
// (128 + the signal when one interrupted the prompt).
int frame_close(RunIO &io);

// " Run interrupted by signal %d, ..." (the signal of interrupt.h) on the
// console and in the log, each preceded by "\n" when that stream is in the
// middle of a line, then the log is flushed and closed.  Returns 128 + the
// signal.
int interrupted_end(RunIO &io, bool conMidLine, bool logMidLine);
inline int interrupted_end(RunIO &io, bool midLine) {
  return interrupted_end(io, midLine, midLine);
}

// A worker thread could not be created: says so on standard error, closes
// the log opened by open_log with what it holds, and ends with status 1.
[[noreturn]] void thread_create_failed(int index);
