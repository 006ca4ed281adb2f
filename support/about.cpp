/*
 * Scans the command line for a request, prints the matching text from the caller's About and
 * exits; without a request, control goes back to the caller. The two printers accept whatever
 * stream they are given, while answer always passes stdout.
 */
#include "about.h"

#include <cstdlib>
#include <cstring>

namespace about {

Request request(int argc, const char *const argv[]) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) return Request::help;
    if (strcmp(argv[i], "--version") == 0) return Request::version;
  }
  return Request::run;
}

void print_help(FILE *out, const About &a) {
  // No newline in this format, because measures ends with its own; another would leave a blank
  // line.
  fprintf(out, "%s: %s", a.program, a.measures);
  fprintf(out, "Appends each run's record to %s in the current directory.\n", a.log);
  if (a.usage)
    fprintf(out, "%s\n", a.usage);
  else
    fprintf(out, "Takes no arguments (any other than --help and --version is ignored).\n");
  fprintf(out, "This build: %s.\nBuilds of %s for this processor: %s.\n", a.label, a.program,
          a.builds);
  fprintf(out, "--version: the suite's version, this build, its compiler and flags.\n");
}

void print_version(FILE *out, const About &a) {
  fprintf(out, "%s, suite version %s\n", a.program, a.version);
  fprintf(out, "Build: %s\n", a.label);
  fprintf(out, "Compiler: %s\n", a.compiler);
  // Reads the first character of flags, so flags must not be null, unlike usage, which is tested
  // as a pointer.
  fprintf(out, "Build flags: %s\n", a.flags[0] ? a.flags : "(none beyond the compiler's)");
}

void answer(int argc, const char *const argv[], const About &a) {
  switch (request(argc, argv)) {
    case Request::run:
      return;
    case Request::help:
      print_help(stdout, a);
      break;
    case Request::version:
      print_version(stdout, a);
      break;
  }
  fflush(stdout);
  exit(0);
}

}  // namespace about
