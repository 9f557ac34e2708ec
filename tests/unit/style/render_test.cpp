/*
 * Compares rendered styles with exact expected text, escape sequences included. What Render emits
 * depends on the current profile, so a ProfileGuard has to be in place before anything is
 * rendered, including text later nested in another style. The tab bar tests wrap a realistic row
 * of nine labels just below and exactly at its full width, in plain text and in colour. The others
 * pin down margins, borders, padding, wrapping and the way styles are closed and reopened.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "style/profile_guard.hpp"
#include "screen_lines.hpp"
#include "style/style.hpp"

using style::BorderKind;
using style::Color;
using style::Profile;
using style::Style;

namespace {

// Takes a string, not a char, because "─" is three bytes in UTF-8.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Expected sequences further down spell some of these colours in decimal, so change both together:
// #1a1b26 is 26;27;38, #565f89 is 86;95;137 and #3b4261 is 59;66;97.
constexpr Color kDark = Color::Hex("#1a1b26");
constexpr Color kBlue = Color::Hex("#7aa2f7");
constexpr Color kMuted = Color::Hex("#565f89");
constexpr Color kRule = Color::Hex("#3b4261");

// Has the same padding as kInactive, so a label keeps its width whether or not it is active.
const Style kActive = Style().Bold().Foreground(kDark).Background(kBlue).Padding(0, 2);
const Style kInactive = Style().Foreground(kMuted).Background(kDark).Padding(0, 2);
// The four flags are top, right, bottom and left; only the bottom rule is drawn, so the border
// adds a line but no columns.
const Style kBar = Style().Border(BorderKind::Normal, false, false, true, false).BorderForeground(kRule);

std::string tabBar() {
  static const char* names[] = {"Connect", "Setup", "Chat", "Agents", "Monitor", "OAuth", "Logs", "Dashboard", "KB"};
  std::string bar;
  for (int i = 0; i < 9; ++i) {
    std::string label = " " + std::to_string(i + 1) + ":" + names[i] + " ";
    // Index 7, "8:Dashboard", is the active tab; the colour test looks for it at the end of the
    // first line.
    bar += (i == 7 ? kActive : kInactive).Render(label);
  }
  return bar;
}

// Every line of the block has the same width.
void expectRectangle(const std::string& block, int width) {
  for (const auto& l : lines(block)) EXPECT_EQ(style::Width(l), width) << "line: [" << style::Strip(l) << "]";
}

}  // namespace

TEST(TabBar, LabelIsFourCellsWiderThanItsText) {
  ProfileGuard plain;
  EXPECT_EQ(kInactive.Render(" 1:Connect "), "   1:Connect   ");
  // This guard takes over from `plain`; they are undone in reverse order, which brings back the
  // profile from before the test.
  ProfileGuard color(Profile::TrueColor);
  EXPECT_EQ(style::Width(kActive.Render(" 1:Connect ")), style::Width(" 1:Connect ") + 4);
}

// The names have 49 characters in all. Each label adds 4 for its spaces, digit and colon and 4 for
// padding, so 49 + 9 * 8 = 121.
TEST(TabBar, NineLabelsTotal121Cells) {
  for (auto profile : {Profile::NoColor, Profile::TrueColor}) {
    ProfileGuard guard(profile);
    EXPECT_EQ(style::Width(tabBar()), 121);
  }
}

TEST(TabBar, WrapsBelow121CellsAndKeepsOneLineFrom121) {
  ProfileGuard plain;
  // One cell short of the full bar, so only the last label moves down; the third line is the
  // bottom border.
  auto narrow = lines(kBar.Width(120).Render(tabBar()));
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0].rfind("   1:Connect      2:Setup", 0), 0u);
  EXPECT_EQ(narrow[1].rfind("9:KB   ", 0), 0u);  // the label moves whole, its padding with it
  EXPECT_EQ(narrow[2], repeat("─", 120));
  expectRectangle(kBar.Width(120).Render(tabBar()), 120);

  auto wide = lines(kBar.Width(121).Render(tabBar()));
  ASSERT_EQ(wide.size(), 2u);
  // The bar fills 121 cells exactly, so no fill is added and the line equals the bar itself.
  EXPECT_EQ(wide[0], tabBar());
  EXPECT_EQ(wide[1], repeat("─", 121));
}

TEST(TabBar, ColouredBarWrapsLikeThePlainOneWithoutBleeding) {
  std::string plain;
  {
    // The inner scope ends the plain profile before the coloured one is set; only the rendered
    // text outlives it.
    ProfileGuard guard;
    plain = kBar.Width(120).Render(tabBar());
  }
  ProfileGuard guard(Profile::TrueColor);
  std::string colored = kBar.Width(120).Render(tabBar());
  EXPECT_EQ(style::Strip(colored), plain);
  auto ls = lines(colored);
  ASSERT_EQ(ls.size(), 3u);
  // The break closes the open label style and reopens the next label's on the new line.
  const std::string reset = "\x1b[0m";
  const std::string dashboardEnd = "8:Dashboard";
  auto at = ls[0].find(dashboardEnd);
  ASSERT_NE(at, std::string::npos);
  // The reset follows the text directly: the label's trailing blanks vanish at the break, and the
  // fill up to 120 cells lies outside its colours.
  EXPECT_EQ(ls[0].substr(at + dashboardEnd.size(), reset.size()), reset);
  EXPECT_EQ(ls[1].rfind("\x1b[38;2;86;95;137;48;2;26;27;38m9:KB", 0), 0u);
  EXPECT_EQ(ls[2], "\x1b[38;2;59;66;97m" + repeat("─", 120) + reset);
}

TEST(Render, MarginsAddBlankLinesAsWideAsTheBlock) {
  ProfileGuard plain;
  EXPECT_EQ(Style().MarginBottom(1).Render("abc"), "abc\n   ");
  EXPECT_EQ(Style().MarginTop(1).Render("abc"), "   \nabc");
  EXPECT_EQ(Style().MarginTop(1).MarginBottom(2).Render("a\nbcd"), "   \na  \nbcd\n   \n   ");
  // The margin is as wide as the block with its border: 2 cells of text and 2 of border make 4.
  EXPECT_EQ(Style().Border(BorderKind::Normal).MarginBottom(1).Render("ab"), "┌──┐\n│ab│\n└──┘\n    ");

  ProfileGuard color(Profile::TrueColor);
  auto ls = lines(Style().Bold().Foreground(kBlue).Background(kDark).MarginBottom(1).Render("ab"));
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(ls[1], "  ");  // never coloured
}

TEST(Render, RoundedBorderAroundPaddedTwoLineText) {
  ProfileGuard plain;
  // Padding takes vertical, then horizontal cells. The widest line, "hello", has 5 cells, plus 2
  // on each side, which gives 9 between the borders.
  EXPECT_EQ(Style().Border(BorderKind::Rounded).Padding(1, 2).Render("hello\nhi"),
            "╭─────────╮\n"
            "│         │\n"
            "│  hello  │\n"
            "│  hi     │\n"
            "│         │\n"
            "╰─────────╯");
}

TEST(Render, BorderSidesChooseTheirCorners) {
  ProfileGuard plain;
  // A corner appears only where two drawn sides meet; without the right side, the top and bottom
  // rules just end.
  EXPECT_EQ(Style().Border(BorderKind::Normal, true, false, true, true).Render("x"), "┌─\n│x\n└─");
  EXPECT_EQ(Style().Border(BorderKind::Normal, false, true, false, false).Render("x\ny"), "x│\ny│");
  EXPECT_EQ(Style().Border(BorderKind::None).Render("x"), "x");
}

TEST(Render, BlockLinesArePaddedToTheWidest) {
  ProfileGuard plain;
  // The final newline starts a third, empty line, which is padded like the others.
  EXPECT_EQ(Style().Render("a\nabc\n"), "a  \nabc\n   ");
  EXPECT_EQ(Style().Render(""), "");
  EXPECT_EQ(Style().Padding(0, 2).Render(""), "    ");
  EXPECT_EQ(Style().Render("a\tb"), "a    b");
}

// `width` is the whole line including `padH` cells on each side, so width 10 with padH 1 leaves 8
// for text. `want` includes the fill.
struct WrapCase {
  int width;
  int padH;
  std::string text;
  std::string want;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WrapCase; failures then show the width and text.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << "width " << c.width << ": " << testing::PrintToString(c.text); }

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, WrapsAtWordBoundariesAndFillsTheWidth) {
  ProfileGuard plain;
  const auto& c = GetParam();
  std::string got = Style().Width(c.width).Padding(0, c.padH).Render(c.text);
  EXPECT_EQ(got, c.want);
  expectRectangle(got, c.width);
}

// Widths count cells, not bytes: "日本" fills 4. An overlong word starts on a fresh line before it
// is broken, as "ab cdefghij" shows, and empty text still gives one full line.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTest,
    ::testing::Values(WrapCase{10, 0, "the quick brown fox", "the quick \nbrown fox "},
                      WrapCase{9, 0, "the quick brown", "the quick\nbrown    "},
                      WrapCase{8, 0, "one two   three", "one two \nthree   "},  // spaces at a break vanish
                      WrapCase{4, 0, "abcdefghij", "abcd\nefgh\nij  "},         // a long word is broken
                      WrapCase{6, 0, "ab cdefghij", "ab    \ncdefgh\nij    "},
                      WrapCase{10, 1, "aaa bbb ccc", " aaa bbb  \n ccc      "},
                      WrapCase{4, 0, "日本語", "日本\n語  "},
                      WrapCase{3, 0, "a\n\nb", "a  \n   \nb  "},
                      WrapCase{6, 0, "  ab cd", "  ab  \ncd    "},  // leading spaces are kept
                      WrapCase{5, 0, "", "     "}));

TEST(Render, WrapsStyledTextWithoutSplittingOrBleedingStyles) {
  ProfileGuard color(Profile::TrueColor);
  const std::string red = "\x1b[38;2;255;0;0m";
  const std::string reset = "\x1b[0m";
  std::string styled = red + "abc def" + reset;
  // The style is closed before the fill and reopened after the break, so the two fill cells stay
  // uncoloured.
  EXPECT_EQ(Style().Width(5).Render(styled), red + "abc" + reset + "  \n" + red + "def" + reset + "  ");
  EXPECT_EQ(Style().Width(2).Render(red + "abcd" + reset), red + "ab" + reset + "\n" + red + "cd" + reset);
}

TEST(Render, TrueColorSequences) {
  ProfileGuard color(Profile::TrueColor);
  const std::string reset = "\x1b[0m";
  // All attributes share one sequence, with bold ahead of the colour.
  EXPECT_EQ(Style().Bold().Foreground(Color::Hex("#ff0000")).Render("hi"), "\x1b[1;38;2;255;0;0mhi" + reset);
  EXPECT_EQ(Style().Reverse().Render("c"), "\x1b[7mc" + reset);
  // Each line closes its own style.
  EXPECT_EQ(Style().Foreground(Color::Hex("#ff0000")).Render("a\nb"),
            "\x1b[38;2;255;0;0ma" + reset + "\n\x1b[38;2;255;0;0mb" + reset);
  // Padding and fill cells carry the background, not the foreground.
  const std::string bg = "\x1b[48;2;0;0;128m";
  EXPECT_EQ(Style().Foreground(Color::Hex("#ffffff")).Background(Color::Hex("#000080")).Padding(0, 1).Render("x"),
            bg + " " + reset + "\x1b[38;2;255;255;255;48;2;0;0;128mx" + reset + bg + " " + reset);
  // After a nested style ends, the outer one resumes.
  const std::string inner = Style().Bold().Render("b");
  // The reset that ends the inner text would also end the outer green, so the outer sequence is
  // written again before "c". The "b" itself is bold and still green.
  EXPECT_EQ(Style().Foreground(Color::Hex("#00ff00")).Render("a" + inner + "c"),
            "\x1b[38;2;0;255;0ma\x1b[1mb" + reset + "\x1b[38;2;0;255;0mc" + reset);
}

TEST(Render, StyleIsAValue) {
  Style base = Style().Bold();
  // Setters return a changed copy and leave `base` as it was, which is what lets the shared
  // constants above be extended with Width.
  Style wide = base.Width(10);
  EXPECT_NE(base, wide);
  EXPECT_EQ(base, Style().Bold());
}
