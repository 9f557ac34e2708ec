#include "term/renderer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "term/term.hpp"

namespace term {
namespace {

// Readable names for what the renderer writes.
std::string At(int row) { return "\x1b[" + std::to_string(row) + ";1H"; }
const std::string kEL = "\x1b[K";
const std::string kED = "\x1b[J";
const std::string kReset = "\x1b[0m";

TEST(Renderer, FirstFrameDrawsEveryLineAndErasesBelow) {
  Renderer r;
  r.Resize(20, 5);
  EXPECT_EQ(r.Render("one\r\ntwo"), At(1) + "one" + kEL + At(2) + "two" + kEL + At(3) + kED);
}

TEST(Renderer, UnchangedViewWritesNothing) {
  Renderer r;
  r.Resize(20, 5);
  r.Render("one\ntwo");
  EXPECT_EQ(r.Render("one\ntwo"), "");
  // The same lines reached from a different text (a trailing "\r") are still unchanged.
  EXPECT_EQ(r.Render("one\r\ntwo"), "");
}

TEST(Renderer, OnlyChangedLinesAreRewritten) {
  Renderer r;
  r.Resize(20, 5);
  r.Render("a\nb\nc");
  EXPECT_EQ(r.Render("a\nB\nc"), At(2) + "B" + kEL);
  EXPECT_EQ(r.Render("A\nB\nC\nd"), At(1) + "A" + kEL + At(3) + "C" + kEL + At(4) + "d" + kEL);
}

TEST(Renderer, ShorterFrameErasesBelow) {
  Renderer r;
  r.Resize(20, 5);
  r.Render("a\nb\nc");
  EXPECT_EQ(r.Render("a"), At(2) + kED);
}

TEST(Renderer, TooTallViewKeepsItsTopLines) {
  Renderer r;
  r.Resize(20, 2);
  // Nothing erased below: the frame fills the window, and erasing from row 3
  // would land on row 2.
  EXPECT_EQ(r.Render("1\n2\n3\n4"), At(1) + "1" + kEL + At(2) + "2" + kEL);
  EXPECT_EQ(r.Render("1\n2\nchanged below the window"), "");
}

TEST(Renderer, ResizeRepaintsEverything) {
  Renderer r;
  r.Resize(20, 5);
  r.Render("a\nb");
  r.Resize(30, 5);
  EXPECT_EQ(r.Render("a\nb"), At(1) + "a" + kEL + At(2) + "b" + kEL + At(3) + kED);
}

TEST(Renderer, LinesAreCutToTheWidth) {
  Renderer r;
  r.Resize(4, 3);
  // A full row gets no erase: with the cursor parked on its last cell, erasing would remove that cell.
  EXPECT_EQ(r.Render("\x1b[31mabcdef\x1b[0m\n世界世界\nok"),
            At(1) + "\x1b[31mabcd" + kReset + At(2) + "世界" + At(3) + "ok" + kEL);
}

struct CutCase {
  std::string line;
  int width;
  std::string want;
  int cells;
};

TEST(CutToWidth, CountsCellsNotBytes) {
  const std::vector<CutCase> cases = {
      {"hello", 3, "hel", 3},
      {"hello", 0, "hello", 5},
      {"abc", 3, "abc", 3},
      {"\x1b[1mabc", 3, "\x1b[1mabc", 3},  // not cut: no reset added
      {"\x1b[38;2;1;2;3mhello\x1b[0m", 2, "\x1b[38;2;1;2;3mhe" + kReset, 2},
      {"世界x", 3, "世", 2},               // a wide character is never split
      {"a世", 2, "a", 1},
      {"e\xcc\x81x", 1, "e\xcc\x81", 1},   // a combining mark rides on its base
      {"a\tb", 0, "a    b", 6},          // a tab is as wide as styled text measures it
      {"a\tb", 3, "a  ", 3},
      {"a\xe2\x94" "b", 0, "a\xef\xbf\xbd" "b", 3},  // a cut-off character is one replacement
      {"x\x07y", 5, "xy", 2},              // control characters would move the cursor
      {"x\xc2\x9b" "2Jy", 5, "x2Jy", 4},     // so would C1 controls (here the one-character CSI)
      {"\x1b]8;;http://h\x1b\\link\x1b]8;;\x1b\\", 4, "\x1b]8;;http://h\x1b\\link\x1b]8;;\x1b\\", 4},
      {"ab\xff", 5, "ab\xef\xbf\xbd", 3},
      {"\x1bXsos\x1b\\ab", 2, "\x1bXsos\x1b\\ab", 2},  // SOS and PM take no cells either
      {"\x1b^pm\x1b\\ab", 2, "\x1b^pm\x1b\\ab", 2},
  };
  for (const auto& c : cases) {
    const CutLine got = CutToWidth(c.line, c.width);
    EXPECT_EQ(got.text, c.want) << ::testing::PrintToString(c.line) << " width " << c.width;
    EXPECT_EQ(got.cells, c.cells) << ::testing::PrintToString(c.line);
  }
}

// Printable ASCII is taken a run at a time; the cut must still fall on the cell.
TEST(CutToWidth, CutsInsideARunOfASCII) {
  const std::vector<CutCase> cases = {
      {"abcdefghij", 10, "abcdefghij", 10},
      {"abcdefghij", 7, "abcdefg", 7},
      {"abc\x1b[1mdefghij", 5, "abc\x1b[1mde" + kReset, 5},
      {"abcde\xcc\x81", 5, "abcde\xcc\x81", 5},  // a full row still takes a combining mark
      {"abcde世", 6, "abcde", 5},
      {"abcde~\x7fxyz", 0, "abcde~xyz", 9},
  };
  for (const auto& c : cases) {
    const CutLine got = CutToWidth(c.line, c.width);
    EXPECT_EQ(got.text, c.want) << ::testing::PrintToString(c.line) << " width " << c.width;
    EXPECT_EQ(got.cells, c.cells) << ::testing::PrintToString(c.line);
  }
}

TEST(CutToWidth, NeverSplitsAnEscapeSequence) {
  const std::string line = "ab\x1b[38;5;196mcd\x1b[0mef";
  for (int w = 1; w <= 6; ++w) {
    const std::string cut = CutToWidth(line, w).text;
    // Every ESC in the result starts a whole sequence of the input.
    for (size_t at = cut.find('\x1b'); at != std::string::npos; at = cut.find('\x1b', at + 1)) {
      const std::string rest = cut.substr(at);
      EXPECT_TRUE(rest.starts_with("\x1b[38;5;196m") || rest.starts_with("\x1b[0m")) << "width " << w;
    }
  }
}

const std::string M(kCursorMark);
std::string CursorAt(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }
const std::string kShow = "\x1b[?25h";
const std::string kHide = "\x1b[?25l";

// The mark is taken out wherever it stands and says the cell it stood before.
TEST(CutToWidth, TakesOutTheCursorMarkAndSaysItsCell) {
  struct Case {
    std::string line;
    int width;
    std::string want;
    int cursor;
  } cases[] = {
      {"abc", 0, "abc", -1},
      {M + "abc", 0, "abc", 0},
      {"ab" + M + "c", 0, "abc", 2},
      {"abc" + M, 0, "abc", 3},
      {"世界" + M + "x", 0, "世界x", 4},                          // wide characters take two cells
      {"\x1b[1ma\x1b[0m" + M + "\x1b[7mb", 0, "\x1b[1ma\x1b[0m\x1b[7mb", 1},  // styles take none
      {"e\xcc\x81" + M + "x", 0, "e\xcc\x81x", 1},                 // nor a combining mark
      {"a\tb" + M, 0, "a    b", 6},
      {"a" + M + "b" + M + "c", 0, "abc", 1},                      // the first counts
      {"abcdef" + M, 4, "abcd", 4},                                // past the cut: after the last cell
      {"\x1b[1mabcdef" + M, 4, "\x1b[1mabcd" + kReset, 4},
      {"abc世" + M, 4, "abc", 3},
      {"abcd" + M + "ef", 4, "abcd", 4},
  };
  for (const Case& c : cases) {
    const CutLine got = CutToWidth(c.line, c.width);
    EXPECT_EQ(got.text, c.want) << ::testing::PrintToString(c.line) << " width " << c.width;
    EXPECT_EQ(got.cursor, c.cursor) << ::testing::PrintToString(c.line) << " width " << c.width;
  }
}

// After the lines, the cursor goes to the mark's cell and shows; it moves with
// the mark alone when nothing else changed, and hides when no mark is left.
TEST(Renderer, ShowsTheCursorAtTheMarkAndHidesItWithoutOne) {
  Renderer r;
  r.Resize(20, 5);
  struct Step {
    const char* what;
    std::string view;
    std::string want;
  } steps[] = {
      {"no mark: the cursor stays hidden", "one\ntwo", At(1) + "one" + kEL + At(2) + "two" + kEL + At(3) + kED},
      {"a mark shows it", "one\n> ab" + M + "c", At(2) + "> abc" + kEL + CursorAt(2, 5) + kShow},
      {"the same frame again", "one\n> ab" + M + "c", ""},
      {"the mark moves alone", "one\n> " + M + "abc", CursorAt(2, 3)},
      {"another line changes: the cursor is put back", "ONE\n> " + M + "abc", At(1) + "ONE" + kEL + CursorAt(2, 3)},
      {"after wide characters and styles", "\x1b[1m世界\x1b[0m" + M + "x\n> abc",
       At(1) + "\x1b[1m世界\x1b[0mx" + kEL + CursorAt(1, 5)},
      {"past the row's end: on its last cell", std::string(25, 'a') + M,
       At(1) + std::string(20, 'a') + At(2) + kED + CursorAt(1, 20)},
      {"no mark hides it", "done", At(1) + "done" + kEL + kHide},
      {"hidden stays hidden", "done!", At(1) + "done!" + kEL},
  };
  for (const Step& s : steps) EXPECT_EQ(r.Render(s.view), s.want) << s.what;
}

TEST(Renderer, AMarkBelowTheWindowShowsNoCursor) {
  Renderer r;
  r.Resize(20, 2);
  r.Render("a" + M + "\nb");
  EXPECT_EQ(r.Render("a\nb\nc" + M), kHide) << "the rows drawn are the same";
}

// A resize repaints and puts the cursor back, still shown; a terminal taken
// again after a stop has it hidden, so it is shown anew.
TEST(Renderer, TheCursorComesBackAfterAResizeAndAfterTheTerminalIsTakenAgain) {
  Renderer r;
  r.Resize(20, 3);
  r.Render("> a" + M);
  r.Resize(30, 3);
  EXPECT_EQ(r.Render("> a" + M), At(1) + "> a" + kEL + At(2) + kED + CursorAt(1, 4));
  r.TakenAgain();
  EXPECT_EQ(r.Render("> a" + M), At(1) + "> a" + kEL + At(2) + kED + CursorAt(1, 4) + kShow);
  r.TakenAgain();
  EXPECT_EQ(r.Render("> a"), At(1) + "> a" + kEL + At(2) + kED) << "hidden already";
}

// A terminal that takes `room` bytes, then fails part-way through the write that
// goes past them, as a write does once the terminal is gone. One that recovers
// takes everything after that one failure.
class FailingTerminal {
 public:
  FailingTerminal(size_t room, bool recovers) : room_(room), recovers_(recovers) {}
  bool Write(std::string_view bytes) {
    ++writes_;
    const size_t take = std::min(bytes.size(), room_);
    got_.append(bytes.substr(0, take));
    room_ -= take;
    if (take == bytes.size()) return true;
    if (recovers_) room_ = std::numeric_limits<size_t>::max();
    return false;
  }
  const std::string& Got() const { return got_; }
  int Writes() const { return writes_; }

