// shared_run BINARY...: makes the shared full-size run of each build named
// (tests/shared_runs.h), or finds it already kept, so that the tests that
// read it start after it.  Exit status 1 only when a build is not listed
// for this target; how the run itself went is for those tests to judge.
#include <cstdio>
#include <string>

#include "benchtest.h"
#include "shared_runs.h"

int main(int argc, char **argv) {
  int status = 0;
  for (int i = 1; i < argc; i++) {
    const std::string binary = argv[i];
    std::string program, label;
    for (const benchtest::BuildEntry &b : benchtest::target_builds())
      if (b.binary == binary) {
        program = b.program;
        label = b.label;
      }
    if (program.empty() || shared_runs::plan_of(program) == nullptr) {
      printf("%s: not a build of this target with a shared run\n", binary.c_str());
      status = 1;
      continue;
    }
    benchtest::RunResult r = shared_runs::run(binary, program, label);
    printf("%s: exit status %d, kept in %s\n", binary.c_str(), r.status, r.dir.c_str());
  }
  return status;
}
