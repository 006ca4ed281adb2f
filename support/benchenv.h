// Timer, local time and system information shared by every program.
//
// State lives in process-wide globals that the programs read directly.
// The module takes no lock: callers use it from the main thread, or under
// their own mutex (quennick's workers call end_time that way).
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <string_view>

#ifdef BENCH_CPU_TIME
// Processor-time build: the stopwatch reads user time of all threads.
extern struct rusage rusage;
#else
extern struct timespec tp1;
#endif
extern double theseSecs;
extern double startSecs;
extern double secs;
extern int millisecs;
extern char timeday[30];
// Area 0 is the processor text, area 1 the version text.  An area filled
// to its 1024th byte has no terminating zero: read it with config_text().
extern char configdata[2][1024];
extern FILE *info;

void start_time();
void end_time();
void getSecs();
void local_time();
// Fills configdata from /proc/cpuinfo and /proc/version; 0 when both opened.
int getDetails();
// getDetails with other paths, so that tests need not touch /proc.
int getDetailsFrom(const char *cpuinfoPath, const char *versionPath);
// Real-time reading in seconds without touching the globals (the tests of
// the processor-time stopwatch time against it).
double getTime();

// The bytes of one configdata area up to its first zero byte or its end.
std::string_view config_text(int area);
