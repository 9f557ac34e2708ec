// A scrolling window over lines of text.
//
// Keys: page down "pgdown", " ", "f"; page up "pgup", "b"; half page down "d",
// "ctrl+d"; half page up "u", "ctrl+u"; line down "down", "j"; line up "up", "k".
// Mouse wheel: 3 lines per step.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "term/term.hpp"

namespace widgets {

class Viewport {
 public:
  Viewport(int width = 0, int height = 0);

  int Width = 0;
  int Height = 0;
  int MouseWheelDelta = 3;
  bool MouseWheelEnabled = true;

  void SetContent(std::string_view content);
  // For content that grows at its end and is cut at its start: what is held
  // already is neither joined nor split again.
  void Clear();
  void Append(std::string line);  // one line, without "\n"
  // Drops the `n` oldest lines; the rows shown stay where they are while they
  // are held, else the view starts at the oldest one left.
  void DropFront(std::size_t n);
  const std::deque<std::string>& Lines() const { return lines_; }
  void SetSize(int width, int height);  // keeps the offset within the new bounds
  int YOffset() const { return yOffset_; }
  void SetYOffset(int y);  // clamped
  void GotoTop();
  void GotoBottom();
  bool AtTop() const;
  bool AtBottom() const;
  int TotalLines() const { return static_cast<int>(lines_.size()); }

  term::Cmd Update(const term::Msg& msg);
  // Exactly Height lines, each cut to Width cells.
  std::string View() const;

 private:
  int maxYOffset() const;
  std::deque<std::string> lines_;
  int yOffset_ = 0;
};

}  // namespace widgets
