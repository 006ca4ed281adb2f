#include "interrupt.h"

std::atomic<int> interruptSignal{0};

namespace {

const int caught[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: the first signal is recorded, a second one
// gets its default action back and is raised again, which ends the process
// as soon as this handler returns.
void on_signal(int sig) {
  int none = 0;
  if (!interruptSignal.compare_exchange_strong(none, sig, std::memory_order_relaxed)) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

void interrupted_line(FILE *f, bool midLine, int sig) {
  if (midLine) fprintf(f, "\n");
  fprintf(f, " Run interrupted by signal %d, figures above are those measured before it\n", sig);
}

}  // namespace

void catch_interrupts() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait for standard input at the closing prompt returns
  // so that the run can end.
  sa.sa_flags = 0;
  for (int sig : caught) sigaction(sig, &sa, nullptr);
}

void release_interrupts() {
  for (int sig : caught) signal(sig, SIG_DFL);
}

int interrupted_end(RunIO &io, bool conMidLine, bool logMidLine) {
  const int sig = interruptSignal.load(std::memory_order_relaxed);
  interrupted_line(io.con, conMidLine, sig);
  if (io.log != nullptr) {
    interrupted_line(io.log, logMidLine, sig);
    close_log(io);
  }
  fflush(io.con);
  return 128 + sig;
}
