#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "benchenv.h"
#include "benchtest.h"
#include "frame.h"
#include "interrupt.h"
#include "omp_affinity.h"
#include "static_schedule.h"
#include "threads.h"
#include "whole_rate.h"

namespace {

using benchtest::make_temp_dir;
using benchtest::read_file;
using benchtest::write_file;

const std::string kConsoleHash = " ##########################################\n";
const std::string kLogHash = " #####################################################\n";

// A text of n bytes made of numbered lines, so a cut shows where it fell.
std::string long_text(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; i++) s += "processor line " + std::to_string(i) + "\n";
  s.resize(n);
  return s;
}

class Details : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir();
    memset(configdata, 0, sizeof configdata);
  }
  std::string path(const char *name) { return dir + "/" + name; }
  std::string dir;
};

TEST_F(Details, ShortFilesAreCopiedWhole) {
  write_file(path("cpu"), "model name : test\n");
  write_file(path("ver"), "Linux version 1\n");
  EXPECT_EQ(getDetailsFrom(path("cpu").c_str(), path("ver").c_str()), 0);
  EXPECT_EQ(config_text(0), "model name : test\n");
  EXPECT_EQ(config_text(1), "Linux version 1\n");
  EXPECT_EQ(info, nullptr);
}

TEST_F(Details, LongFileFillsTheWholeAreaWithoutTerminator) {
  std::string cpu = long_text(3000);
  write_file(path("cpu"), cpu);
  write_file(path("ver"), "v\n");
  EXPECT_EQ(getDetailsFrom(path("cpu").c_str(), path("ver").c_str()), 0);
  EXPECT_EQ(config_text(0), cpu.substr(0, 1024));
  EXPECT_EQ(config_text(1), "v\n");
}

TEST_F(Details, MissingCpuinfoLeavesVersionUnread) {
  strcpy(configdata[1], "untouched");
  write_file(path("ver"), "Linux version 1\n");
  EXPECT_EQ(getDetailsFrom(path("none").c_str(), path("ver").c_str()), 1);
  EXPECT_EQ(config_text(0), " Cannot open /proc/cpuinfo\n");
  EXPECT_EQ(config_text(1), "untouched");
}

TEST_F(Details, MissingVersionKeepsProcessorText) {
  write_file(path("cpu"), "cpu\n");
  EXPECT_EQ(getDetailsFrom(path("cpu").c_str(), path("none").c_str()), 1);
  EXPECT_EQ(config_text(0), "cpu\n");
  EXPECT_EQ(config_text(1), " Cannot open /proc/version\n");
}

TEST_F(Details, EmptyFilesGiveTheNoDataTexts) {
  write_file(path("cpu"), "");
  write_file(path("ver"), "");
  EXPECT_EQ(getDetailsFrom(path("cpu").c_str(), path("ver").c_str()), 0);
  EXPECT_EQ(config_text(0), " No data read from /proc/cpuinfo\n");
  EXPECT_EQ(config_text(1), " No data read from /proc/version\n");
}

TEST_F(Details, RealProcFilesAreRead) {
  EXPECT_EQ(getDetails(), 0);
  EXPECT_FALSE(config_text(0).empty());
  EXPECT_EQ(config_text(1).substr(0, 5), "Linux");
}

TEST(Timer, EndTimeMeasuresFromTheSameStart) {
  start_time();
  end_time();
  double first = secs;
  usleep(20000);
  end_time();
  EXPECT_GE(first, 0.0);
  EXPECT_GT(secs, first + 0.015);
  EXPECT_EQ(theseSecs - startSecs, secs);
  EXPECT_EQ(millisecs, static_cast<int>(secs * 1000));
}

TEST(Timer, MillisecondsTruncate) {
  // An empty interval, tried until one is not pre-empted past a
  // millisecond (a busy machine can do that to any single try).
  for (int tries = 0; tries < 1000; tries++) {
    start_time();
    end_time();
    if (secs < 0.001) break;
  }
  ASSERT_LT(secs, 0.001);
  EXPECT_EQ(millisecs, 0);
  start_time();
  usleep(2500);
  end_time();
  EXPECT_EQ(millisecs, static_cast<int>(secs * 1000));
  EXPECT_LE(millisecs, secs * 1000);
}

