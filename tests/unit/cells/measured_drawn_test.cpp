// Style lays views out by the cells it measures; the renderer draws them. If
// the two disagree on a character, rows wrap early or leave stale cells.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>

#include "style/style.hpp"
#include "term/renderer.hpp"
#include "text/glyph.hpp"

namespace {

struct Case {
  std::string line;
  int cells;
};

const Case kCases[] = {
    {"", 0},
    {"plain ascii", 11},
    {"a\tb", 2 + text::kTabWidth},
    {"\t\t", 2 * text::kTabWidth},
    {"漢字", 4},
    {"e\xcc\x81", 1},
    {"\xcc\x81" "a", 1},  // a combining mark with nothing to ride on
    {"\xff", 1},
    {"\xe6\xbc", 1},
    {"x\xe6\xbcy", 3},
    {"\xe6\xbc\xe6\xbc\xa2", 3},  // a broken character before a whole one with the same start
    {"a\xc2\x9b" "2Jb", 4},  // a C1 CSI goes; what it would have taken stays as text
    {"a\xc2\x85" "b", 2},
    {"a\x01\x07\x7f\rb", 2},
    {"\x1b[31m漢\x1b[0m\tx\xff", 2 + text::kTabWidth + 1 + 1},
    {"─日─\te\xcc\x81\xe2\x94", 4 + text::kTabWidth + 1 + 1},
    {"\x1b]8;;http://h\x1b\\link\x1b]8;;\x1b\\", 4},
    {"abcdefghijklmnop\xc2\x9fqrstuvwx", 24},
};

void ExpectMeasuredIsDrawn(const std::string& line) {
  const int measured = style::Width(line);
  const term::CutLine drawn = term::CutToWidth(line, 0);
  EXPECT_EQ(drawn.cells, measured);
  // The drawn bytes measure the same: spaces for a tab, U+FFFD for broken bytes, no controls.
  EXPECT_EQ(style::Width(drawn.text), measured);
}

TEST(MeasuredIsDrawn, EachKindOfCharacter) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    EXPECT_EQ(style::Width(c.line), c.cells);
    ExpectMeasuredIsDrawn(c.line);
  }
}

TEST(MeasuredIsDrawn, CutLinesTakeTheCellsTheyClaim) {
  for (const auto& c : kCases) {
    for (int width = 1; width <= c.cells; ++width) {
      SCOPED_TRACE(::testing::PrintToString(c.line) + " width " + std::to_string(width));
      const term::CutLine cut = term::CutToWidth(c.line, width);
      EXPECT_LE(cut.cells, width);
      EXPECT_EQ(style::Width(cut.text), cut.cells);
    }
  }
}

TEST(MeasuredIsDrawn, RandomLines) {
  const unsigned seed = std::random_device{}();
  std::cout << "seed " << seed << "\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string pieces[] = {"a",    "\t", "漢", "\xcc\x81", "\xe6", "\xbc", "\xc2", "\x9b", "\x1b",
                                "[",    "m",  "]",  "\x07",     "\\",   "\x7f", "─",    "\r", "abcdefghij"};
  for (int round = 0; round < 500; ++round) {
    std::string line;
    const int n = std::uniform_int_distribution(0, 40)(rng);
    for (int i = 0; i < n; ++i) {
      if (rng() % 3 == 0) {
        const char b = static_cast<char>(rng() & 0xff);
        line += b == '\n' ? ' ' : b;  // one line: style measures lines apart
      } else {
        line += pieces[rng() % std::size(pieces)];
      }
    }
    SCOPED_TRACE(::testing::PrintToString(line));
    ExpectMeasuredIsDrawn(line);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
