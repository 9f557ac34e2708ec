// The renderer's frames as a terminal draws them: libvterm is fed the bytes of
// a first frame, of later frames as differences, and of the repaints after a
// resize or after the screen was drawn over, and must show what the text layer
// says each view takes, cell by cell.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/renderer.hpp"
#include "vterm/terminal.hpp"

namespace {

// Characters that the text layer (utf8proc's table) and libvterm give the
// same cells. The two tables disagree on a few thousand others, which are kept
// out rather than the check loosened: spacing marks such as U+0903 (no cell
// against one), the Hangul vowels and finals U+1160..U+11FF (one against
// none), the marks U+302A..U+302D and U+3099..U+309A (none against two), and
// emoji newer than libvterm's table such as U+1FA70 (two against one).
const std::vector<std::string> kNarrow = {"é", "ß", "Ω", "ж", "→", "─", "│", "…", "✓", "●", "€", "\xef\xbf\xbd"};
const std::vector<std::string> kWide = {"中", "文", "한", "Ａ", "😀", "⏳", "🐳", "\xf0\xa0\x80\x80"};
const std::vector<std::string> kMarks = {"\xcc\x81", "\xcc\x88", "\xe2\x83\x97"};
// What styled text holds, and what the renderer must never let through.
const std::vector<std::string> kStyles = {"\x1b[1m",  "\x1b[31m", "\x1b[38;5;196m", "\x1b[38;2;10;20;30m",
                                          "\x1b[7m",  "\x1b[0m",  "\x1b[m",          "\x1b[48;5;22;1m"};
const std::vector<std::string> kBroken = {"\xff", "\xe4\xb8", "\xc3", "\x80", "\xf0\x9f\x98", "\xc0\xaf"};
const std::vector<std::string> kControls = {"\x07", "\x08", "\r", "\x7f", "\x01", "\x0e", "\xc2\x85", "\xc2\x9b"};
const std::string M(term::kCursorMark);

// Draws `bytes` on `t` and says where its screen differs from the one the text
// layer intends for `view`, or what else the terminal did; empty when nothing.
// With a cursor mark the cursor shows on its cell after every frame; without
// one it is hidden.
std::string Mismatch(vt::Terminal& t, const std::string& view, const std::string& bytes, bool wholeFrame) {
  t.Feed(bytes);
  for (const std::string& e : t.Events())
    if (!e.starts_with("set cursor visible")) return "the terminal did more than draw: " + t.EventsText();
  const vt::Intended want = vt::IntendedScreen(view, t.Width(), t.Height());
  std::string diff = vt::FirstDifference(want.grid, t.Screen());
  if (diff.empty() && t.CursorVisible() != want.mark.has_value())
    diff = want.mark ? "the cursor is hidden" : "the cursor shows without a mark";
  if (diff.empty() && want.mark && t.Cursor() != *want.mark) {
    diff = fmt::format("cursor at {},{}, want the mark's {},{}", t.Cursor().row, t.Cursor().col, want.mark->row,
                       want.mark->col);
  }
  if (diff.empty() && !want.mark && wholeFrame && t.Cursor() != want.cursor) {
    diff = fmt::format("cursor at {},{}, want {},{}", t.Cursor().row, t.Cursor().col, want.cursor.row,
                       want.cursor.col);
  }
  return diff;
}

TEST(Alphabet, TheTextLayerAndTheTerminalGiveEachCharacterTheSameCells) {
  vt::Terminal t(8, 1);
  std::vector<std::string> samples = kNarrow;
  samples.insert(samples.end(), kWide.begin(), kWide.end());
  for (const std::string& mark : kMarks) samples.push_back("a" + mark);
  for (const std::string& s : samples) {
    const std::string diff = Mismatch(t, s, "\x1b[H" + s + "\x1b[K", false);
    EXPECT_EQ(diff, "") << ::testing::PrintToString(s);
  }
}

struct Sequence {
  const char* name;
  int width, height;
  std::vector<std::string> frames;
};

const Sequence kSequences[] = {
    {"a wide character that would straddle the edge is left out", 5, 3, {"abcd中x", "中中中", "a中中"}},
    {"a mark rides on the last cell of a full row", 3, 2, {"abc\xcc\x81", "a中\xcc\x88"}},
    {"a mark with nothing before it in its line is lost", 4, 2, {"\xcc\x81" "ab", "\x1b[1m\xcc\x81" "ab"}},
    {"a tab is blanks up to the edge", 6, 2, {"ab\tcd", "abc\tdef", "\t\t"}},
    {"a shorter frame clears what a longer one left", 6, 4, {"aaaaaa\nbbbbbb\ncccccc", "aa", "", "x\ny"}},
    {"a frame taller than the window keeps its top", 4, 2, {"1\n2\n3", "1\nchanged\n3", "one\ntwo\nthree"}},
    {"a line longer than the row is cut, its style closed", 4, 2, {"\x1b[31mabcdefgh\x1b[0m\nxy", "abcdefgh"}},
    {"controls and broken bytes draw nothing and U+FFFD", 8, 2, {"a\x07\x08\rb\xff\xe4\xb8" "c", "\xc2\x9b" "2Jz"}},
    {"lines ended by CR LF", 6, 3, {"one\r\ntwo\r\n", "one\r\nTWO"}},
    {"the cursor at a field's insertion point", 8, 3,
     {"> ab" + M + "c\nx", "> a" + M + "bc\nx", "> a" + M + "bc\ny", "> 中" + M + "\x1b[1mb\x1b[0m\ny", "> abc\ny"}},
    {"the cursor past a cut line keeps to its last cell", 4, 2, {"abcdefgh" + M, "ab中" + M, "abc\t" + M + "x"}},
    {"a mark below the window shows no cursor", 4, 2, {"a" + M + "\nb", "a\nb\nc" + M}},
};

TEST(Frames, KnownSequences) {
  for (const Sequence& s : kSequences) {
    SCOPED_TRACE(s.name);
    vt::Terminal t(s.width, s.height);
    term::Renderer r;
    r.Resize(s.width, s.height);
    bool first = true;
    for (const std::string& view : s.frames) {
      EXPECT_EQ(Mismatch(t, view, r.Render(view), first), "") << ::testing::PrintToString(view);
      first = false;
    }
  }
}

// Views of random lines, changed a step at a time the ways a console's views
// change, with the window resized and drawn over now and then.
class RandomFrames {
 public:
  explicit RandomFrames(unsigned seed) : rng_(seed), marks_(seed) {}

  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Below(static_cast<int>(v.size())))];
  }

  std::string Word(int least, int most) {
    std::string w;
    for (int n = least + Below(most - least + 1); n > 0; --n) w += static_cast<char>('a' + Below(26));
    return w;
  }

  std::string Line() {
    std::string line;
    for (int n = Below(12); n > 0; --n) {
      const int roll = Below(100);
      if (roll < 30) line += Word(1, 10);
      else if (roll < 40) line += ' ';
      else if (roll < 50) line += Pick(kNarrow);
      else if (roll < 63) line += Pick(kWide);
      else if (roll < 70) line += Pick(kMarks);
      else if (roll < 76) line += '\t';
      else if (roll < 87) line += Pick(kStyles);
      else if (roll < 92) line += Pick(kBroken);
      else if (roll < 97) line += Pick(kControls);
      else line += Word(30, 80);  // wider than most windows
      if (marks_() % 60 == 0) line += M;
    }
    if (Below(10) == 0) line += '\r';  // the "\r\n" ends of text from outside
    return line;
  }

  std::vector<std::string> Lines(int most) {
    std::vector<std::string> lines;
    for (int n = Below(most + 1); n > 0; --n) lines.push_back(Line());
    return lines;
  }

  std::mt19937 rng_;
  // Where cursor marks go, apart, so the frames are otherwise the same whatever the marks.
  std::mt19937 marks_;
};

