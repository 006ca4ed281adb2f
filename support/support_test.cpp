#include <gtest/gtest.h>

#include "benchenv.h"
#include "frame.h"
#include "threads.h"

namespace {
TEST(Placeholder, Builds) { SUCCEED(); }
}  // namespace
