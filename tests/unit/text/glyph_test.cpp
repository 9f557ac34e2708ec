#include "text/glyph.hpp"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(CellWidth, CellsEachKindOfCharacterTakes) {
  const std::pair<char32_t, int> cases[] = {
      {U'a', 1},      {U'~', 1},   {U' ', 1},      {U'\t', kTabWidth},
      {0x00, 0},      {0x1b, 0},   {0x7f, 0},      {0x85, 0},  // C0, DEL, C1
      {0x9b, 0},      {0xa0, 1},   {U'é', 1},      {U'漢', 2},
      {U'\u0301', 0},  // a combining mark rides on the character before it
      {0x1f600, 2},   {0xfffd, 1},
  };
  for (const auto& [cp, cells] : cases) EXPECT_EQ(CellWidth(cp), cells) << "U+" << std::hex << static_cast<unsigned>(cp);
}

TEST(NextGlyph, BytesCellsAndHowTheCharacterIsDrawn) {
  using Kind = Glyph::Kind;
  const struct {
    std::string s;
    std::size_t len;
    int width;
    Kind kind;
  } cases[] = {
      {"ab", 1, 1, Kind::Char},
      {"\tb", 1, kTabWidth, Kind::Tab},
      {"漢x", 3, 2, Kind::Char},
      {"\xcc\x81x", 2, 0, Kind::Char},  // combining acute
      {"😀", 4, 2, Kind::Char},
      {"\x07x", 1, 0, Kind::Control},
      {"\x7f", 1, 0, Kind::Control},
      {"\xc2\x85x", 2, 0, Kind::Control},  // C1 NEL
      {"\xff", 1, 1, Kind::Broken},
      {"\xe6\xbc", 2, 1, Kind::Broken},     // cut off at the end
      {"\xe6\xbcx", 2, 1, Kind::Broken},    // cut off by another character, which is left alone
      {"\xbcx", 1, 1, Kind::Broken},        // a continuation byte alone
      {"\xed\xa0\x80", 1, 1, Kind::Broken},  // a surrogate
  };
  for (const auto& c : cases) {
    const Glyph g = NextGlyph(c.s, 0);
    EXPECT_EQ(g.len, c.len) << ::testing::PrintToString(c.s);
    EXPECT_EQ(g.width, c.width) << ::testing::PrintToString(c.s);
    EXPECT_EQ(g.kind, c.kind) << ::testing::PrintToString(c.s);
  }
}

// Runs of printable ASCII are measured and drawn by their length.
TEST(NextGlyph, PrintableAsciiIsOneCellAndNothingElseInAsciiIs) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string s(1, static_cast<char>(b));
    const Glyph g = NextGlyph(s, 0);
    if (IsPrintableAscii(static_cast<unsigned char>(b))) {
      EXPECT_EQ(g.width, 1) << b;
      EXPECT_EQ(g.kind, Glyph::Kind::Char) << b;
    } else {
      EXPECT_NE(g.kind, Glyph::Kind::Char) << b;
    }
  }
}

TEST(ExpandTabs, TabsBecomeFourSpacesAndCarriageReturnsBeforeLineBreaksGo) {
  EXPECT_EQ(ExpandTabs("a\tb\r\nc\rd"), "a    b\nc\rd");
}

}  // namespace
}  // namespace text