std::string Join(const std::vector<std::string>& lines) {
  std::string view;
  for (std::size_t i = 0; i < lines.size(); ++i) view += (i ? "\n" : "") + lines[i];
  return view;
}

TEST(Frames, RandomEditsResizesAndRepaints) {
  constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
  constexpr int kSteps = 300;
  for (const unsigned seed : kSeeds) {
    RandomFrames g(seed);
    int width = 1 + g.Below(50), height = 1 + g.Below(14);
    vt::Terminal t(width, height);
    term::Renderer r;
    r.Resize(width, height);
    std::vector<std::string> lines = g.Lines(height + 3);
    bool whole = true;
    for (int step = 0; step < kSteps; ++step) {
      const char* edit = "first frame";
      if (step > 0) {
        const int op = g.Below(11);
        const auto at = [&](int extra) { return lines.begin() + g.Below(static_cast<int>(lines.size()) + extra); };
        if (op == 0 && !lines.empty()) {
          edit = "a line replaced";
          *at(0) = g.Line();
        } else if (op == 1 && !lines.empty()) {
          edit = "text added to a line";
          *at(0) += g.Line();
        } else if (op == 2) {
          edit = "a line inserted";
          lines.insert(at(1), g.Line());
        } else if (op == 3 && !lines.empty()) {
          edit = "a line removed";
          lines.erase(at(0));
        } else if (op == 4) {
          edit = "grown";
          for (int n = 1 + g.Below(5); n > 0; --n) lines.push_back(g.Line());
        } else if (op == 5) {
          edit = "shrunk";
          lines.resize(static_cast<std::size_t>(std::max(0, static_cast<int>(lines.size()) - 1 - g.Below(5))));
        } else if (op == 6) {
          edit = "a new frame";
          lines = g.Lines(height + 3);
        } else if (op == 7) {
          edit = "resized";
          width = 1 + g.Below(50);
          height = 1 + g.Below(14);
          t.Resize(width, height);
          r.Resize(width, height);
          whole = true;
        } else if (op == 8) {
          // What a shell printed while the console was stopped, the cursor
          // shown; the runtime hides it again on resuming and repaints.
          edit = "drawn over, then repainted";
          t.Feed(std::string(term::seq::kShowCursor) + "\x1b[2J\x1b[" + std::to_string(1 + g.Below(height)) + ";" +
                 std::to_string(1 + g.Below(width)) + "H" + g.Word(1, 40) + "\r\n$ " + g.Word(1, 10) +
                 std::string(term::seq::kHideCursor));
          r.TakenAgain();
          r.Resize(width, height);
          whole = true;
        } else if (op == 9) {
          edit = "drawn over, then invalidated";
          t.Feed("\x1b[H" + g.Word(width, 3 * width));
          r.Invalidate();
          whole = true;
        } else {
          edit = "unchanged";
        }
      }
      const std::string view = Join(lines);
      const std::string diff = Mismatch(t, view, r.Render(view), whole);
      whole = false;
      if (!diff.empty()) {
        ADD_FAILURE() << "seed " << seed << " step " << step << " (" << edit << ") window " << width << "x" << height
                      << ": " << diff << "\n  view " << ::testing::PrintToString(view);
        break;
      }
    }
  }
}

}  // namespace
