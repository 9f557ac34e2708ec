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
};

// Cuts `line` to at most `width` cells (0: no limit), each character taking the
// cells text::CellWidth gives it, as styled text is measured. Escape sequences
// take no cells and are never split; wide characters are never split; a broken
// UTF-8 sequence is one U+FFFD; a tab becomes spaces; other control characters
// are dropped. A cut line that carried styling ends with a reset.
CutLine CutToWidth(std::string_view line, int width);

// Writes `frame` through `write` (which writes all it is given, or fails part-way
// and says false) inside a synchronized update, so a large frame never shows half
// drawn; terminals that do not know the mode ignore it. An empty frame writes
// nothing. After a failure the end is written on its own once more.
bool WriteFrame(std::string_view frame, const std::function<bool(std::string_view)>& write);

// Keeps the last frame and writes only what changed. Pure: Render returns the
// bytes to write, which the caller writes in one go.
class Renderer {
 public:
  // Window size in cells (0: unknown). Forgets the last frame: the terminal may have reflowed it.
  void Resize(int width, int height);
  // Makes the next Render repaint every line.
  void Invalidate() { valid_ = false; }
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
  };
  std::vector<Line> last_;
};

}  // namespace term
