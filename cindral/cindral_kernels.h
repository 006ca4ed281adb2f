// The nine memory reading loops of cindral, their fills, and the way the
// passes of one timed attempt are executed in this build.
//
// Three operations (x = x + s*y, x = x + y, x = y), each over doubles,
// floats and 32-bit integers.  A double test covers w elements, a float or
// integer test 2w elements: the same number of bytes.  Every loop advances
// by four elements and handles four per step, so a pass covers its count
// rounded up to a multiple of four.
//
// CINDRAL_SCHEME selects how the passes of an attempt run:
//   0  one after another on the main thread        ("Not OpenMP Version 2")
//   1  one parallel region per pass, the pass's four-element groups
//      divided among the threads                   ("OpenMP Version 1")
//   2  one parallel region per attempt, the passes divided among the
//      threads, each pass over all elements        ("OpenMP Version 2")
#pragma once

#include <cstddef>
#include <cstdint>

#include "static_schedule.h"

#ifndef CINDRAL_SCHEME
#define CINDRAL_SCHEME 0
#endif

namespace cindral {

// The two buffers (allocated by the driver) and their float and integer
// views, which point at the same storage once a fill of that element type
// has run; x is written, y is read.
extern double *xd, *yd;
extern float *xs, *ys;
extern int32_t *xi, *yi;
extern size_t bufferBytes;  // size of each buffer (67,108,864 in a run)

enum class Elem { Dble, Sngl, Int32 };
enum class Op { Mla, Add, Copy };

// One row of the test table: element type, operation, bytes one pass
// counts as read per double of the size (x and y, or y alone), and the
// starting values of x and y (the copies fill y with each element's index
// instead; the integer multiply test's last y is 1).  fillTest and
// runPasses take the element type, the operation and the fill from here.
struct TestKind {
  Elem elem;
  Op op;
  int bytesPerDouble;
  double xStart, yStart;
  bool lastYIsOne;
};

inline constexpr int kTests = 9;
inline constexpr TestKind kTestTable[kTests] = {
    {Elem::Dble, Op::Mla, 16, 1, 1, false},  {Elem::Sngl, Op::Mla, 16, 1, 1, false},
    {Elem::Int32, Op::Mla, 16, 0, 0, true},  {Elem::Dble, Op::Add, 16, 0, 1, false},
    {Elem::Sngl, Op::Add, 16, 0, 1, false},  {Elem::Int32, Op::Add, 16, 0, 1, false},
    {Elem::Dble, Op::Copy, 8, 0, 0, false},  {Elem::Sngl, Op::Copy, 8, 0, 0, false},
    {Elem::Int32, Op::Copy, 8, 0, 0, false},
};

// The scalars of the multiply tests (the integer form adds s).
inline constexpr double kScaleDble = 1.00001;
inline constexpr float kScaleSngl = 1.0001f;
inline constexpr int32_t kScaleInt = 0;

// Elements a test covers at w doubles per array, and the four-element
// groups of one pass.
int elementCount(int test, int w);
inline int groupCount(int elements) { return (elements + 3) / 4; }

// Puts the test's starting values into x and y (never timed).  Elements
// beyond the fill keep what the buffers held before.
void fillTest(int test, int w);

// Runs n1 passes of the test (1 to 9) at w doubles per array, the way this
// build executes them.  This is the timed work and nothing else.
void runPasses(int test, int w, int n1);

}  // namespace cindral
