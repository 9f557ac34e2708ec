/*
 * Checks a scrolling window over lines of text: what View draws for a given size, content and
 * offset, and how keys, the wheel, resizing and changed content move that offset. Lines come in
 * through SetContent as one text or through Append one at a time, and DropFront removes the
 * oldest. The offset stays between 0 and the line count less the height, so most expected numbers
 * follow from that subtraction. The helpers build the messages and numbered lines that the tests
 * share.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen_lines.hpp"
#include "style/style.hpp"
#include "text/glyph.hpp"
#include "widgets/viewport.hpp"

using widgets::Viewport;

namespace {

std::string numbered(int n) {
  std::string s;
  // The newline goes before each line but the first, so the text does not end in one and n gives
  // exactly n lines.
  for (int i = 1; i <= n; ++i) s += (i > 1 ? "\n" : "") + ("l" + std::to_string(i));
  return s;
}

term::Msg key(std::string name) { return term::KeyMsg{std::move(name)}; }

term::Msg wheel(term::MouseButton b, term::MouseAction a = term::MouseAction::Press) {
  term::MouseMsg m;
  m.button = b;
  m.action = a;
  return m;
}

// A height of 0 must give an empty string, while a width of 0 still gives Height lines, each
// empty. The ASSERT leaves only this helper, so the calling test goes on with its next check.
void expectExactSize(const Viewport& vp) {
  std::string view = vp.View();
  if (vp.Height <= 0) {
    EXPECT_EQ(view, "");
    return;
  }
  auto ls = lines(view);
  ASSERT_EQ(static_cast<int>(ls.size()), vp.Height);
  for (const auto& l : ls) EXPECT_EQ(style::Width(l), vp.Width) << "[" << l << "]";
}

}  // namespace

TEST(Viewport, ViewIsAlwaysHeightLinesOfWidthCells) {
  const std::vector<std::string> contents = {
      "", "a", numbered(30), "a very long line that is much wider than the window\nshort",
      "日本語のテキスト\nx日本", "\x1b[31mred text that goes on\x1b[0m\nplain", "tab\tbed\r\nline",
  };
  const std::vector<std::pair<int, int>> sizes = {{0, 0}, {0, 3}, {5, 0}, {10, 3}, {4, 5}, {1, 1}, {80, 20}};
  const std::vector<std::string> keys = {"pgdown", "j", "d", "f", "pgup", "k", "u", " ", "b", "ctrl+d", "ctrl+u"};
  for (const auto& content : contents) {
    for (auto [w, h] : sizes) {
      Viewport vp(w, h);
      vp.SetContent(content);
      SCOPED_TRACE(content + " at " + std::to_string(w) + "x" + std::to_string(h));
      expectExactSize(vp);
      for (const auto& k : keys) {
        vp.Update(key(k));
        expectExactSize(vp);
      }
      vp.GotoBottom();
      expectExactSize(vp);
      // Growing from the bottom leaves the old offset too large for the taller window, and also
      // gives the sizes with a 0 in them a real area.
      vp.SetSize(w + 3, h + 2);
      expectExactSize(vp);
    }
  }
}

TEST(Viewport, KeysScrollByPageHalfPageAndLine) {
  Viewport vp(4, 4);
  vp.SetContent(numbered(20));  // offsets 0..16
  // The steps run on one viewport, so each offset follows from the one before: a page is 4 lines,
  // a half page 2. At 12, f reaches 16, the last full window, and pgdown then stays there. Keys
  // that do not scroll, such as esc and x, leave 8 as it is.
  const std::vector<std::pair<std::string, int>> steps = {
      {"j", 1},      {"down", 2}, {"k", 1},     {"up", 0},     {"up", 0},        {"pgdown", 4},
      {" ", 8},      {"f", 12},   {"f", 16},    {"pgdown", 16}, {"b", 12},       {"pgup", 8},
      {"u", 6},      {"ctrl+u", 4}, {"d", 6},   {"ctrl+d", 8}, {"esc", 8},       {"x", 8},
      {"enter", 8},
  };
  for (const auto& [k, want] : steps) {
    vp.Update(key(k));
    EXPECT_EQ(vp.YOffset(), want) << "after " << k;
  }
  // Offset 8 puts the ninth line on top, and the three-cell l9 row shows the padding to width 4.
  EXPECT_EQ(vp.View(), "l9  \nl10 \nl11 \nl12 ");
}

TEST(Viewport, MouseWheelScrollsThreeLines) {
  Viewport vp(3, 2);
  vp.SetContent(numbered(10));
  EXPECT_FALSE(vp.Update(wheel(term::MouseButton::WheelDown)));
  EXPECT_EQ(vp.YOffset(), 3);
  vp.Update(wheel(term::MouseButton::WheelDown));
  vp.Update(wheel(term::MouseButton::WheelDown));
  // Three notches from the top would reach 9, but 10 lines in a window of 2 allow at most 8.
  EXPECT_EQ(vp.YOffset(), 8);  // clamped to the last full window
  vp.Update(wheel(term::MouseButton::WheelUp));
  EXPECT_EQ(vp.YOffset(), 5);
  // Neither a wheel release nor a left press scrolls, so both leave the offset at 5.
  vp.Update(wheel(term::MouseButton::WheelUp, term::MouseAction::Release));
  vp.Update(wheel(term::MouseButton::Left));
  EXPECT_EQ(vp.YOffset(), 5);
  vp.MouseWheelEnabled = false;
  vp.Update(wheel(term::MouseButton::WheelUp));
  EXPECT_EQ(vp.YOffset(), 5);
}

TEST(Viewport, GoldenStates) {
  Viewport vp(5, 3);
  EXPECT_EQ(vp.View(), "     \n     \n     ");  // no content yet

  vp.SetContent("first\nsecond line\nthird\nfourth\nfifth");
  EXPECT_TRUE(vp.AtTop());
  EXPECT_EQ(vp.View(), "first\nsecon\nthird");

  vp.GotoBottom();
  EXPECT_TRUE(vp.AtBottom());
  EXPECT_EQ(vp.YOffset(), 2);
  EXPECT_EQ(vp.View(), "third\nfourt\nfifth");

  vp.SetContent("only\ntwo");  // shorter content pulls the offset back and pads
  EXPECT_EQ(vp.YOffset(), 0);
  EXPECT_EQ(vp.View(), "only \ntwo  \n     ");

  vp.SetContent("\x1b[31mcolourful\x1b[0m\n日本語");
  // Escape sequences take no cells, and the reset behind the cut is kept so the colour does not
  // run on. The two characters kept on the second row fill 4 of 5 cells; a third needs 2, so a
  // blank takes the last one.
  EXPECT_EQ(vp.View(), "\x1b[31mcolou\x1b[0m\n日本 \n     ");

  vp.SetSize(5, 0);
  EXPECT_EQ(vp.View(), "");
}

TEST(Viewport, OffsetStaysWithinBounds) {
  Viewport vp(3, 4);
  vp.SetContent(numbered(10));
  vp.SetYOffset(100);
  EXPECT_EQ(vp.YOffset(), 6);
  vp.SetYOffset(-5);
  EXPECT_EQ(vp.YOffset(), 0);
  vp.GotoBottom();
  vp.SetSize(3, 8);  // taller window: fewer hidden lines
  // The offset was 6 at the bottom; with 8 rows the limit falls to 10 - 8 = 2.
  EXPECT_EQ(vp.YOffset(), 2);
  // Writing the field goes past SetSize, so View itself has to cope with an offset that no longer
  // suits the height.
  vp.Height = 20;  // set directly: the view still shows from the top
  EXPECT_EQ(lines(vp.View())[0], "l1 ");
  EXPECT_EQ(vp.TotalLines(), 10);
}

// Content that grows at its end and drops at its start: each step appends
// and drops lines from a view scrolled to `offset` before it, and the rows
// shown stay the same lines while those are still held.
TEST(Viewport, AppendedAndDroppedLinesKeepTheRowsShown) {
  struct Case {
    std::string name;
    int offset;        // before the step
    int append, drop;  // lines appended, then dropped from the front
    int wantOffset;
    std::string wantView;
  };
  // Each starts from l1..l10 in a window of 3 rows.
  const std::vector<Case> cases = {
      {"AppendOnlyLeavesTheView", 4, 5, 0, 4, "l5 \nl6 \nl7 "},
      {"DropsAboveTheView", 4, 5, 3, 1, "l5 \nl6 \nl7 "},
      {"DropsUpToTheTopRow", 4, 0, 4, 0, "l5 \nl6 \nl7 "},
      {"ShownRowsDroppedShowsTheOldestHeld", 2, 5, 6, 0, "l7 \nl8 \nl9 "},
      {"AtTheBottomStaysOnTheSameLines", 7, 2, 2, 5, "l8 \nl9 \nl10"},
      {"EverythingDropped", 7, 0, 50, 0, "   \n   \n   "},
  };
  // Appending leaves the offset alone, and dropping lowers it by the lines dropped, but not below
  // 0. From offset 4, dropping 3 gives 1 and the top row is still l5; from offset 2, dropping 6
  // gives 0 and the top row becomes l7, the oldest line left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewport vp(3, 3);
    vp.Clear();
    for (int i = 1; i <= 10; ++i) vp.Append("l" + std::to_string(i));
    vp.SetYOffset(c.offset);
    for (int i = 11; i < 11 + c.append; ++i) vp.Append("l" + std::to_string(i));
    vp.DropFront(static_cast<std::size_t>(c.drop));
    EXPECT_EQ(vp.YOffset(), c.wantOffset);
    EXPECT_EQ(vp.View(), c.wantView);
    // The case that drops 50 of 10 lines needs the max: a drop past the end empties the content.
    EXPECT_EQ(vp.TotalLines(), std::max(0, 10 + c.append - c.drop));
  }
}

TEST(Viewport, AppendedLinesAreTheContentAsSetContentWouldSplitIt) {
  Viewport a(6, 2), b(6, 2);
  a.SetContent("one\ntwo\tx\nthree");
  b.Clear();
  for (const char* l : {"one", "two\tx", "three"}) b.Append(l);
  // Compares the lines as held and not just as drawn, so Append has to treat the tab the way
  // SetContent does.
  EXPECT_EQ(std::vector<std::string>(a.Lines().begin(), a.Lines().end()),
            std::vector<std::string>(b.Lines().begin(), b.Lines().end()));
  a.GotoBottom();
  b.GotoBottom();
  EXPECT_EQ(a.View(), b.View());
}

// A row is cut the same way whether it holds escape sequences or not, and
// however long the line is.
TEST(Viewport, RowsAreCutToTheWidthWithOrWithoutStyles) {
  // The literal with the combining accent is in two pieces because a hex escape takes every hex
  // digit that follows, and the c of cole would become part of it.
  const std::vector<std::string> rows = {
      std::string(20000, 'x'), "日本語のテキスト" + std::string(5000, 'y'), "\x1b[31m" + std::string(300, 'r') + "\x1b[0m",
      "a\tb", "e\xcc\x81" "cole", "short"};
  for (const auto& row : rows) {
    for (int w : {0, 1, 3, 7}) {
      Viewport vp(w, 1);
      vp.SetContent(row);
      const std::string want = style::CutToWidth(text::ExpandTabs(row), w);
      // The blanks fill what a wide character could not: at width 3 the Japanese row keeps one
      // character of 2 cells and gets one blank, and at width 1 it is a blank alone. The cut must
      // not be wider than w, or the count would turn negative and wrap to a huge size.
      EXPECT_EQ(vp.View(), want + std::string(static_cast<std::size_t>(w - style::Width(want)), ' '))
          << row.substr(0, 20) << " at " << w;
    }
  }
}