 private:
  size_t room_;
  bool recovers_;
  std::string got_;
  int writes_ = 0;
};

const std::string kBegin = "\x1b[?2026h";
const std::string kEnd = "\x1b[?2026l";

TEST(WriteFrame, AFrameIsOneSynchronizedUpdateWhoseEndGoesOutAfterAFailure) {
  const std::string frame = At(1) + "hello" + kEL;
  const size_t whole = std::numeric_limits<size_t>::max();
  struct Case {
    const char* name;
    size_t room;
    bool recovers;
    bool ok;
    std::string want;
  };
  const Case cases[] = {
      {"written whole", whole, false, true, kBegin + frame + kEnd},
      {"fails inside the begin", 3, true, false, kBegin.substr(0, 3) + kEnd},
      {"fails inside the frame", kBegin.size() + 4, true, false, kBegin + frame.substr(0, 4) + kEnd},
      {"fails inside the end", kBegin.size() + frame.size() + 2, true, false, kBegin + frame + kEnd.substr(0, 2) + kEnd},
      // Nothing more can go out; ending the update is left to the restore.
      {"terminal gone inside the frame", kBegin.size() + 4, false, false, kBegin + frame.substr(0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingTerminal terminal(c.room, c.recovers);
    EXPECT_EQ(WriteFrame(frame, [&](std::string_view b) { return terminal.Write(b); }), c.ok);
    EXPECT_EQ(terminal.Got(), c.want);
  }
}

TEST(WriteFrame, AnUnchangedViewWritesNothingAtAll) {
  Renderer r;
  r.Resize(20, 5);
  FailingTerminal terminal(std::numeric_limits<size_t>::max(), false);
  const auto write = [&](std::string_view b) { return terminal.Write(b); };
  EXPECT_TRUE(WriteFrame(r.Render("one\ntwo"), write));
  EXPECT_EQ(terminal.Writes(), 1) << "the frame in one write";
  EXPECT_TRUE(WriteFrame(r.Render("one\ntwo"), write));
  EXPECT_EQ(terminal.Writes(), 1);
}

}  // namespace
}  // namespace term
