// K independent updates of a loop taken at once: the K loads first, then
// the K results, then the K stores.  Written in that order, no load waits
// behind a store that the compiler cannot tell apart from it, and an
// in-order core issues the K chains side by side.  Each update does the
// operations it does alone, in the same order: only their interleaving
// changes.
#pragma once

#include "simd.h"

template <int K, class Load, class Compute, class Store>
[[gnu::always_inline]] inline void interleaved(Load load, Compute compute, Store store) {
  using In = decltype(load(0));
  using Out = decltype(compute(load(0)));
  In in[K];
  Out out[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; k++) in[k] = load(k);
#pragma GCC unroll 8
  for (int k = 0; k < K; k++) out[k] = compute(in[k]);
#pragma GCC unroll 8
  for (int k = 0; k < K; k++) store(k, out[k]);
}
