#include "text/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(EscapeLength, WholeSequencesAndNothingElse) {
  const struct {
    std::string s;
    std::size_t at;
    std::size_t len;
  } cases[] = {
      {"\x1b[31mx", 0, 5},
      {"a\x1b[1;38;2;1;2;3mb", 1, 15},
      {"ab", 0, 0},  // no ESC there
      {"ab", 2, 0},  // past the end
      {"\x1b[12", 0, 4},  // unterminated: runs to the end, never split
      {"\x1b", 0, 1},
      {"\x1b]0;title\x07x", 0, 10},              // OSC ends at BEL
      {"\x1b]8;;http://h\x1b\\x", 0, 15},       // or at ST
      {"\x1bPq#0\x07\x1b\\x", 0, 8},            // DCS only at ST
      {"\x1bXsos\x1b\\x", 0, 7},
      {"\x1b^pm\x1b\\x", 0, 6},
      {"\x1b_apc\x1b\\x", 0, 7},
      {"\x1b]0;no end", 0, 10},
      {"\x1b" "7x", 0, 2},  // two-byte forms
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeLength(c.s, c.at), c.len) << ::testing::PrintToString(c.s);
}

}  // namespace
}  // namespace text
