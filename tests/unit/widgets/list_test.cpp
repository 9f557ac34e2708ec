#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "widgets/list.hpp"

using widgets::List;

namespace {

constexpr int kWindow = 20;
constexpr int kFirstRow = 4;  // the screen row the window starts on

term::MouseMsg mouse(term::MouseButton b, int y = 0) {
  term::MouseMsg m;
  m.button = b;
  m.y = y;
  return m;
}

// One step of a run: a key, a click on a window row, the wheel, or a reload.
struct Step {
  std::string key;
  int click = -1;     // window row clicked
  int wheel = 0;      // +1 down, -1 up
  int reload = -1;    // the list's new length
};

std::vector<Step> times(int n, const std::string& key) { return std::vector<Step>(static_cast<std::size_t>(n), {key}); }

void apply(List& list, const Step& s) {
  if (!s.key.empty()) list.Key(s.key);
  if (s.click >= 0) list.Mouse(mouse(term::MouseButton::Left, kFirstRow + s.click), kFirstRow);
  if (s.wheel) list.Mouse(mouse(s.wheel > 0 ? term::MouseButton::WheelDown : term::MouseButton::WheelUp), kFirstRow);
  if (s.reload >= 0) list.SetLength(s.reload);
}

}  // namespace

// Whatever the length and the keys, the selected row is drawn, and a list that
// fits never scrolls.
TEST(List, SelectedRowAlwaysDrawn) {
  const std::vector<int> lengths = {0, 1, kWindow, kWindow + 1, 1000};
  const std::vector<std::vector<Step>> runs = {
      times(5, "j"),
      times(60, "j"),
      times(2000, "j"),
      {{"G"}, {"end"}},
      {{"end"}, {"k"}, {"k"}},
      {{"end"}, {"", -1, 0, 3}, {"k"}},  // a reload that shortens the list, then k
      {{"end"}, {"", -1, 0, 0}, {"j"}},
      {{"pgdown"}, {"pgdown"}, {"pgup"}},
      {{"", 7}},                         // click
      {{"", 25}},                        // click under the last row
      {{"", -1, 1}, {"", -1, 1}, {"", -1, 1}},
      {{"end"}, {"", -1, -1}, {"", -1, -1}},
      {{"home"}},
  };
  for (int length : lengths) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      List list;
      list.GoKeys = true;
      list.SetHeight(kWindow);
      list.SetLength(length);
      for (const Step& s : runs[r]) apply(list, s);
      SCOPED_TRACE("length " + std::to_string(length) + ", run " + std::to_string(r));
      if (list.Length() == 0) {
        EXPECT_EQ(list.Cursor(), 0);
        EXPECT_EQ(list.End(), 0);
        continue;
      }
      EXPECT_GE(list.Cursor(), list.Offset());
      EXPECT_LT(list.Cursor(), list.End());
      EXPECT_LE(list.End() - list.Offset(), kWindow);
      if (list.Length() <= kWindow) {
        EXPECT_EQ(list.Offset(), 0);
        EXPECT_EQ(list.End(), list.Length());
        EXPECT_EQ(list.RangeText(), "");
      } else {
        EXPECT_EQ(list.End() - list.Offset(), kWindow) << "a long list keeps its window full";
      }
    }
  }
}

TEST(List, MovesAndRange) {
  struct Case {
    int length;
    std::vector<std::string> keys;
    int cursor;
    std::string range;
  };
  const std::vector<Case> cases = {
      {100, std::vector<std::string>(60, "j"), 60,
       "rows 42–61 of 100"},
      {100, {"end"}, 99, "rows 81–100 of 100"},
      {100, {"end", "pgup"}, 79, "rows 80–99 of 100"},
      {100, {"pgdown"}, 20, "rows 2–21 of 100"},
      {100, {"G", "g"}, 0, "rows 1–20 of 100"},  // GoKeys off here: g/G are not the list's
      {5, {"j", "j", "k"}, 1, ""},
      {5, {"k"}, 0, ""},
      {5, {"end", "j"}, 4, ""},
  };
  for (const Case& c : cases) {
    List list;
    list.SetHeight(kWindow);
    list.SetLength(c.length);
    for (const auto& k : c.keys) list.Key(k);
    SCOPED_TRACE(c.range);
    EXPECT_EQ(list.Cursor(), c.cursor);
    EXPECT_EQ(list.RangeText(), c.range);
  }
}

TEST(List, GoKeysOnlyWhenAsked) {
  List list;
  list.SetHeight(kWindow);
  list.SetLength(50);
  EXPECT_FALSE(list.Key("G"));
  EXPECT_EQ(list.Cursor(), 0);
  list.GoKeys = true;
  EXPECT_TRUE(list.Key("G"));
  EXPECT_EQ(list.Cursor(), 49);
  EXPECT_FALSE(list.Key("x"));
}

TEST(List, WheelTakesTheCursorAlongAndClickSelects) {
  List list;
  list.SetHeight(10);
  list.SetLength(100);
  list.Mouse(mouse(term::MouseButton::WheelDown), kFirstRow);
  EXPECT_EQ(list.Offset(), 3);
  EXPECT_EQ(list.Cursor(), 3);
  EXPECT_TRUE(list.Mouse(mouse(term::MouseButton::Left, kFirstRow + 9), kFirstRow));
  EXPECT_EQ(list.Cursor(), 12);
  EXPECT_FALSE(list.Mouse(mouse(term::MouseButton::Left, kFirstRow - 1), kFirstRow));
  EXPECT_FALSE(list.Mouse(mouse(term::MouseButton::Left, kFirstRow + 10), kFirstRow));
  EXPECT_EQ(list.Cursor(), 12);
  list.SetHeight(0);  // every row drawn
  EXPECT_EQ(list.Offset(), 0);
  EXPECT_EQ(list.End(), 100);
}

// A window that shrinks keeps the cursor inside it.
TEST(List, ShrinkingWindowKeepsCursorDrawn) {
  List list;
  list.SetHeight(30);
  list.SetLength(100);
  list.Select(29);
  list.SetHeight(5);
  EXPECT_GE(list.Cursor(), list.Offset());
  EXPECT_LT(list.Cursor(), list.End());
  EXPECT_EQ(list.Cursor(), 29);
}

