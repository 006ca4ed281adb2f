// The command line: which arguments change words and repeats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessivar_driver.h"
#include "tessivar_kernels.h"

namespace tessivar {
namespace {

struct ArgCase {
  std::vector<std::string> args;  // after the program name
  int words, repeats;             // what they leave
};

const ArgCase argCases[] = {
    {{}, 100000, 2500},
    {{"W", "1000"}, 1000, 2500},
    {{"R", "5"}, 100000, 5},
    {{"w", "1000", "r", "5"}, 1000, 5},
    {{"W", "1000", "R", "5"}, 1000, 5},
    {{"Words", "300", "runs", "7"}, 300, 7},
    {{"Repeat", "9"}, 100000, 9},
    {{"X", "1000", "W", "10"}, 10, 2500},
    {{"W"}, 100000, 2500},
    {{"R", "5", "W"}, 100000, 5},
    {{"W", "abc"}, 100000, 2500},
    {{"W", "-5"}, 100000, 2500},
    {{"W", "0"}, 100000, 2500},
    {{"W", ""}, 100000, 2500},
    {{"", "5"}, 100000, 2500},
    {{"W", "99999999999"}, 100000, 2500},
    {{"W", "-99999999999"}, 100000, 2500},
    {{"R", "99999999999"}, 100000, 2500},
    {{"W", "4294967297"}, 100000, 2500},  // 2^32 + 1 must not wrap to 1
    {{"W", "21474837"}, 100000, 2500},
    {{"W", "21474836"}, 21474836, 2500},
    {{"R", "2147483647"}, 100000, 2147483647},
    {{"R", "2147483648"}, 100000, 2500},
    // Read as "%d" reads: leading blanks and a sign, digits up to the
    // first other character.
    {{"W", " +40"}, 40, 2500},
    {{"W", "12abc"}, 12, 2500},
    {{"W", "1e6"}, 1, 2500},
    // Later pairs override earlier ones; an invalid later value does not.
    {{"W", "10", "W", "20"}, 20, 2500},
    {{"W", "10", "W", "0"}, 10, 2500},
    // A key in an even position is a value, not a key.
    {{"5", "W", "1000"}, 100000, 2500},
    {{"X", "W", "1000", "R", "5"}, 100000, 2500},
    // Arguments past the sixth are ignored.
    {{"R", "1", "R", "2", "R", "3", "W", "50"}, 100000, 3},
    {{"R", "1", "R", "2", "R", "3", "W"}, 100000, 3},
    {{"W", "7", "X", "1", "R", "4", "R", "8", "W", "9"}, 7, 4},
};

TEST(ParseArgs, TableOfCases) {
  for (const ArgCase &c : argCases) {
    std::vector<const char *> argv{"tessivar"};
    std::string shown;
    for (const std::string &a : c.args) {
      argv.push_back(a.c_str());
      shown += " \"" + a + "\"";
    }
    argv.push_back(nullptr);
    words = 100000;
    repeats = 2500;
    parse_args(static_cast<int>(argv.size()) - 1, argv.data());
    EXPECT_EQ(words, c.words) << "arguments:" << shown;
    EXPECT_EQ(repeats, c.repeats) << "arguments:" << shown;
  }
  words = 100000;
  repeats = 2500;
}

}  // namespace
}  // namespace tessivar
