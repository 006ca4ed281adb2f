#include "benchtest.h"

namespace {
TEST(Placeholder, Builds) { SUCCEED(); }
}  // namespace
