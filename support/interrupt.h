// Ending a run early on SIGINT, SIGTERM or SIGHUP.
//
// The first of these signals only sets interruptSignal; the drivers look at
// it between measurements, write every figure they have to the log, end the
// record with interrupted_end() and return its status (128 + the signal).
// A second signal ends the process at once.  The handlers are in place
// while the results log is open (open_log installs them, close_log removes
// them), so a signal before the log is open, or after it was closed, does
// what it always does.
#pragma once

#include <atomic>
#include <csignal>

#include "frame.h"

// 0, or the number of the first signal received.  The handler may run on
// any thread, so the flag is a lock-free atomic (safe in a handler, and
// well defined between threads).
extern std::atomic<int> interruptSignal;
static_assert(std::atomic<int>::is_always_lock_free);

inline bool interrupted() { return interruptSignal.load(std::memory_order_relaxed) != 0; }

void catch_interrupts();
void release_interrupts();

// " Run interrupted by signal %d, ..." on the console and in the log, each
// preceded by "\n" when that stream is in the middle of a line, then the
// log is flushed and closed.  Returns 128 + the signal.
int interrupted_end(RunIO &io, bool conMidLine, bool logMidLine);
inline int interrupted_end(RunIO &io, bool midLine) {
  return interrupted_end(io, midLine, midLine);
}
