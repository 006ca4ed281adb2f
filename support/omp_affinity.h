// Puts the threads of an OpenMP team on distinct CPUs, unless the user
// placed them with OpenMP's own settings.
//
// Left to the scheduler, two threads of a freshly started team can land on
// the same CPU and take turns there, and every parallel region then waits
// a scheduler slice (milliseconds) for the one that is not running.  Bound,
// member t of a team of T runs on the t-th CPU of the set the process was
// given (taskset, cgroup).  When the set holds fewer CPUs than the team, or
// the team is one thread, the threads stay free.
//
// OMP_PROC_BIND and OMP_PLACES are the OpenMP runtime's own settings; when
// either is set the runtime places the team as they say and this code
// stays out (OMP_PROC_BIND=false leaves the threads free).  They are read
// once; nothing else is.
#pragma once

#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace omp_affinity {

// Who places the team: this code, the OpenMP runtime (OMP_PROC_BIND or
// OMP_PLACES set), or no one (OMP_PROC_BIND=false).
enum class Placement { Ours, Runtime, None };

// From the two variables' values (null when unset).  A value of blanks only
// counts as unset, as the runtime takes it; "false" in any case, with
// blanks around it, leaves the threads free.
inline Placement placement_from(const char *procBind, const char *places) {
  auto trimmed = [](const char *s, size_t &len) {
    if (s == nullptr) s = "";
    while (*s == ' ' || *s == '\t') s++;
    len = strlen(s);
    while (len > 0 && (s[len - 1] == ' ' || s[len - 1] == '\t')) len--;
    return s;
  };
  size_t bindLen, placesLen;
  const char *bind = trimmed(procBind, bindLen);
  trimmed(places, placesLen);
  if (bindLen == 5 && strncasecmp(bind, "false", 5) == 0) return Placement::None;
  if (bindLen > 0 || placesLen > 0) return Placement::Runtime;
  return Placement::Ours;
}

inline Placement placement() {
  static const Placement p = placement_from(getenv("OMP_PROC_BIND"), getenv("OMP_PLACES"));
  return p;
}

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
// a thread's binding changes only when its place in the team does.  Does
// nothing unless the placement is ours.
inline void bind_team_member(int t, int T, Placement who = placement()) {
  if (who != Placement::Ours) return;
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
