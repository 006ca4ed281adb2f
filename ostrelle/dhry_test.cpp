// The Dhrystone procedures, one run and many, the thread-private state and
// the thread body.
#include "dhry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "benchtest.h"
#include "ostrelle.h"

namespace ostrelle {
namespace {

// What a thread's state holds after its runs.
struct Snapshot {
  Dhry_Record ptr{}, next{};
  const Dhry_Record *ptrAddr = nullptr, *nextAddr = nullptr;
  int32_t intGlob = 0, boolGlob = 0;
  char ch1 = 0, ch2 = 0;
  int32_t a1_8 = 0, passCounter = 0;
  int32_t I1 = 0, I2 = 0, I3 = 0;
  Enumeration E = 0;
  std::string S2;
};

Snapshot take_snapshot(const Dhry_Locals &L) {
  Snapshot s;
  s.ptr = *Ptr_Glob;
  s.next = *Next_Ptr_Glob;
  s.ptrAddr = Ptr_Glob;
  s.nextAddr = Next_Ptr_Glob;
  s.intGlob = Int_Glob;
  s.boolGlob = Bool_Glob;
  s.ch1 = Ch_1_Glob;
  s.ch2 = Ch_2_Glob;
  s.a1_8 = L.A1[8];
  s.passCounter = L.A2[8][7];
  s.I1 = L.I1;
  s.I2 = L.I2;
  s.I3 = L.I3;
  s.E = L.E;
  s.S2 = L.S2;
  return s;
}

// Set-up, `runs` runs and a snapshot, on the calling thread.
Snapshot run_from_setup(uint32_t runs) {
  auto L = std::make_unique<Dhry_Locals>();
  EXPECT_TRUE(dhry_setup(*L));
  dhry_runs(*L, runs);
  Snapshot s = take_snapshot(*L);
  dhry_release();
  return s;
}

void expect_final_state(const Snapshot &s, uint32_t runs) {
  EXPECT_EQ(s.intGlob, 5);
  EXPECT_EQ(s.boolGlob, 1);
  EXPECT_EQ(s.ch1, 'A');
  EXPECT_EQ(s.ch2, 'B');
  EXPECT_EQ(s.a1_8, 7);
  EXPECT_EQ(s.passCounter, static_cast<int32_t>(runs + 10));
  EXPECT_EQ(s.ptr.Rec_Kind, 0);
  EXPECT_EQ(s.ptr.Rec_Enum, 2);
  EXPECT_EQ(s.ptr.Rec_Int, 17);
  EXPECT_STREQ(s.ptr.Rec_Text, "DHRYSTONE PROGRAM, SOME STRING");
  EXPECT_EQ(s.next.Rec_Kind, 0);
  EXPECT_EQ(s.next.Rec_Enum, 1);
  EXPECT_EQ(s.next.Rec_Int, 18);
  EXPECT_STREQ(s.next.Rec_Text, "DHRYSTONE PROGRAM, SOME STRING");
  EXPECT_EQ(s.ptr.Rec_Link, s.nextAddr);
  EXPECT_EQ(s.next.Rec_Link, s.nextAddr);
  EXPECT_NE(s.ptrAddr, s.nextAddr);
  EXPECT_EQ(s.I1, 5);
  EXPECT_EQ(s.I2, 13);
  EXPECT_EQ(s.I3, 7);
  EXPECT_EQ(s.E, 1);
  EXPECT_EQ(s.S2, "DHRYSTONE PROGRAM, 2'ND STRING");
}

TEST(DhryRuns, SetUpState) {
  auto L = std::make_unique<Dhry_Locals>();
  ASSERT_TRUE(dhry_setup(*L));
  EXPECT_EQ(Ptr_Glob->Rec_Link, Next_Ptr_Glob);
  EXPECT_EQ(Ptr_Glob->Rec_Kind, 0);
  EXPECT_EQ(Ptr_Glob->Rec_Enum, 2);
  EXPECT_EQ(Ptr_Glob->Rec_Int, 40);
  EXPECT_STREQ(Ptr_Glob->Rec_Text, "DHRYSTONE PROGRAM, SOME STRING");
  EXPECT_STREQ(L->S1, "DHRYSTONE PROGRAM, 1'ST STRING");
  EXPECT_EQ(L->A2[8][7], 10);
  dhry_release();
  EXPECT_EQ(Ptr_Glob, nullptr);
  EXPECT_EQ(Next_Ptr_Glob, nullptr);
}

TEST(DhryRuns, FinalStateAfterRRuns) {
  for (uint32_t runs : {1u, 2u, 7u, 1000u, 100000u}) {
    SCOPED_TRACE("runs " + std::to_string(runs));
    expect_final_state(run_from_setup(runs), runs);
  }
}

TEST(DhryRuns, ZeroRunsLeaveTheSetUp) {
  auto L = std::make_unique<Dhry_Locals>();
  ASSERT_TRUE(dhry_setup(*L));
  dhry_runs(*L, 0);
  EXPECT_EQ(L->A2[8][7], 10);
  EXPECT_EQ(Ptr_Glob->Rec_Int, 40);
  dhry_release();
}

TEST(DhryRuns, PassCounterCheck) {
  auto L = std::make_unique<Dhry_Locals>();
  L->A2[8][7] = 1010;
  EXPECT_TRUE(pass_count_ok(*L, 1000));
  EXPECT_FALSE(pass_count_ok(*L, 999));
  EXPECT_FALSE(pass_count_ok(*L, 1001));
  // The counter is compared modulo 2^32, as the unsigned run count wraps.
  L->A2[8][7] = 9;
  EXPECT_TRUE(pass_count_ok(*L, 0xFFFFFFFFu));
}

// Two threads at once must each end with the state one thread ends with:
// each owns its records and globals.
TEST(DhryRuns, ThreadsKeepTheirOwnState) {
  constexpr uint32_t runs = 20000;
  Snapshot alone = run_from_setup(runs);
  Snapshot seen[2];
  std::barrier start(2);
  auto body = [&](int i) {
    auto L = std::make_unique<Dhry_Locals>();
    EXPECT_TRUE(dhry_setup(*L));
    start.arrive_and_wait();
    dhry_runs(*L, runs);
    seen[i] = take_snapshot(*L);
    start.arrive_and_wait();  // both hold their records until both are done
    dhry_release();
  };
  std::thread a(body, 0), b(body, 1);
  a.join();
  b.join();
  expect_final_state(alone, runs);
  for (const Snapshot &s : seen) expect_final_state(s, runs);
  EXPECT_NE(seen[0].ptrAddr, seen[1].ptrAddr);
  EXPECT_NE(seen[0].nextAddr, seen[1].nextAddr);
}

TEST(DhryProcs, Proc6ByValue) {
  struct Case {
    Enumeration v;
    int32_t intGlob;
    Enumeration out;
  };
  const Case cases[] = {{0, 5, 0}, {1, 5, 3}, {1, 101, 0}, {2, 5, 1}, {3, 5, 3}, {4, 5, 2}};
  for (const Case &c : cases) {
    Int_Glob = c.intGlob;
    Enumeration out = -1;
    Proc_6(c.v, out);
    EXPECT_EQ(out, c.out) << "V " << c.v << ", Int_Glob " << c.intGlob;
  }
}

TEST(DhryProcs, Func2BothWaysRound) {
  const char s1[31] = "DHRYSTONE PROGRAM, 1'ST STRING";
  const char s2[31] = "DHRYSTONE PROGRAM, 2'ND STRING";
  Int_Glob = 5;
  Ch_1_Glob = 'A';
  EXPECT_EQ(Func_2(s1, s2), 0);
  EXPECT_EQ(Int_Glob, 5);
  EXPECT_EQ(Func_2(s2, s1), 1);
  EXPECT_EQ(Int_Glob, 10);
  EXPECT_EQ(Ch_1_Glob, 'A');  // Func_1 found the characters different
}

// Texts this program never passes: equal characters at the compared
// places.  Func_2 ends and reports them through Func_1.
TEST(DhryProcs, Func2WithEqualCharacters) {
  const char t1[31] = "XXRXXXXXXXXXXXXXXXXXXXXXXXXXXX";
  const char t2[31] = "XXXRXXXXXXXXXXXXXXXXXXXXXXXXXX";
  Ch_1_Glob = 'A';
  EXPECT_EQ(Func_2(t1, t2), 1);
  EXPECT_EQ(Ch_1_Glob, 'R');
}

TEST(DhryProcs, Func1AndFunc3) {
  Ch_1_Glob = 'A';
  EXPECT_EQ(Func_1('A', 'C'), 0);
  EXPECT_EQ(Ch_1_Glob, 'A');
  EXPECT_EQ(Func_1('C', 'C'), 1);
  EXPECT_EQ(Ch_1_Glob, 'C');
  for (Enumeration v = 0; v <= 4; v++) EXPECT_EQ(Func_3(v), v == 2 ? 1 : 0) << v;
}

TEST(DhryProcs, Proc2AndProc7) {
  Ch_1_Glob = 'A';
  Int_Glob = 5;
  int32_t x = 1;
  Proc_2(x);
  EXPECT_EQ(x, 5);
  Ch_1_Glob = 'B';
  x = 1;
  Proc_2(x);
  EXPECT_EQ(x, 1);
  int32_t out = 0;
  Proc_7(10, 5, out);
  EXPECT_EQ(out, 17);
}

TEST(DhryProcs, Proc4AndProc5) {
  Ch_1_Glob = 'Z';
  Bool_Glob = 1;
  Proc_5();
  EXPECT_EQ(Ch_1_Glob, 'A');
  EXPECT_EQ(Bool_Glob, 0);
  Proc_4();
  EXPECT_EQ(Bool_Glob, 1);
  EXPECT_EQ(Ch_2_Glob, 'B');
  Ch_1_Glob = 'B';
  Bool_Glob = 0;
  Proc_4();
  EXPECT_EQ(Bool_Glob, 0);
}

// Proc_8 stores exactly its seven elements and sets Int_Glob.
TEST(DhryProcs, Proc8Stores) {
  auto L = std::make_unique<Dhry_Locals>();
  std::fill(&L->A1[0], &L->A1[0] + 50, -1);
  std::fill(&L->A2[0][0], &L->A2[0][0] + 2500, -1);
  L->A2[8][7] = 10;
  Int_Glob = 99;
  Proc_8(L->A1, L->A2, 3, 7);
  EXPECT_EQ(Int_Glob, 5);
  int changedA1 = 0, changedA2 = 0;
  for (int i = 0; i < 50; i++) changedA1 += L->A1[i] != -1;
  for (int i = 0; i < 2500; i++) changedA2 += (&L->A2[0][0])[i] != -1;
  EXPECT_EQ(changedA1, 3);
  EXPECT_EQ(changedA2, 4);
  EXPECT_EQ(L->A1[8], 7);
  EXPECT_EQ(L->A1[9], 7);
  EXPECT_EQ(L->A1[38], 8);
  EXPECT_EQ(L->A2[8][8], 8);
  EXPECT_EQ(L->A2[8][9], 8);
  EXPECT_EQ(L->A2[8][7], 11);
  EXPECT_EQ(L->A2[28][8], 7);
}

// The thread body: pass-count check, records, allocation failure.
class ThreadBody : public ::testing::Test {
 protected:
  void SetUp() override {
    errors = 0;
    savedRuns = Number_Of_Runs;
  }
  void TearDown() override {
    record_alloc = malloc;
    Number_Of_Runs = savedRuns;
    errors = 0;
  }
  static void run_body() {
    std::thread t([] { dhrystones(nullptr); });
    t.join();
  }
  uint32_t savedRuns = 0;
};

std::atomic<int> allocations{0};
std::atomic<int> failAt{-1};
void *failing_alloc(size_t n) {
  return allocations.fetch_add(1) == failAt.load() ? nullptr : malloc(n);
}

TEST_F(ThreadBody, CorrectCountsNoError) {
  for (uint32_t runs : {0u, 1u, 12345u}) {
    Number_Of_Runs = runs;
    run_body();
    EXPECT_EQ(errors.load(), 0) << runs;
  }
}

// A record that cannot be allocated is that thread's error; the other
// record is freed (the sanitizer build reports a leak otherwise).
TEST_F(ThreadBody, AllocationFailureCountsAsError) {
  Number_Of_Runs = 1000;
  record_alloc = failing_alloc;
  for (int which : {0, 1}) {
    allocations = 0;
    failAt = which;
    run_body();
    EXPECT_EQ(errors.load(), which + 1) << "record " << which;
  }
}

// The compiler must not shorten the run loop: four times the runs take
// clearly longer.  The fastest of a few tries of each keeps noise out.
TEST(DhryRuns, WorkScalesWithRuns) {
  const uint32_t k = 50000;
  EXPECT_TRUE(benchtest::work_scales([&](int times) {
    const uint32_t runs = k * times;
    auto L = std::make_unique<Dhry_Locals>();
    EXPECT_TRUE(dhry_setup(*L));
    double s = benchtest::seconds_of([&] { dhry_runs(*L, runs); });
    EXPECT_EQ(L->A2[8][7], static_cast<int32_t>(runs + 10));
    dhry_release();
    return s;
  }));
}

}  // namespace
}  // namespace ostrelle