TEST(Timer, GetSecsLeavesTheMeasurementAlone) {
  start_time();
  double start = startSecs;
  end_time();
  double measured = secs;
  usleep(1000);
  getSecs();
  EXPECT_EQ(startSecs, start);
  EXPECT_EQ(secs, measured);
  EXPECT_GT(theseSecs, start);
  EXPECT_GT(getTime(), start);
}

TEST(LocalTime, AsctimeFormWithNewline) {
  local_time();
  ASSERT_EQ(strlen(timeday), 25u);
  EXPECT_EQ(timeday[24], '\n');
  EXPECT_TRUE(benchtest::format_matches(timeday, "%s %s %2d %s %4d\n")) << timeday;
  EXPECT_EQ(timeday[13], ':');
  EXPECT_EQ(timeday[16], ':');
}

// The console in memory and standard input from a given text.
class ConsoleInMemory : public ::testing::Test {
 protected:
  void SetUp() override { io.con = open_memstream(&conBuf, &conLen); }
  void TearDown() override {
    fclose(io.con);
    free(conBuf);
    if (io.in) fclose(io.in);
  }
  void input(const std::string &text) {
    inText = text;
    io.in = fmemopen(inText.data(), inText.size(), "r");
  }
  std::string con() {
    fflush(io.con);
    return std::string(conBuf, conLen);
  }
  RunIO io;
  char *conBuf = nullptr;
  size_t conLen = 0;
  std::string inText;
};

// The frame's pieces, the log in memory too.
class Frame : public ConsoleInMemory {
 protected:
  void SetUp() override {
    ConsoleInMemory::SetUp();
    io.log = open_memstream(&logBuf, &logLen);
    io.logName = "Test.txt";
    memset(configdata, 0, sizeof configdata);
  }
  void TearDown() override {
    if (io.log) fclose(io.log);
    free(logBuf);
    ConsoleInMemory::TearDown();
  }
  std::string log() {
    fflush(io.log);
    return std::string(logBuf, logLen);
  }
  char *logBuf = nullptr;
  size_t logLen = 0;
};

TEST_F(Frame, HashLines) {
  io.in = nullptr;
  hash_lines(io);
  EXPECT_EQ(con(), kConsoleHash);
  EXPECT_EQ(log(), kLogHash);
}

TEST_F(Frame, BothWritesTheSameText) {
  both(io, "%8d|%s\n", 42, "x");
  EXPECT_EQ(con(), "      42|x\n");
  EXPECT_EQ(log(), "      42|x\n");
}

TEST_F(Frame, SystemInformationWithAFullArea) {
  std::string cpu = long_text(1024);
  memcpy(configdata[0], cpu.data(), 1024);
  strcpy(configdata[1], "Linux version 9\n");
  sysinfo_display(io.con);
  EXPECT_EQ(con(), "\nFrom File /proc/cpuinfo\n" + cpu + "\n\nFrom File /proc/version\n" +
                       "Linux version 9\n\n");
  sysinfo_block(io.log);
  EXPECT_EQ(log(), "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" + cpu +
                       " \n\nFrom File /proc/version\nLinux version 9\n \n\n");
}

TEST_F(Frame, SystemInformationBlockWithoutLeadingNewline) {
  strcpy(configdata[0], " Cannot open /proc/cpuinfo\n");
  sysinfo_block(io.log, false);
  EXPECT_EQ(log(),
            "SYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n Cannot open /proc/cpuinfo\n \n"
            "\nFrom File /proc/version\n \n\n");
}

