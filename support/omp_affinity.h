// Puts the threads of an OpenMP team on distinct CPUs.
//
// Left to the scheduler, two threads of a freshly started team can land on
// the same CPU and take turns there, and every parallel region then waits
// a scheduler slice (milliseconds) for the one that is not running.  Bound,
// member t of a team of T runs on the t-th CPU of the set the process was
// given (taskset, cgroup); nothing else is read.  When the set holds fewer
// CPUs than the team, or the team is one thread, the threads stay free.
#pragma once

#include <pthread.h>
#include <sched.h>

namespace omp_affinity {

struct CpuList {
  int count = 0;
  int cpu[CPU_SETSIZE];
};

// The process's CPUs in ascending order, as they were before any member
// was bound (the first call reads them; a member inherits the set of the
// thread that started it, so any member's own set is the process's then).
inline const CpuList &process_cpus() {
  static const CpuList cpus = [] {
    CpuList c;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &set)) c.cpu[c.count++] = i;
    return c;
  }();
  return cpus;
}

// Called by member t of a team of T at the start of every parallel region;
// a thread's binding changes only when its place in the team does.
inline void bind_team_member(int t, int T) {
  thread_local int placeT = -1, placeTeam = -1;
  if (t == placeT && T == placeTeam) return;
  const CpuList &cpus = process_cpus();
  const bool wasBound = placeT >= 0 && placeTeam > 1 && placeTeam <= cpus.count;
  placeT = t;
  placeTeam = T;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (T > 1 && T <= cpus.count && t < T) {
    CPU_SET(cpus.cpu[t], &set);
  } else if (wasBound) {
    for (int i = 0; i < cpus.count; i++) CPU_SET(cpus.cpu[i], &set);
  } else {
    return;
  }
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace omp_affinity
