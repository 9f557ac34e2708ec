// Drawing: turns successive views into the least output that updates the screen.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// A line cut to a width in terminal cells.
struct CutLine {
  std::string text;
  int cells = 0;
  // The cell before which the line held the cursor mark (kCursorMark), -1
  // without one. A mark past the cut stands after the last cell kept.
  int cursor = -1;
};

// Cuts `line` to at most `width` cells (0: no limit), each character taking the
// cells text::CellWidth gives it, as styled text is measured. Escape sequences
// take no cells and are never split; wide characters are never split; a broken
// UTF-8 sequence is one U+FFFD; a tab becomes spaces; other control characters
// are dropped. The cursor mark is taken out. A cut line that carried styling
// ends with a reset.
CutLine CutToWidth(std::string_view line, int width);

// Writes `frame` through `write` (which writes all it is given, or fails part-way
// and says false) inside a synchronized update, so a large frame never shows half
// drawn; terminals that do not know the mode ignore it. An empty frame writes
// nothing. After a failure the end is written on its own once more.
bool WriteFrame(std::string_view frame, const std::function<bool(std::string_view)>& write);

// Keeps the last frame and writes only what changed. Pure: Render returns the
// bytes to write, which the caller writes in one go.
//
// The terminal's cursor is taken to be hidden at first, as the runtime leaves
// it on taking the terminal. A frame with the cursor mark shows it on the
// mark's cell, once the lines are written; a frame without one hides it.
class Renderer {
 public:
  // Window size in cells (0: unknown). Forgets the last frame: the terminal may have reflowed it.
  void Resize(int width, int height);
  // Makes the next Render repaint every line.
  void Invalidate() { valid_ = false; }
  // The terminal was handed back and taken again: its cursor is hidden once
  // more and its screen drawn over, so the next Render repaints everything.
  void TakenAgain() {
    valid_ = false;
    cursorShown_ = false;
  }
  // The bytes that turn the last frame into `view` ("\n" between lines); empty when nothing changed.
  std::string Render(std::string_view view);
  // Lines in the last frame drawn.
  int Lines() const { return static_cast<int>(last_.size()); }

 private:
  int width_ = 0;
  int height_ = 0;
  bool valid_ = false;
  std::string lastView_;
  // Per line of the last frame: where its text sits in lastView_, and what was drawn.
  struct Line {
    size_t start = 0;
    size_t size = 0;
    std::string drawn;
    int cells = 0;
    int cursor = -1;
  };
  std::vector<Line> last_;
  void placeCursor(const std::vector<Line>& lines, std::string& out);
  // The terminal's cursor as the last frame left it (one-based), when shown.
  bool cursorShown_ = false;
  int cursorRow_ = 0;
  int cursorCol_ = 0;
};

}  // namespace term
