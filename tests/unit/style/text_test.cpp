#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "style/profile_guard.hpp"
#include "style/style.hpp"
#include "text/glyph.hpp"

using style::Color;
using style::Profile;
using style::Style;

TEST(Profile, DetectedFromTerminalSettings) {
  struct Case {
    const char* term;
    const char* colorterm;
    bool noColor;
    Profile want;
  };
  const Case cases[] = {
      {"xterm-256color", "truecolor", false, Profile::TrueColor},
      {"screen", "24bit", false, Profile::TrueColor},
      {"xterm-256color", "", false, Profile::ANSI256},
      {"tmux-256color", "yes", false, Profile::ANSI256},
      {"xterm", "", false, Profile::ANSI16},
      {"", "", false, Profile::ANSI16},
      {"dumb", "truecolor", false, Profile::NoColor},
      {"xterm-256color", "truecolor", true, Profile::Monochrome},
      {"dumb", "", true, Profile::Monochrome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(style::DetectProfile(c.term, c.colorterm, c.noColor), c.want)
        << "TERM=" << c.term << " COLORTERM=" << c.colorterm << " NO_COLOR=" << c.noColor;
  }
}

TEST(Profile, DefaultsToPlainText) {
  EXPECT_EQ(style::CurrentProfile(), Profile::NoColor);
  EXPECT_EQ(Style().Bold().Foreground(Color::Hex("#ff0000")).Render("x"), "x");
}

TEST(Profile, ColoursAreReducedToTheProfile) {
  struct Case {
    const char* hex;
    Profile profile;
    std::string fg;  // SGR parameters of the foreground; empty: none
  };
  const Case cases[] = {
      {"#ff0000", Profile::TrueColor, "38;2;255;0;0"},
      {"#ff0000", Profile::ANSI256, "38;5;196"},
      {"#ff0000", Profile::ANSI16, "91"},
      {"#808080", Profile::ANSI256, "38;5;244"},  // grey ramp beats the cube
      {"#808080", Profile::ANSI16, "90"},
      {"#000080", Profile::ANSI256, "38;5;18"},
      {"#000080", Profile::ANSI16, "34"},
      {"#ffffff", Profile::ANSI256, "38;5;231"},
      {"#7aa2f7", Profile::ANSI256, "38;5;111"},
      {"#565f89", Profile::ANSI16, "90"},
      {"#ff0000", Profile::NoColor, ""},
      {"#ff0000", Profile::Monochrome, ""},
  };
  for (const auto& c : cases) {
    ProfileGuard guard(c.profile);
    std::string want = c.fg.empty() ? "x" : "\x1b[" + c.fg + "mx\x1b[0m";
    EXPECT_EQ(Style().Foreground(Color::Hex(c.hex)).Render("x"), want) << c.hex << " profile " << int(c.profile);
  }
  ProfileGuard ansi16(Profile::ANSI16);
  EXPECT_EQ(Style().Background(Color::Hex("#ff0000")).Render("x"), "\x1b[101mx\x1b[0m");
}

TEST(Profile, TheSameStyleFollowsEveryProfileChange) {
  const Style s = Style().Bold().Foreground(Color::Hex("#ff0000"));
  const std::pair<Profile, std::string> steps[] = {
      {Profile::TrueColor, "\x1b[1;38;2;255;0;0mx\x1b[0m"}, {Profile::ANSI16, "\x1b[1;91mx\x1b[0m"},
      {Profile::TrueColor, "\x1b[1;38;2;255;0;0mx\x1b[0m"}, {Profile::Monochrome, "\x1b[1mx\x1b[0m"},
      {Profile::NoColor, "x"},                                {Profile::ANSI256, "\x1b[1;38;5;196mx\x1b[0m"},
  };
  for (const auto& [profile, want] : steps) {
    ProfileGuard guard(profile);
    EXPECT_EQ(s.Render("x"), want) << int(profile);
  }
}

TEST(Profile, MonochromeKeepsBoldAndReverse) {
  ProfileGuard guard(Profile::Monochrome);
  EXPECT_EQ(Style().Bold().Foreground(Color::Hex("#ff0000")).Background(Color::Hex("#0000ff")).Render("x"),
            "\x1b[1mx\x1b[0m");
  EXPECT_EQ(Style().Reverse().Render(" "), "\x1b[7m \x1b[0m");
}

TEST(Color, HexParsesOrGivesBlack) {
  EXPECT_EQ(Color::Hex("#7aa2f7"), (Color{0x7a, 0xa2, 0xf7}));
  EXPECT_EQ(Color::Hex("#7AA2F7"), (Color{0x7a, 0xa2, 0xf7}));
  EXPECT_EQ(Color::Hex("7aa2f7"), Color{});
  EXPECT_EQ(Color::Hex("#7aa2fg"), Color{});
}

TEST(Measure, WidthHeightAndStripIgnoreEscapes) {
  EXPECT_EQ(style::Width("\x1b[31m日本\x1b[0m"), 4);
  EXPECT_EQ(style::Width("a\nabcd\nab"), 4);
  EXPECT_EQ(style::Width("e\xcc\x81"), 1);  // combining accent takes no cell
  EXPECT_EQ(style::Width(""), 0);
  EXPECT_EQ(style::Height(""), 1);
  EXPECT_EQ(style::Height("a\nb\n"), 3);
  EXPECT_EQ(style::Strip("\x1b[1;38;2;1;2;3mab\x1b[0m"), "ab");
  EXPECT_EQ(style::Strip("\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\"), "link");
  EXPECT_EQ(style::Strip("a\x1b[3"), "a");  // an unterminated sequence is never half-kept
}

// Long ASCII runs are measured eight bytes at a time and repeated characters
// once; a byte that is not printable ASCII anywhere in a run must still count.
TEST(Measure, WidthOfLongRunsAndRepeatedCharacters) {
  struct Case {
    std::string text;
    int cells;
  };
  const Case cases[] = {
      {std::string(17, 'x'), 17},
      {"abcdefg\x01hijklmnop", 16},             // a control byte inside the first eight
      {"abcdefgh\x7fijklmnop", 16},             // DEL right after them
      {"abcdefghijklmno~", 16},                  // '~', the last printable byte
      {"abcdefgh\x1b[38;2;1;2;3mijklmnop", 16},  // an escape between runs
      {"abcdefgh日本ijklmnop", 20},
      {"──────────────────", 18},
      {"─日─日─", 7},
      {"\xe2─\xe2", 3},  // a lone lead byte is one cell, also before and after the whole character
      {"\xe2\x94─", 2},   // a cut-off character is one cell, as it is drawn
      {"\xe2\x94x─", 3},  // the same bytes, now starting a whole character
      {"a\tb", 2 + text::kTabWidth},
  };
  for (const auto& c : cases) EXPECT_EQ(style::Width(c.text), c.cells) << c.text;
}

TEST(Measure, JoinVerticalAlignsLeft) {
  EXPECT_EQ(style::JoinVertical({"ab", "c\nlonger"}), "ab    \nc     \nlonger");
  EXPECT_EQ(style::JoinVertical({"\x1b[1mab\x1b[0m", "abc"}), "\x1b[1mab\x1b[0m \nabc");
  EXPECT_EQ(style::JoinVertical({}), "");
}

TEST(Measure, CutToWidthKeepsEscapesAndWholeCharacters) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"abcdef", 3, "abc"},
      {"ab", 5, "ab"},
      {"\x1b[31mabcdef\x1b[0m", 2, "\x1b[31mab\x1b[0m"},
      {"日本語", 3, "日"},  // the second wide character would straddle the edge
      {"ab\ncdef", 2, "ab\ncd"},
      {"abc", 0, ""},
  };
  for (const auto& [in, cells, want] : cases) EXPECT_EQ(style::CutToWidth(in, cells), want) << in;
}