TEST_F(Frame, AdditionalInformation) {
  struct Case {
    std::string typed, logged, left;
  };
  std::string longLine(1500, 'a');
  const Case cases[] = {
      {"a typed line\nnext\n", "Additional information - a typed line\n\n", "next\n"},
      {"\n", "Additional information - \n\n", ""},
      {"no newline", "Additional information - no newline\n", ""},
      {longLine + "\n", "Additional information - " + std::string(1023, 'a') + "\n",
       std::string(477, 'a') + "\n"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    TearDown();
    conBuf = logBuf = nullptr;
    SetUp();
    input(c.typed);
    additional_info(io);
    EXPECT_EQ(con(), "Type additional information to include in Test.txt - Press Enter\n");
    EXPECT_EQ(log(), c.logged) << c.typed.substr(0, 20);
    std::string rest;
    for (int ch; (ch = fgetc(io.in)) != EOF;) rest += static_cast<char>(ch);
    EXPECT_EQ(rest, c.left);
  }
}

TEST_F(Frame, LogOpenFailureReadsOneCharacterAndFails) {
  input("xy");
  EXPECT_EQ(log_open_failure(io, "Cannot open results file \n", " Press Enter"), 1);
  EXPECT_EQ(con(), "Cannot open results file \n\n Press Enter\n");
  EXPECT_EQ(fgetc(io.in), 'y');
}

// The standard opening and closing on real files.
class FrameFiles : public ConsoleInMemory {
 protected:
  void SetUp() override {
    ConsoleInMemory::SetUp();
    dir = make_temp_dir();
    logName = dir + "/Log.txt";
  }
  std::string dir, logName;
};

// The earlier bytes stay as they are; a log cut in the middle of a line
// gets the one line end that lets the record start on its own line.
TEST_F(FrameFiles, ExistingLogIsAppendedTo) {
  struct Case {
    std::string earlier, between;
  };
  const Case cases[] = {
      {"an earlier record\nwithout its end", "\n"},
      {" 2T     1361    1596", "\n"},
      {"a whole record\n", ""},
      {"\n", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    TearDown();
    conBuf = nullptr;
    SetUp();
    write_file(logName, c.earlier);
    input("typed\n");
    ASSERT_EQ(frame_open(io, logName.c_str()), -1);
    both(io, "\n Banner %s\n", "x");
    EXPECT_EQ(frame_close(io), 0);
    std::string log = read_file(logName);
    ASSERT_EQ(log.substr(0, c.earlier.size()), c.earlier);
    std::string record = log.substr(c.earlier.size());
    std::string block = "\nSYSTEM INFORMATION\n\nFrom File /proc/cpuinfo\n" +
                        std::string(config_text(0)) + " \n\nFrom File /proc/version\n" +
                        std::string(config_text(1)) + " \n\n";
    EXPECT_EQ(record, c.between + " " + std::string(53, '#') + "\n\n Banner x\n" + block +
                          "Additional information - typed\n\n")
        << c.earlier;
    std::string display = "\nFrom File /proc/cpuinfo\n" + std::string(config_text(0)) +
                          "\n\nFrom File /proc/version\n" + std::string(config_text(1)) + "\n";
    EXPECT_EQ(con(), "\n" + kConsoleHash + display + "\n Banner x\n" +
                         "Type additional information to include in " + logName +
                         " - Press Enter\n");
  }
}

// open_log in a second thread while descriptor `other` holds a lock on the
// file; the lock is let go (other closed) as soon as that run has opened
// its log, or after patienceMs.  Says whether it opened while the lock was
// held, the log it got and what it wrote on standard error.
struct SecondRun {
  bool openedWhileHeld;
  FILE *log;
  std::string err;
};
SecondRun second_run(const std::string &name, int other, int patienceMs) {
  std::atomic<bool> opened{false};
  FILE *log = nullptr;
  ::testing::internal::CaptureStderr();
  std::thread second([&] {
    log = open_log(name.c_str());
    opened = true;
  });
  for (int waited = 0; waited < patienceMs && !opened; waited += 10) usleep(10000);
  const bool whileHeld = opened.load();
  close(other);
  second.join();
  return {whileHeld, log, ::testing::internal::GetCapturedStderr()};
}

// A second run into the same log waits until the first closes it, and says
// so once on standard error.
TEST_F(FrameFiles, SecondRunWaitsForTheLog) {
  write_file(logName, "");
  int other = open(logName.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  // Whatever the machine's load, the lock is still held after 200 ms.
  const SecondRun r = second_run(logName, other, 200);
  EXPECT_FALSE(r.openedWhileHeld);
  EXPECT_EQ(r.err, "waiting for another run to finish with " + logName + "\n");
  ASSERT_NE(r.log, nullptr);
  // The lock is held until the log is closed.
  other = open(logName.c_str(), O_RDWR);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  io.log = r.log;
  io.logName = logName.c_str();
  EXPECT_EQ(close_log(io), 0);
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// A log that is a device is not locked: runs of any programs whose logs
// lead to /dev/null or /dev/full do not wait for each other.
TEST_F(FrameFiles, DeviceLogIsNotLocked) {
  for (const char *device : {"/dev/null", "/dev/full"}) {
    if (access(device, W_OK) != 0) continue;
    int other = open(device, O_WRONLY);
    ASSERT_GE(other, 0) << device;
    ASSERT_EQ(flock(other, LOCK_EX), 0) << device;
    unlink(logName.c_str());
    ASSERT_EQ(symlink(device, logName.c_str()), 0) << device;
    // However busy the machine, a run that waits for the lock has not
    // opened its log after ten seconds; one that does not wait has.
    const SecondRun r = second_run(logName, other, 10000);
    ASSERT_NE(r.log, nullptr) << device;
    io.log = r.log;
    io.logName = logName.c_str();
    EXPECT_EQ(close_log(io), 0) << device;
    EXPECT_TRUE(r.openedWhileHeld) << device;
    EXPECT_EQ(r.err, "") << device;
  }
  unlink(logName.c_str());
}

// No other run: no wait and nothing on standard error.
TEST_F(FrameFiles, FreeLogIsTakenAtOnce) {
  ::testing::internal::CaptureStderr();
  FILE *log = open_log(logName.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(log, nullptr);
  io.log = log;
  io.logName = logName.c_str();
  EXPECT_EQ(close_log(io), 0);
}

// A signal that came before or at the closing prompt: the system
// information is logged, no prompt is read, the record ends with the line.
TEST_F(FrameFiles, SignalBeforeThePromptEndsTheRecord) {
  input("typed\n");
  ASSERT_EQ(frame_open(io, logName.c_str()), -1);
  both(io, "\n Banner %s\n", "x");
  interruptSignal = SIGHUP;
  EXPECT_EQ(frame_close(io), 128 + SIGHUP);
  interruptSignal = 0;
  std::string log = read_file(logName);
  const std::string line =
      " Run interrupted by signal 1, figures above are those measured before it\n";
  ASSERT_GE(log.size(), line.size());
  EXPECT_EQ(log.substr(log.size() - line.size() - 3), " \n\n" + line);
  EXPECT_EQ(log.find("Additional information"), std::string::npos);
  std::string c = con();
  EXPECT_EQ(c.substr(c.size() - line.size()), line);
  EXPECT_EQ(c.find("Type additional"), std::string::npos);
  EXPECT_EQ(fgetc(io.in), 't');
}

TEST_F(Frame, InterruptedLineEndsTheRecord) {
  struct Case {
    int sig;
    bool conMid, logMid;
    std::string con, log;
  };
  const std::string l2 =
      " Run interrupted by signal 2, figures above are those measured before it\n";
  const std::string l15 =
      " Run interrupted by signal 15, figures above are those measured before it\n";
  const Case cases[] = {
      {SIGINT, true, true, "\n" + l2, "\n" + l2},
      {SIGTERM, false, false, l15, l15},
      {SIGINT, true, false, "\n" + l2, l2},
  };
  for (const Case &c : cases) {
    TearDown();
    conBuf = logBuf = nullptr;
    SetUp();
    interruptSignal = c.sig;
    EXPECT_EQ(interrupted_end(io, c.conMid, c.logMid), 128 + c.sig);
    interruptSignal = 0;
    EXPECT_EQ(io.log, nullptr);  // closed
    EXPECT_EQ(con(), c.con);
    EXPECT_EQ(std::string(logBuf, logLen), c.log);
  }
}

// The first signal is only noted; a second one ends the process at once.
TEST(InterruptsDeathTest, SecondSignalEndsTheProcess) {
  EXPECT_EXIT(
      {
        catch_interrupts();
        raise(SIGINT);
        if (interruptSignal != SIGINT) _exit(3);
        raise(SIGTERM);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(InterruptsDeathTest, ReleasedHandlersLeaveTheDefault) {
  EXPECT_EXIT(
      {
        catch_interrupts();
        release_interrupts();
        raise(SIGHUP);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

// A signal ignored when the program started (nohup, a background job of a
// shell) stays ignored while the log is open and after it is closed: the
// child ignores it, as exec would pass it on, then runs open_log and
// close_log around signals it sends itself; it must live through them.
// The same run with the default disposition is ended by the second signal.
TEST(InterruptsDeathTest, SignalIgnoredAtStartStaysIgnored) {
  const std::string log = make_temp_dir() + "/Ignored.txt";
  auto disposition = [](int sig) {
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
  };
  // The kernel's view, /proc/self/status: is sig in the mask of the line
  // (SigIgn, SigCgt)?  Under qemu-user the lines are the emulator's own.
  auto in_status = [](const char *line, int sig) {
    const std::string status = read_file("/proc/self/status");
    const size_t at = status.find(std::string("\n") + line + ":");
    if (at == std::string::npos) return false;
    const unsigned long long mask = strtoull(status.c_str() + at + strlen(line) + 2, nullptr, 16);
    return ((mask >> (sig - 1)) & 1) != 0;
  };
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          signal(sig, SIG_IGN);
          const bool kernelView = in_status("SigIgn", sig) && !in_status("SigCgt", sig);
          RunIO io;
          io.logName = log.c_str();
          io.log = open_log(io.logName);
          if (io.log == nullptr) _exit(2);
          if (disposition(sig) != SIG_IGN) _exit(3);
          if (kernelView && (in_status("SigCgt", sig) || !in_status("SigIgn", sig))) _exit(7);
          raise(sig);
          raise(sig);
          if (interrupted()) _exit(4);
          for (int other : {SIGINT, SIGTERM, SIGHUP})  // the others are caught
            if (other != sig && disposition(other) == SIG_DFL) _exit(5);
          close_log(io);
          if (disposition(sig) != SIG_IGN) _exit(6);
          raise(sig);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
          RunIO io;
          io.logName = log.c_str();
          io.log = open_log(io.logName);
          raise(sig);
          if (interruptSignal != sig) _exit(3);
          raise(sig);
          _exit(4);
        },
        ::testing::KilledBySignal(sig), "");
  }
}

// OpenMP's own settings decide whether the team is ours to place.
TEST(OmpAffinity, PlacementFollowsOpenMPSettings) {
  using omp_affinity::Placement;
  using omp_affinity::placement_from;
  struct Case {
    const char *procBind, *places;
    Placement expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, Placement::Ours},
      {"", nullptr, Placement::Ours},
      {" ", "\t", Placement::Ours},
      {"false", nullptr, Placement::None},
      {" FALSE ", nullptr, Placement::None},
      {"False", "cores", Placement::None},
      {"true", nullptr, Placement::Runtime},
      {"close", nullptr, Placement::Runtime},
      {"spread,close", nullptr, Placement::Runtime},
      {"falsehood", nullptr, Placement::Runtime},
      {nullptr, "cores", Placement::Runtime},
      {nullptr, "{0},{2},{4}", Placement::Runtime},
      {"", "threads", Placement::Runtime},
  };
  for (const Case &c : cases)
    EXPECT_EQ(placement_from(c.procBind, c.places), c.expected)
        << (c.procBind ? c.procBind : "(unset)") << " / " << (c.places ? c.places : "(unset)");
}

// Ours binds member t to the t-th CPU of the process; the runtime's (or
// no one's) placement leaves the thread's CPUs as they were.
TEST(OmpAffinity, OnlyOurPlacementBinds) {
  using omp_affinity::Placement;
  const omp_affinity::CpuList &cpus = omp_affinity::process_cpus();
  if (cpus.count < 2) GTEST_SKIP() << "one CPU";
  auto cpus_after = [](int t, int T, Placement who) {
    int count = -1, first = -1;
    std::thread member([&] {
      omp_affinity::bind_team_member(t, T, who);
      cpu_set_t set;
      CPU_ZERO(&set);
      pthread_getaffinity_np(pthread_self(), sizeof set, &set);
      count = CPU_COUNT(&set);
      for (int i = 0; i < CPU_SETSIZE && first < 0; i++)
        if (CPU_ISSET(i, &set)) first = i;
    });
    member.join();
    return std::pair<int, int>{count, first};
  };
  EXPECT_EQ(cpus_after(1, 2, Placement::Ours), (std::pair<int, int>{1, cpus.cpu[1]}));
  for (Placement who : {Placement::Runtime, Placement::None})
    EXPECT_EQ(cpus_after(1, 2, who), (std::pair<int, int>{cpus.count, cpus.cpu[0]}));
}

TEST(WholeRate, TruncatesAndSaturates) {
  struct Case {
    double rate;
    int whole;
  };
  const Case cases[] = {
      {0.0, 0},
      {682.67, 682},
      {-3.9, -3},
      {2147483647.5, 2147483647},
      {2147483648.0, 2147483647},
      {1e300, 2147483647},
      {INFINITY, 2147483647},
      {NAN, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-INFINITY, -2147483647 - 1},
  };
  for (const Case &c : cases) EXPECT_EQ(whole_rate(c.rate), c.whole) << c.rate;
}

// Each rate is truncated in its own type: a float saturates like a double,
// and a long double just below a whole number is not rounded up to it.
TEST(WholeRate, TruncatesInTheRatesOwnType) {
  EXPECT_EQ(whole_rate(682.99f), 682);
  EXPECT_EQ(whole_rate(3.0e9f), 2147483647);
  EXPECT_EQ(whole_rate(-3.0e9f), -2147483647 - 1);
  EXPECT_EQ(whole_rate(std::nanf("")), 2147483647);
  EXPECT_EQ(whole_rate(123.75L), 123);
  if constexpr (sizeof(long double) > sizeof(double)) {
    const long double justBelow = 124.0L - 1.0e-15L;  // 124.0 as a double
    EXPECT_EQ(static_cast<int>(static_cast<double>(justBelow)), 124);
    EXPECT_EQ(whole_rate(justBelow), 123);
  }
}

TEST_F(FrameFiles, EndOfInputLogsNoAdditionalInformation) {
  input("");
  ASSERT_EQ(frame_open(io, logName.c_str()), -1);
  EXPECT_EQ(frame_close(io), 0);
  std::string log = read_file(logName);
  EXPECT_EQ(log.find("Additional information"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 3), " \n\n");
}

TEST_F(FrameFiles, LogPathIsADirectory) {
  ASSERT_EQ(mkdir(logName.c_str(), 0755), 0);
  input("\nrest");
  EXPECT_EQ(frame_open(io, logName.c_str()), 1);
  EXPECT_EQ(con(), "Cannot open results file \n\n Press Enter\n");
  EXPECT_EQ(fgetc(io.in), 'r');
}

TEST_F(FrameFiles, LogThatCannotBeWrittenFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(symlink("/dev/full", logName.c_str()), 0);
  input("typed\n");
  ASSERT_EQ(frame_open(io, logName.c_str()), -1);
  both(io, "row\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(frame_close(io), 1);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(logName), std::string::npos) << err;
  EXPECT_EQ(io.log, nullptr);
}

int started[8];
void *note_index(void *arg) {
  started[reinterpret_cast<intptr_t>(arg)]++;
  return nullptr;
}

TEST(OwnLine, EverySlotOfAnArrayHasALineToItself) {
  static OwnLine<int> slots[8];
  for (int t = 0; t < 8; t++) slots[t] = 100 + t;
  for (int t = 0; t < 8; t++) {
    EXPECT_EQ(static_cast<int>(slots[t]), 100 + t);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&slots[t]) % cacheLineBytes, 0u) << t;
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&slots[1]) - reinterpret_cast<uintptr_t>(&slots[0]),
            static_cast<uintptr_t>(cacheLineBytes));
}

TEST(Threads, EachIndexRunsOnce) {
  memset(started, 0, sizeof started);
  run_threads(1, 4, note_index);
  EXPECT_EQ(started[0], 0);
  for (int i = 1; i <= 4; i++) EXPECT_EQ(started[i], 1) << i;
  EXPECT_EQ(started[5], 0);
  run_threads(0, 7, note_index);
  for (int i = 1; i <= 4; i++) EXPECT_EQ(started[i], 2) << i;
}

int refuse_third(pthread_t *t, const pthread_attr_t *a, void *(*body)(void *), void *arg) {
  if (reinterpret_cast<intptr_t>(arg) == 2) return EAGAIN;
  return pthread_create(t, a, body, arg);
}

TEST(ThreadsDeathTest, CreationFailureClosesTheLogAndExits) {
  std::string dir = make_temp_dir();
  std::string name = dir + "/Log.txt";
  EXPECT_EXIT(
      {
        FILE *log = open_log(name.c_str());
        fprintf(log, "measured so far\n");
        thread_create = refuse_third;
        run_threads(0, 3, note_index);
      },
      ::testing::ExitedWithCode(1), "thread 2 could not be created");
  EXPECT_EQ(read_file(name), "measured so far\n");
}

}  // namespace

// The two spellings of the static schedule name the same items for every
// count and team size.
// Each thread's share ends where the next one's begins; the last ends at
// count.
TEST(StaticSchedule, SharesJoinAtTheirEnds) {
  for (int nthreads = 1; nthreads <= 16; nthreads++)
    for (int count = 0; count <= 200; count++)
      for (int t = 0; t < nthreads; t++) {
        const StaticShare s = static_schedule(count, nthreads, t);
        const int next = t + 1 < nthreads ? static_schedule(count, nthreads, t + 1).first : count;
        ASSERT_EQ(s.end(), next) << count << " among " << nthreads << ", thread " << t;
        ASSERT_EQ(s.end(), s.first + s.count) << count << " among " << nthreads << ", thread " << t;
      }
}
