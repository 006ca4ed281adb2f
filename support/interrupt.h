// Ending a run early on SIGINT, SIGTERM or SIGHUP: the flag and the handlers.
//
// The first of these signals only sets interruptSignal; the drivers look at
// it between measurements, write every figure they have to the log, end the
// record with interrupted_end() (frame.h) and return its status (128 + the
// signal).  A second signal ends the process at once.  The handlers are in
// place while the results log is open (open_log installs them, close_log
// removes them), so a signal before the log is open, or after it was
// closed, does what it always does.  A signal that was ignored when the
// program started (nohup, a shell's background job) stays ignored.
#pragma once

#include <atomic>
#include <csignal>

// 0, or the number of the first signal received.  The handler may run on
// any thread, so the flag is a lock-free atomic (safe in a handler, and
// well defined between threads).
extern std::atomic<int> interruptSignal;
static_assert(std::atomic<int>::is_always_lock_free);

inline bool interrupted() { return interruptSignal.load(std::memory_order_relaxed) != 0; }

// Installs the handler for each of the three signals whose disposition is
// the default; one that is ignored (or handled by someone else) is left as
// it is.  release_interrupts gives back the default to exactly those the
// last catch_interrupts took.
void catch_interrupts();
void release_interrupts();
