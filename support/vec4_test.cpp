/*
 * Checks the vector calls lane by lane against scalar results, by exact equality rather than a
 * tolerance, so a difference in rounding fails.
 */
#include "vec4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float A[4] = {1.5f, -2.25f, 3.0e-8f, 7.0f};
const float B[4] = {0.1f, 4.0f, -1.0e7f, 0.333333f};

TEST(Vec4, LoadStoreRoundTripsFourConsecutiveFloats) {
  // Starting at element 1 means in and in + 1 cannot both be 16-byte aligned; the outer elements
  // expose a shifted or too wide access.
  float in[6] = {9, 1, 2, 3, 4, 9};
  float out[6] = {0, 0, 0, 0, 0, 0};
  v4store(out + 1, v4load(in + 1));
  EXPECT_EQ(out[0], 0);
  for (int i = 1; i <= 4; i++) EXPECT_EQ(out[i], in[i]);
  EXPECT_EQ(out[5], 0);
}

TEST(Vec4, LaneWiseOperationsMatchScalarArithmetic) {
  v4sf a = v4load(A), b = v4load(B);
  v4sf sum = v4add(a, b), diff = v4sub(a, b), prod = v4mul(a, b);
  v4sf dup = v4dup(2.5f);
  for (int i = 0; i < 4; i++) {
    // Volatile reads keep the compiler from folding the expected values at build time.
    volatile float x = A[i], y = B[i];
    EXPECT_EQ(v4lane(sum, i), x + y) << i;
    EXPECT_EQ(v4lane(diff, i), x - y) << i;
    EXPECT_EQ(v4lane(prod, i), x * y) << i;
    EXPECT_EQ(v4lane(dup, i), 2.5f) << i;
  }
}

TEST(Vec4, MultiplyAccumulateRoundsTheProductFirst) {
  // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24: the last term is lost when the
  // product is rounded to single precision, kept by a fused operation.
  const float e = 1.0f + 0x1p-12f;
  float acc[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float b[4] = {e, e, e, e};
  v4sf r = v4mla(v4load(acc), v4load(b), v4load(b));
  const float unfused = 0x1p-11f;
  const float fused = std::fmaf(e, e, -1.0f);
  // Unfused, -1 + (1 + 2^-11) gives 2^-11; fused adds 2^-24. Were they equal, the loop could not
  // tell them apart.
  ASSERT_NE(unfused, fused);
  for (int i = 0; i < 4; i++) EXPECT_EQ(v4lane(r, i), unfused) << i;
}

}  // namespace
