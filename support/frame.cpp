#include "frame.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

#include "benchenv.h"
#include "frame_texts.h"
#include "interrupt.h"

namespace {
// The log a thread-creation failure must still close.
FILE *openedLog = nullptr;
const char *openedLogName = nullptr;

void put_area(FILE *f, int area) {
  std::string_view text = config_text(area);
  fwrite(text.data(), 1, text.size(), f);
}

// Before main and before anything else is opened: a descriptor 0, 1 or 2
// that the caller left closed is opened on /dev/null, so that the log can
// never become the console; and SIGPIPE is ignored, so that a console that
// went away (a pipe into head) fails only the console's writes, which are
// ignored, and the log is still written to its end.
[[gnu::constructor(101)]] void guard_standard_streams() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

// One run at a time per log: an exclusive lock held until the log is
// closed.  Another run holding it is waited for, said once on standard
// error.  Where the file system has no locks the run goes on without.
// Only a regular file is locked: a log that is a device or a pipe
// (/dev/null, /dev/full, a FIFO) keeps no records, and its lock would be
// one for every program on the machine that writes there.
void lock_log(FILE *log, const char *name) {
  const int fd = fileno(log);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
  fprintf(stderr, "waiting for another run to finish with %s\n", name);
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// A log cut off in the middle of a line (an interrupted run, a full disk)
// gets a line end, so that the new record starts on a line of its own.
// Only the last byte is read; nothing before it is changed.
void end_cut_line(FILE *log) {
  struct stat st;
  const int fd = fileno(log);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
  char last = '\n';
  if (pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') fputc('\n', log);
}
void interrupted_line(FILE *f, bool midLine, int sig) {
  if (midLine) fprintf(f, "\n");
  fprintf(f, FRAME_INTERRUPTED, sig);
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
  if (openedLog != nullptr) {
    lock_log(openedLog, name);
    end_cut_line(openedLog);
    catch_interrupts();
  }
  return openedLog;
}

int log_open_failure(const RunIO &io, const char *cannotOpenLine, const char *pressEnterLine) {
  fprintf(io.con, "%s\n", cannotOpenLine);
  fprintf(io.con, "%s\n", pressEnterLine);
  fflush(io.con);
  wait_char(io.in);
  return 1;
}

void hash_lines(const RunIO &io) {
  fprintf(io.con, FRAME_CON_HASH_LINE);
  fprintf(io.log, FRAME_LOG_HASH_LINE);
}

void sysinfo_display(FILE *con) {
  fprintf(con, FRAME_CPUINFO_FROM);
  put_area(con, 0);
  fprintf(con, "\n");
  fprintf(con, FRAME_VERSION_FROM);
  put_area(con, 1);
  fprintf(con, "\n");
}

void sysinfo_block(FILE *log, bool leadingNewline) {
  if (leadingNewline) fprintf(log, "\n");
  fprintf(log, FRAME_LOG_SYSINFO);
  put_area(log, 0);
  fprintf(log, " \n");
  fprintf(log, FRAME_VERSION_FROM);
  put_area(log, 1);
  fprintf(log, " \n");
  fprintf(log, "\n");
}

void additional_info(const RunIO &io) {
  char moreInfo[1024];
  fprintf(io.con, FRAME_PROMPT, io.logName);
  fflush(io.con);
  if (fgets(moreInfo, sizeof moreInfo, io.in) != nullptr) fprintf(io.log, FRAME_NOTE, moreInfo);
}

void wait_char(FILE *in) { (void)fgetc(in); }

int close_log(RunIO &io) {
  fflush(io.con);
  bool failed = fflush(io.log) != 0 || ferror(io.log);
  failed = fclose(io.log) != 0 || failed;
  if (io.log == openedLog) {
    openedLog = nullptr;
    release_interrupts();
  }
  io.log = nullptr;
  if (failed) {
    fprintf(stderr, "Error: results log %s could not be written completely\n", io.logName);
    return 1;
  }
  return 0;
}

int frame_open(RunIO &io, const char *logName) {
  io.logName = logName;
  if (io.log == nullptr) io.log = open_log(logName);
  if (io.log == nullptr) return log_open_failure(io, "Cannot open results file \n", " Press Enter");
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
  // A signal at the prompt (or just before it) ends the wait: every figure
  // is in the log already, the line says that the note is missing.
  if (!interrupted()) additional_info(io);
  if (interrupted()) return interrupted_end(io, false);
  return close_log(io);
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

void thread_create_failed(int index) {
  fflush(stdout);
  fprintf(stderr, "Error: thread %d could not be created, the run ends here\n", index);
  if (openedLog != nullptr) {
    RunIO io;
    io.log = openedLog;
    io.logName = openedLogName;
    close_log(io);
  }
  exit(1);
}
