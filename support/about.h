// --help and --version: every program answers them before it opens its
// results log or measures anything, and ends with status 0.  Any other
// argument is left to the program (all but tessivar ignore theirs).
//
// The build system gives each program's main file what the answers hold:
// BUILD_LABEL, BENCH_PROGRAM (the program's name), BENCH_PROGRAM_BUILDS
// (its builds for this target), BENCH_SUITE_VERSION, BENCH_COMPILER (the
// compiler and the flags every build gets) and BENCH_BUILD_FLAGS (this
// build's own).
#pragma once

#include <cstdio>

namespace about {

struct About {
  const char *program;
  const char *measures;  // a few lines, each ending in a newline
  const char *log;       // the results log's name
  const char *usage;     // the arguments the program reads, or nullptr
  const char *label;
  const char *builds;
  const char *version;
  const char *compiler;
  const char *flags;
};

enum class Request { run, help, version };

// The first argument that is exactly --help or --version decides.
Request request(int argc, const char *const argv[]);

void print_help(FILE *out, const About &a);
void print_version(FILE *out, const About &a);

// Prints the answer and ends the process with status 0 when an argument
// asks for one; otherwise returns and the run goes on.
void answer(int argc, const char *const argv[], const About &a);

}  // namespace about

#if defined(BENCH_PROGRAM)
// Called first thing in main, with the program's own texts.
inline void answer_about(int argc, const char *const argv[], const char *measures, const char *log,
                         const char *usage = nullptr) {
  about::answer(argc, argv,
                about::About{BENCH_PROGRAM, measures, log, usage, BUILD_LABEL, BENCH_PROGRAM_BUILDS,
                             BENCH_SUITE_VERSION, BENCH_COMPILER, BENCH_BUILD_FLAGS});
}
#endif
