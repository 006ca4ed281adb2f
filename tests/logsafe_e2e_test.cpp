// The results log survives what happens around a run: a second run into
// the same log, a log cut in the middle of a line, a signal in the middle
// of the measurements, a closed or vanishing console.
//
// The programs run as child processes with their console on a pipe that
// the test reads, so that a signal is sent only once the console shows the
// stage the test wants; nothing here depends on how fast the machine is.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "benchtest.h"

namespace {

using benchtest::bin_path;
using benchtest::binary_exists;
using benchtest::make_temp_dir;
using benchtest::read_file;
using benchtest::write_file;

const bool emulated = std::string(BENCH_EMULATOR).size() > 0;

std::string interrupted_line(int sig) {
  return " Run interrupted by signal " + std::to_string(sig) +
         ", figures above are those measured before it\n";
}

// A program running in dir, its standard input, output and error on pipes
// (or output closed).
class Child {
 public:
  enum class Out { pipe, closed };

  Child(const std::string &binary, const std::vector<std::string> &args, const std::string &dir,
        Out out = Out::pipe) {
    std::vector<std::string> argv;
    std::istringstream emu(BENCH_EMULATOR);
    for (std::string word; emu >> word;) argv.push_back(word);
    argv.push_back(bin_path(binary));
    for (const auto &a : args) argv.push_back(a);
    std::vector<char *> cargv;
    for (auto &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int in[2], o[2], e[2];
    if (pipe(in) != 0 || pipe(o) != 0 || pipe(e) != 0) ADD_FAILURE() << "pipe";
    fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) ADD_FAILURE() << "fork: " << strerror(errno);
    if (pid_ == 0) {
      // The test process may ignore SIGPIPE; the program must not depend
      // on what it inherits.
      ::signal(SIGPIPE, SIG_DFL);
      // A signal ignored at exec stays ignored in the programs: a test run
      // started with SIGINT ignored (a background job) must not pass that on.
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      dup2(in[0], 0);
      dup2(o[1], 1);
      dup2(e[1], 2);
      for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]}) close(fd);
      if (out == Out::closed) close(1);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execvp(cargv[0], cargv.data());
      _exit(127);
    }
    close(in[0]);
    close(o[1]);
    close(e[1]);
    in_ = in[1];
    out_ = o[0];
    err_ = e[0];
    if (out == Out::closed) {
      close(out_);
      out_ = -1;
    }
  }

  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      wait();
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
  }

  // Reads the console (and standard error) until `text` has appeared in
  // one of them; false when the program ended or ten minutes passed first.
  bool wait_for(const std::string &text, bool onStderr = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if ((onStderr ? err : out).find(text) != std::string::npos) return true;
      if (!pump(1000)) return (onStderr ? err : out).find(text) != std::string::npos;
    }
    return false;
  }

  // Reads the console until it has shown n bytes or ended.
  void read_at_least(size_t n) {
    while (out.size() < n && pump(1000)) {
    }
  }

  void send(const std::string &text) {
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "write to the program's input";
  }
  void close_input() {
    close(in_);
    in_ = -1;
  }
  // Stops reading the console, as `head` does once it has what it wants.
  void close_output() {
    close(out_);
    out_ = -1;
  }
  // Only a child that was started and not yet reaped: kill(-1, ...) would
  // signal every process this user may signal, and a reaped child's pid
  // may already be another process's (a program of a test running beside).
  void signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
  }

  // Reads what is left and returns the exit status (128 + signal when
  // killed).
  int wait() {
    while (pump(1000)) {
    }
    int st = 0;
    waitpid(pid_, &st, 0);
    reaped_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  std::string out, err;

 private:
  // One poll of the open pipes; false once all of them are at their end.
  bool pump(int ms) {
    pollfd fds[2];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (n == 0) return false;
    if (poll(fds, n, ms) <= 0) return true;
    for (int i = 0; i < n; i++) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      int &fd = fds[i].fd == out_ ? out_ : err_;
      std::string &to = fds[i].fd == out_ ? out : err;
      if (got > 0) {
        to.append(buf, got);
      } else {
        close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int in_ = -1, out_ = -1, err_ = -1;
};

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::string hashLine = " " + std::string(53, '#') + "\n";

// Two runs into one log started together: the second waits for the first
// (holding it at its closing prompt), says so once, and then runs; the log
// holds the two whole records one after the other, and the second run's
// console is that of a run alone.
// Natively only: under an emulator two full runs of brasmoor-dp take
// minutes, and the lock itself is tested in-process on every target
// (support_test FrameFiles.SecondRunWaitsForTheLog).
TEST(SharedLog, SecondRunWaitsForTheFirst) {
  const std::string binary = "brasmoor-dp";
  if (BENCH_EMULATOR[0] != '\0')
    GTEST_SKIP() << "natively only; in-process here: FrameFiles.SecondRunWaitsForTheLog";
  if (!binary_exists(binary)) GTEST_SKIP() << binary << " not built for this target";
  const std::string dir = make_temp_dir();
  Child first(binary, {}, dir);
  ASSERT_TRUE(first.wait_for("Type additional information to include in Brasmoor.txt"));
  Child second(binary, {}, dir);
  second.send("second run\n");
  second.close_input();
  ASSERT_TRUE(second.wait_for("waiting for another run to finish with Brasmoor.txt\n", true));
  // The second has printed nothing while it waits.
  EXPECT_EQ(second.out, "");
  first.send("first run\n");
  first.close_input();
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(second.err, "waiting for another run to finish with Brasmoor.txt\n");
  EXPECT_EQ(count_of(second.out, "Type additional information"), 1u);
  const std::string opening = "\n ##########################################\n";
  EXPECT_EQ(second.out.substr(0, opening.size()), opening);

  const std::string log = read_file(dir + "/Brasmoor.txt");
  const std::string firstEnd = "Additional information - first run\n\n";
  const size_t cut = log.find(firstEnd);
  ASSERT_NE(cut, std::string::npos) << log;
  const std::string one = log.substr(0, cut + firstEnd.size());
  const std::string two = log.substr(cut + firstEnd.size());
  for (const std::string *record : {&one, &two}) {
    EXPECT_EQ(record->substr(0, hashLine.size()), hashLine);
    EXPECT_EQ(count_of(*record, hashLine), 1u);
    EXPECT_EQ(count_of(*record, "\nSYSTEM INFORMATION\n"), 1u);
    EXPECT_EQ(count_of(*record, " MFLOPS\n 1T "), 1u);
    EXPECT_EQ(count_of(*record, "\n 8T "), 2u);  // the table and the check table
  }
  EXPECT_TRUE(ends_with(two, "Additional information - second run\n\n"));
}

// A log cut in the middle of a row: the earlier bytes stay, the new record
// starts on a line of its own.  Natively only, as above; in-process on
// every target: support_test FrameFiles.ExistingLogIsAppendedTo.
TEST(SharedLog, CutLogGetsALineEndBeforeTheRecord) {
  const std::string binary = "brasmoor-dp";
  if (BENCH_EMULATOR[0] != '\0')
    GTEST_SKIP() << "natively only; in-process here: FrameFiles.ExistingLogIsAppendedTo";
  if (!binary_exists(binary)) GTEST_SKIP() << binary << " not built for this target";
  const std::string dir = make_temp_dir();
  const std::string earlier = hashLine + "\n Brasmoor earlier\n 2T     1361    1596    1404";
  write_file(dir + "/Brasmoor.txt", earlier);
  Child run(binary, {}, dir);
  run.send("note\n");
  run.close_input();
  EXPECT_EQ(run.wait(), 0);
  const std::string log = read_file(dir + "/Brasmoor.txt");
  ASSERT_EQ(log.substr(0, earlier.size()), earlier);
  EXPECT_EQ(log.substr(earlier.size(), 1 + hashLine.size()), "\n" + hashLine);
  EXPECT_TRUE(ends_with(log, "Additional information - note\n\n"));
}

struct InterruptCase {
  const char *binary;
  const char *stage;  // console text after which the signal is sent
  int sig;
  const char *logName;
  // Log texts that must be there (the rows measured before the signal).
  std::vector<std::string> logged;
  // The log's line just before the interrupted one: the row of the stage,
  // or (on a machine so busy that the signal came a measurement late) the
  // next one.
  std::vector<std::string> lastRows;
  bool sameRow;  // the console's last row is the log's, byte for byte
  bool native;   // natively only: too slow under an emulator
};

// A case's name in the test list, a word as the other builds' names are:
// the program and the signal.
void PrintTo(const InterruptCase &c, std::ostream *os) {
  *os << benchtest::test_name(c.binary)
      << (c.sig == SIGINT    ? "_SIGINT"
          : c.sig == SIGTERM ? "_SIGTERM"
                             : "_signal");
}

class Interrupt : public ::testing::TestWithParam<InterruptCase> {};

// The signal comes while the stage's measurement runs: it ends, every
// figure of it and before it is in the log in the program's formats, the
// record ends with the interrupted line, and the status is 128 + signal.
TEST_P(Interrupt, LogKeepsTheMeasuredFigures) {
  const InterruptCase &c = GetParam();
  if (!binary_exists(c.binary)) GTEST_SKIP() << c.binary << " not built for this target";
  if (emulated && c.native) GTEST_SKIP() << "natively only";
  const std::string dir = make_temp_dir();
  Child run(c.binary, {}, dir);
  run.send("never read\n");
  ASSERT_TRUE(run.wait_for(c.stage)) << run.out;
  run.signal(c.sig);
  EXPECT_EQ(run.wait(), 128 + c.sig);
  const std::string line = interrupted_line(c.sig);
  EXPECT_TRUE(ends_with(run.out, line)) << run.out;
  EXPECT_EQ(run.out.find("Type additional"), std::string::npos);
  const std::string log = read_file(dir + "/" + c.logName);
  EXPECT_EQ(log.substr(0, 1), " ") << "the record starts with its hash line";
  for (const std::string &text : c.logged)
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
  EXPECT_EQ(log.find("SYSTEM INFORMATION"), std::string::npos);
  EXPECT_EQ(log.find("Additional information"), std::string::npos);
  ASSERT_TRUE(ends_with(log, line)) << log;
  // The line before the interrupted one, as the format gives it.
  const std::string before = log.substr(0, log.size() - line.size());
  const size_t start = before.rfind('\n', before.size() - 2) + 1;
  bool matched = false;
  for (const std::string &row : c.lastRows)
    matched = matched || benchtest::format_matches(before.substr(start), row);
  EXPECT_TRUE(matched) << before.substr(start) << " is not " << c.lastRows[0];
  // The figures of the row in progress, as the console shows them.
  if (c.sameRow) {
    const std::string con = run.out.substr(0, run.out.size() - line.size());
    const std::string row = con.substr(con.rfind('\n', con.size() - 2) + 1);
    EXPECT_TRUE(ends_with(before, row)) << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Interrupt,
                         ::testing::Values(
                             // The second row of brasmoor: the signal comes after its label;
                             // the row ends with the measurement in progress.
                             InterruptCase{"brasmoor",
                                           "\n 2T ",
                                           SIGINT,
                                           "Brasmoor.txt",
                                           {" MFLOPS\n 1T "},
                                           {" 2T %s\n", " 4T %s\n"},
                                           true,
                                           false},
                             // ostrelle's third measurement (4 threads): its log table, written
                             // after the last measurement in a full run, has the three columns.
                             InterruptCase{"ostrelle",
                                           "\n         4",
                                           SIGINT,
                                           "Ostrelle.txt",
                                           {" Threads                        1        2        4"},
                                           {"\n"},
                                           false,
                                           false},
                             // SIGTERM in mirevand's second row: the log, which takes a row at
                             // its end, gets the figures the console shows.
                             InterruptCase{"mirevand",
                                           "\n      2T",
                                           SIGTERM,
                                           "Mirevand.txt",
                                           {"\n 12.3 1T "},
                                           {"      2T%s\n", "      4T%s\n"},
                                           true,
                                           true}));

// A closed console (fd 1) and a console that goes away after 100 bytes:
// the log is whole and the status is that of a normal run.
struct ConsoleCase {
  const char *binary;
  std::vector<std::string> args;
  Child::Out out;
  const char *logName;
  const char *logEnd;
  bool native;  // natively only: a full run is slow under an emulator
};

// The program and what its console does.
void PrintTo(const ConsoleCase &c, std::ostream *os) {
  *os << benchtest::test_name(c.binary)
      << (c.out == Child::Out::closed ? "_console_closed" : "_console_gone");
}

class LostConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(LostConsole, LogIsWrittenWhole) {
  const ConsoleCase &c = GetParam();
  if (!binary_exists(c.binary)) GTEST_SKIP() << c.binary << " not built for this target";
  if (emulated && c.native) GTEST_SKIP() << "natively only";
  const std::string dir = make_temp_dir();
  Child run(c.binary, c.args, dir, c.out);
  run.send("note\n");
  run.close_input();
  if (c.out == Child::Out::pipe) {
    run.read_at_least(100);
    run.close_output();
  }
  EXPECT_EQ(run.wait(), 0);
  const std::string log = read_file(dir + "/" + c.logName);
  EXPECT_EQ(log.substr(0, 1), c.logName[0] == 'T' ? "\n" : " ");
  EXPECT_TRUE(ends_with(log, c.logEnd)) << log.substr(log.size() > 200 ? log.size() - 200 : 0);
  // The console never went into the log.
  EXPECT_EQ(log.find("From File /proc/cpuinfo"), log.rfind("From File /proc/cpuinfo"));
  EXPECT_EQ(log.find("Type additional"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Programs, LostConsole,
                         ::testing::Values(ConsoleCase{"brasmoor-dp",
                                                       {},
                                                       Child::Out::closed,
                                                       "Brasmoor.txt",
                                                       "Additional information - note\n\n",
                                                       true},
                                           ConsoleCase{"brasmoor-dp",
                                                       {},
                                                       Child::Out::pipe,
                                                       "Brasmoor.txt",
                                                       "Additional information - note\n\n",
                                                       true},
                                           ConsoleCase{"tessivar-serial",
                                                       {"W", "1000", "R", "10"},
                                                       Child::Out::closed,
                                                       "Tessivar.txt",
                                                       " \n\n",
                                                       false},
                                           ConsoleCase{"tessivar-serial",
                                                       {"W", "1000", "R", "10"},
                                                       Child::Out::pipe,
                                                       "Tessivar.txt",
                                                       " \n\n",
                                                       false}));

}  // namespace