TEST(Text, Truncate) {
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"hello", 10, "hello"},
      {"hello", 5, "hello"},
      {"hello world", 8, "hello…"},
      {"héllo world", 5, "h…"},     // backs off from inside "é"
      {"日本語テキスト", 10, "日本…"},  // 7 bytes would end inside the third character
      {"日本語", 9, "日本語"},
      {"abcd", 3, "…"},
      {"", 0, ""},
  };
  for (const auto& [in, max, want] : cases) {
    std::string got = style::truncate(in, max);
    EXPECT_EQ(got, want) << in << " max " << max;
    if (in.size() > max && max >= 3) {
      EXPECT_LE(got.size(), max);
    }
  }
}

TEST(Text, PadRightCountsCellsNotBytes) {
  const std::tuple<std::string, int, std::string> cases[] = {
      {"ab", 5, "ab   "},
      {"héllo", 6, "héllo "},
      {"he\u0301llo", 6, "he\u0301llo "},  // a combining accent takes no cell
      {"日本", 4, "日本"},    // two cells a character
      {"日本", 6, "日本  "},
      {"\x1b[31mab\x1b[0m", 4, "\x1b[31mab\x1b[0m  "},
      {"abcdef", 3, "abcdef"},  // never cuts
      {"", 2, "  "},
  };
  for (const auto& [in, width, want] : cases) EXPECT_EQ(style::padRight(in, width), want) << in;
}

// Measured the way the renderer draws them.
TEST(Width, StringSequencesTakeNoCells) {
  EXPECT_EQ(style::Width("\x1bXsos\x1b\\ab"), 2);
  EXPECT_EQ(style::Width("\x1b^pm\x1b\\ab"), 2);
  EXPECT_EQ(style::Width("\x1b]0;title\x07" "ab"), 2);
}
