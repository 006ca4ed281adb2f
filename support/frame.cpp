#include "frame.h"

#include <cstdarg>
#include <cstdlib>
#include <string_view>

#include "benchenv.h"

namespace {
// The log a thread-creation failure must still close.
FILE *openedLog = nullptr;
const char *openedLogName = nullptr;

void put_area(FILE *f, int area) {
  std::string_view text = config_text(area);
  fwrite(text.data(), 1, text.size(), f);
}
}  // namespace

void both(const RunIO &io, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vfprintf(io.con, fmt, args);
  va_end(args);
  va_start(args, fmt);
  vfprintf(io.log, fmt, args);
  va_end(args);
}

FILE *open_log(const char *name) {
  openedLog = fopen(name, "a+");
  openedLogName = name;
  return openedLog;
}

int log_open_failure(const RunIO &io, const char *cannotOpenLine,
                     const char *pressEnterLine) {
  fprintf(io.con, "%s\n", cannotOpenLine);
  fprintf(io.con, "%s\n", pressEnterLine);
  fflush(io.con);
  wait_char(io.in);
  return 1;
}

void hash_lines(const RunIO &io) {
  fprintf(io.con, " ##########################################\n");
  fprintf(io.log, " #####################################################\n");
}

void sysinfo_display(FILE *con) {
  fprintf(con, "\nFrom File /proc/cpuinfo\n");
  put_area(con, 0);
  fprintf(con, "\n");
  fprintf(con, "\nFrom File /proc/version\n");
  put_area(con, 1);
  fprintf(con, "\n");
}

void sysinfo_block(FILE *log, bool leadingNewline) {
  if (leadingNewline) fprintf(log, "\n");
  fprintf(log, "SYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n");
  put_area(log, 0);
  fprintf(log, " \n");
  fprintf(log, "\nFrom File /proc/version\n");
  put_area(log, 1);
  fprintf(log, " \n");
  fprintf(log, "\n");
}

void additional_info(const RunIO &io) {
  char moreInfo[1024];
  fprintf(io.con, "Type additional information to include in %s - Press Enter\n",
          io.logName);
  fflush(io.con);
  if (fgets(moreInfo, sizeof moreInfo, io.in) != nullptr)
    fprintf(io.log, "Additional information - %s\n", moreInfo);
}

void wait_char(FILE *in) { (void)fgetc(in); }

int close_log(RunIO &io) {
  fflush(io.con);
  bool failed = fflush(io.log) != 0 || ferror(io.log);
  failed = fclose(io.log) != 0 || failed;
  if (io.log == openedLog) openedLog = nullptr;
  io.log = nullptr;
  if (failed) {
    fprintf(stderr, "Error: results log %s could not be written completely\n",
            io.logName);
    return 1;
  }
  return 0;
}

int frame_open(RunIO &io, const char *logName) {
  io.logName = logName;
  if (io.log == nullptr) io.log = open_log(logName);
  if (io.log == nullptr)
    return log_open_failure(io, "Cannot open results file \n", " Press Enter");
  fprintf(io.con, "\n");
  getDetails();
  local_time();
  hash_lines(io);
  sysinfo_display(io.con);
  return -1;
}

int frame_close(RunIO &io) {
  sysinfo_block(io.log);
  fflush(io.log);
  additional_info(io);
  return close_log(io);
}

void thread_create_failed(int index) {
  fflush(stdout);
  fprintf(stderr, "Error: thread %d could not be created, the run ends here\n",
          index);
  if (openedLog != nullptr) {
    RunIO io;
    io.log = openedLog;
    io.logName = openedLogName;
    close_log(io);
  }
  exit(1);
}
