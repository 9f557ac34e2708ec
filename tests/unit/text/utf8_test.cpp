/*
 * Checks that decoding and encoding UTF-8 agree, and that broken input is measured as well as
 * refused. Decode reports a status, a code point and a length; input that merely ends too early is
 * Incomplete, while bytes that can't begin or continue a character are Invalid. Append is checked
 * by decoding what it wrote. The case folding used for searching is tested at the end.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text::utf8 {
namespace {

TEST(Decode, WholeCharactersAndBrokenOnes) {
  const struct {
    std::string s;
    Status status;
    char32_t cp;
    // The bytes a caller steps over, set for broken input too: for e6 bc followed by x it is 2, so
    // x is decoded next on its own.
    int len;
  } cases[] = {
      {"a", Status::Ok, U'a', 1},
      {"é", Status::Ok, U'é', 2},
      {"漢", Status::Ok, U'漢', 3},
      {"😀", Status::Ok, U'😀', 4},
      {"\xff", Status::Invalid, 0, 1},
      {"\x80", Status::Invalid, 0, 1},          // a continuation byte alone
      {"\xe6\xbc", Status::Incomplete, 0, 2},
      {"\xf0\x9f\x98", Status::Incomplete, 0, 3},
      {"\xe6\xbcx", Status::Invalid, 0, 2},     // the maximal prefix, not the byte that broke it
      {"\xc0\x80", Status::Invalid, 0, 1},      // overlong forms
      {"\xe0\x80\x80", Status::Invalid, 0, 1},
      {"\xed\xa0\x80", Status::Invalid, 0, 1},  // a surrogate
      {"\xf4\x90\x80\x80", Status::Invalid, 0, 1},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.s);
    EXPECT_EQ(d.status, c.status) << ::testing::PrintToString(c.s);
    // The code point means something just for Ok; the zeros in the other rows are filler.
    if (c.status == Status::Ok) {
      EXPECT_EQ(d.cp, c.cp) << ::testing::PrintToString(c.s);
    }
    EXPECT_EQ(d.len, c.len) << ::testing::PrintToString(c.s);
  }
}

TEST(Append, EncodesWhatDecodeReadsBackAtEveryLengthBoundary) {
  // Pairs on each side of a length change: 0x7f takes one byte and 0x80 two, 0x7ff two and 0x800
  // three, 0xffff three and 0x10000 four.
  for (char32_t cp : {0x0, 0x7f, 0x80, 0x7ff, 0x800, 0xfffd, 0xffff, 0x10000, 0x10ffff}) {
    std::string s;
    Append(s, cp);
    const Decoded d = Decode(s);
    EXPECT_EQ(d.status, Status::Ok) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(d.cp, cp) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(d.len, static_cast<int>(s.size())) << std::hex << static_cast<unsigned>(cp);
  }
  std::string s;
  Append(s, kReplacementChar);
  EXPECT_EQ(s, kReplacement);
}

}  // namespace
}  // namespace text::utf8

#include "text/fold.hpp"

TEST(Fold, IgnoresCaseAcrossScripts) {
  struct Case {
    std::string text, needle;
    bool found;
  };
  const std::vector<Case> cases = {
      {"PostgreSQL", "postgres", true}, {"postgresql", "SQL", false},  // the needle is folded by the caller
      {"Ärger im Büro", "ärger", true}, {"ΣΟΦΙΑ", "σοφ", true},       {"東京", "京", true},
      {"abc", "", true},                {"ab\xff" "cd", "cd", true},  {"short", "longer text", false},
  };
  // ContainsFolded folds the text alone, so the needle SQL is not found even in postgresql.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.needle);
    EXPECT_EQ(text::ContainsFolded(c.text, c.needle), c.found);
  }
  EXPECT_EQ(text::Fold("ÄRGER Mit SQL"), "ärger mit sql");
}
