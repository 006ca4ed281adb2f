#include "interrupt.h"

std::atomic<int> interruptSignal{0};

namespace {

const int caught[] = {SIGINT, SIGTERM, SIGHUP};
bool taken[sizeof caught / sizeof caught[0]] = {};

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

}  // namespace

void catch_interrupts() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a wait for standard input at the closing prompt returns
  // so that the run can end.
  sa.sa_flags = 0;
  for (unsigned i = 0; i < sizeof caught / sizeof caught[0]; i++) {
    struct sigaction now = {};
    if (taken[i]) continue;  // ours already
    taken[i] = sigaction(caught[i], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
               now.sa_handler == SIG_DFL && sigaction(caught[i], &sa, nullptr) == 0;
  }
}

void release_interrupts() {
  for (unsigned i = 0; i < sizeof caught / sizeof caught[0]; i++) {
    if (taken[i]) signal(caught[i], SIG_DFL);
    taken[i] = false;
  }
}
