// Proc_6..Proc_8 and Func_1..Func_3, compiled apart from the run loop so
// that the calls of a run reach them as real calls.  Func_1 and Func_3 are
// also called from inside this module; noinline keeps those calls real as
// well, the same in every build whatever the compiler's inlining limits.
#include <cstring>

#include "dhry.h"

namespace ostrelle {

void Proc_6(Enumeration V, Enumeration &OUT) {
  OUT = V;
  if (Func_3(V) == 0) OUT = 3;
  switch (V) {
    case 0:
      OUT = 0;
      break;
    case 1:
      OUT = Int_Glob > 100 ? 0 : 3;
      break;
    case 2:
      OUT = 1;
      break;
    case 3:
      break;
    case 4:
      OUT = 2;
      break;
  }
}

void Proc_7(int32_t A, int32_t B, int32_t &OUT) { OUT = B + (A + 2); }

void Proc_8(int32_t A1[50], int32_t A2[50][50], int32_t I, int32_t V) {
  const int32_t L = I + 5;
  A1[L] = V;
  A1[L + 1] = A1[L];
  A1[L + 30] = L;
  A2[L][L] = L;
  A2[L][L + 1] = L;
  A2[L][L - 1] = A2[L][L - 1] + 1;
  A2[L + 20][L] = A1[L];
  Int_Glob = 5;
}

__attribute__((noinline)) Enumeration Func_1(char X, char Y) {
  if (X != Y) return 0;
  Ch_1_Glob = X;
  return 1;
}

// The program's texts always differ at the compared places ('R', 'Y').
// Were they equal, Func_1 returns 1, the letter stays the compared one and
// the index stays 2; the function still ends.
int32_t Func_2(const char T1[31], const char T2[31]) {
  int32_t index = 2;
  char letter = T1[index];
  if (Func_1(T1[index], T2[index + 1]) == 0) {
    letter = 'A';
    index += 1;
  }
  if (letter >= 'W' && letter <= 'Y') index = 7;
  if (letter == 'R') return 1;
  if (strcmp(T1, T2) > 0) {
    index += 7;
    Int_Glob = index;
    return 1;
  }
  return 0;
}

__attribute__((noinline)) int32_t Func_3(Enumeration V) { return V == 2 ? 1 : 0; }

}  // namespace ostrelle
