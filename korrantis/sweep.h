// The two ways of sweeping the data, as templates over the stride and the
// number of reads per block, so that each kernel is one line and a test can
// instantiate the same code with a read that counts.
//
// A block is expanded at compile time into straight-line reads feeding one
// AND chain (no inner loop); the loop steps by one block.  The check word is
// stored after every pass (every segment when staggered), and an empty asm
// with a memory clobber follows each store, so that the compiler can neither
// merge the passes nor keep values read in one pass for the next.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "korrantis_kernels.h"
#include "korrantis_layout.h"
#include "wordvec.h"

namespace korrantis {

// The kernels, one per column of the layout's table (testToRun 1..6 is
// column 1..6).
constexpr int kKernels = static_cast<int>(std::size(korrantis_layout::kColumns));

// The stride in words of each kernel, indexed by testToRun (entry 0
// unused): the words a block steps over per read, and the driver's divisor
// from words swept to words read; the layout's column table says it.
constexpr std::array<int, kKernels + 1> kernelStride = [] {
  std::array<int, kKernels + 1> stride{};
  for (int t = 1; t <= kKernels; t++) stride[t] = korrantis_layout::kColumns[t - 1].stride;
  return stride;
}();

// The block of each kernel, indexed by testToRun: its stride and the reads
// per block.
struct KernelShape {
  int stride;
  int reads;
  constexpr int block() const { return stride * reads; }
};
using KernelShapes = std::array<KernelShape, kKernels + 1>;
constexpr KernelShapes withStrides(const int (&reads)[kKernels + 1]) {
  KernelShapes shape{};
  for (int t = 0; t <= kKernels; t++) shape[t] = {kernelStride[t], reads[t]};
  return shape;
}
constexpr KernelShapes fromZeroShape = withStrides({0, 24, 48, 48, 64, 64, 64});
constexpr KernelShapes staggeredShape = withStrides({0, 12, 24, 24, 32, 64, 64});

struct PlainRead {
  static int32_t at(const int32_t *p) { return *p; }
};

template <int Stride, class Read, int... K>
[[gnu::always_inline]] inline int32_t andBlock(int32_t check, const int32_t *p,
                                               std::integer_sequence<int, K...>) {
  return (check & ... & Read::at(p + K * Stride));
}

// The AND of N vectors of consecutive words, one load each, taken in
// pairs so that the loads of a block do not wait on one another; the
// block's result then joins the running check in one step.
template <int N>
[[gnu::always_inline]] inline WordVec andVectors(const int32_t *p) {
  if constexpr (N == 1)
    return wv_load(p);
  else
    return wv_pair(wv_and(andVectors<N / 2>(p), andVectors<N - N / 2>(p + N / 2 * kVecWords)));
}

// check ANDed with the words read in the blocks from..to.  Reading every
// word (and not recording the reads), the words go in vector loads into a
// vector of check values, ANDed into one at the end; otherwise each
// listed word is a load of its own.
template <int Stride, int Reads, class Read>
[[gnu::always_inline]] inline int32_t andBlocks(int32_t check, int from, int to) {
  constexpr int block = Stride * Reads;
  if constexpr (Stride == 1 && std::is_same_v<Read, PlainRead>) {
    static_assert(Reads % kVecWords == 0);
    WordVec acc = wv_splat(check);
    for (int i = from; i < to; i += block) {
      // The block's AND as a register value of its own, so that it is not
      // merged into the running chain (and the chain stays in a register:
      // an association barrier took it through the stack on ARMv7-A).
      WordVec blockAnd = andVectors<Reads / kVecWords>(array + i);
      keep_in_register(blockAnd);
      acc = wv_and(acc, blockAnd);
    }
    return wv_reduce(acc);
  } else {
    for (int i = from; i < to; i += block)
      check = andBlock<Stride, Read>(check, array + i, std::make_integer_sequence<int, Reads>{});
    return check;
  }
}

// korrantis: every thread reads the same words, from word 0.
template <int Stride, int Reads, class Read = PlainRead>
void sweepFromZero(int t) {
  for (int pass = 1; pass <= passCount; pass++) {
    const int n = wordsToTest;
    if (n > 0) andsum1[t] = andBlocks<Stride, Reads, Read>(andsum1[t], 0, n);
    asm volatile("" ::: "memory");
  }
}

// korrantis2: the walk of mirevand/segment_walk.h, written out.  The data cut into `threads`
// segments; thread t starts on segment t, reads the others in turn, wraps
// to word 0 after the last, and carries its place from one pass to the
// next, so that every pass reads every word once and the threads are at
// different addresses at any moment.
template <int Stride, int Reads, class Read = PlainRead>
void sweepStaggered(int t) {
  const int n = wordsToTest;
  const int nThreads = threads;
  const int segment = n / nThreads;
  int start = segment * t;
  int end = start + segment;
  for (int pass = 1; pass <= passCount; pass++) {
    for (int s = 0; s < nThreads; s++) {
      if (start < end) andsum1[t] = andBlocks<Stride, Reads, Read>(andsum1[t], start, end);
      asm volatile("" ::: "memory");
      if (end + segment > wordsToTest) {
        start = 0;
        end = segment;
      } else {
        start = end;
        end = end + segment;
      }
    }
  }
}

template <int Test, class Read = PlainRead>
void fromZero(int t) {
  sweepFromZero<fromZeroShape[Test].stride, fromZeroShape[Test].reads, Read>(t);
}

template <int Test, class Read = PlainRead>
void staggered(int t) {
  sweepStaggered<staggeredShape[Test].stride, staggeredShape[Test].reads, Read>(t);
}

}  // namespace korrantis
