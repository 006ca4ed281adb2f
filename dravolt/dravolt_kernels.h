// The linear algebra of the threaded Linpack program: test matrix, LU
// factorisation with partial pivoting whose column updates can be handed to
// worker threads by bands of rows, solve, residual product and the vector
// primitives they use.
//
// Indices are 0-based, matrices column-major (element (i, j) of a matrix
// with leading dimension lda is a[lda * j + i]), elements single precision.
// Scalar multiply-adds are fused where the hardware has it (madd); the
// four-lane groups round the product first (v4mla).
#pragma once

namespace dravolt {

// Largest order the program's arrays hold.
constexpr int maxOrder = 1000;

// State of the current elimination step, published by dgefa before it
// starts the step's workers and only read by them.
extern int nk;              // k, the pivot column
extern int nkp1;            // k + 1, the first column to update
extern int nValue;          // n
extern int nlda;            // lda
extern float *na;           // the matrix
extern float t1[maxOrder];  // t1[j]: multiplier of column j in this step
// Worker count set by the driver: 0 = the calling thread updates the
// columns itself, otherwise 1, 2 or 4 workers per step.
extern int threads;

void matgen(float a[], int lda, int n, float b[], float *norma);
void dgefa(float a[], int lda, int n, int ipvt[], int *info);
// job 0 solves A x = b, any other value trans(A) x = b.
void dgesl(float a[], int lda, int n, int ipvt[], float b[], int job);
void daxpy(int n, float da, const float dx[], int incx, float dy[], int incy);
float ddot(int n, const float dx[], int incx, const float dy[], int incy);
void dscal(int n, float da, float dx[], int incx);
// Element i is dx[i * incx]; -1 when n < 1.
int idamax(int n, const float dx[], int incx);
void dmxpy(int rows, float y[], int cols, int ldm, const float x[], const float m[]);
float epslon(float x);

// Worker w (the thread argument, 1 to the step's worker count).
void *daxit(void *arg);

// Workers started for a step with L rows below the pivot: none when the
// calling thread does the updates, one for short columns (L <= 63) and for
// counts that have no band split, else the count itself.
int step_workers(int count, int L);

// Worker w's rows of a step with L rows below the pivot, as an offset from
// the row after the pivot and a length.
struct Band {
  int offset;
  int length;
};
Band band(int count, int w, int L);

}  // namespace dravolt
